/*
 * Paints a checkable icon button straight from its checked state and palette; clicking and
 * toggling are inherited from QAbstractButton.
 */
#include "Views/FindNavigator/FindOption.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

FindOption::FindOption(const QString &title, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setCheckable(true);
    setToolTip(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(24, 20);
    setCursor(Qt::ArrowCursor);
}

void FindOption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SystemColors::accent(palette());
    if (isChecked()) {
        QColor fill = accent;
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QColor ink = isChecked() ? accent : SystemColors::secondaryLabel(palette());
    constexpr qreal points = 13;
    // Drawn last, over the tint. As points is a qreal, the centring keeps halves: (24 - 13) / 2 =
    // 5.5 across and (20 - 13) / 2 = 3.5 down.
    const QPixmap icon = Symbols::pixmap(m_symbol, points, ink, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - points) / 2, (height() - points) / 2), icon);
}

} // namespace vesk
