/*
 * Paints one clickable row of fixed height, leaving the click handling to QAbstractButton. Enter
 * and leave events track hovering and the base class knows whether the button is down; the two
 * together choose how strong the fill is.
 */
#include "Views/PaneSuggestionButton.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

PaneSuggestionButton::PaneSuggestionButton(const QString &title, const QString &symbol, bool code, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_code(code)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFont(code ? SystemFonts::monospaced(11.5) : SystemFonts::system(12));
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PaneSuggestionButton::sizeHint() const
{
    return {250, 30};
}

void PaneSuggestionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaneSuggestionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PaneSuggestionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    QColor fill = SystemColors::label(pal);
    // Being pressed wins over being hovered, so the fill is darkest while the button is held down.
    fill.setAlphaF(isDown() ? 0.12f : m_hovered ? 0.08f : 0.045f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(shape, fill);

    const qreal ratio = devicePixelRatioF();
    // In a row 30 high the middle is 15. A symbol 11 wide starts 2.5 into its box, at x 13.5, with
    // its top at 9.5.
    const qreal middle = height() / 2.0;
    // The symbol centred in a 16-point box.
    painter.drawPixmap(QPointF(11 + 2.5, middle - 5.5), Symbols::pixmap(m_symbol, 11, SystemColors::accent(pal), ratio));
    const QPixmap arrow = Symbols::pixmap(QStringLiteral("arrow.right"), 9, SystemColors::tertiaryLabel(pal), ratio);
    const qreal arrowX = width() - 11 - 9;
    painter.drawPixmap(QPointF(arrowX, middle - 4.5), arrow);

    const qreal textX = 11 + 16 + 8;
    // In a row 250 wide the arrow starts at 230 and the text at 35, which leaves 230 - 4 - 35 =
    // 191 for the title.
    const qreal room = arrowX - 4 - textX;
    painter.setFont(font());
    painter.setPen(SystemColors::label(pal));
    // The room turns negative in a row narrower than 59, so the eliding width is held at zero.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, int(std::max<qreal>(0, room)));
    painter.drawText(QRectF(textX, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace vesk
