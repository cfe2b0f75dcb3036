/*
 * Paints a named symbol centred in a fixed-size widget that lets mouse events through, asking the
 * ink function for its colour at each paint.
 */
#include "Views/SymbolView.h"

#include "Support/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vesk {

SymbolView::SymbolView(const QString &name, qreal points, Ink ink, QWidget *parent)
    : QWidget(parent), m_name(name), m_points(points), m_ink(std::move(ink))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void SymbolView::setInk(Ink ink)
{
    // Functions cannot be compared, so this repaints without the equality test setName makes. The
    // ink must be callable, since painting calls it unchecked.
    m_ink = std::move(ink);
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so a fractional size is not clipped: 12.5 points gives a side of 13.
    const int side = int(std::ceil(m_points));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap pixmap = Symbols::pixmap(m_name, m_points, m_ink(palette()), devicePixelRatioF());
    const QSizeF size(m_points, m_points);
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
}

} // namespace vesk
