/*
 * Paints a clickable capsule with an icon and a name, in a filled accent style when prominent and
 * a faint label tint otherwise. The size hint and the painting build their font through the same
 * helper and share the same paddings, so the measured width and the drawn layout must be changed
 * together. Hover and press states are read at paint time rather than stored.
 */
#include "Views/Hover/LineageNode.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

namespace {

constexpr qreal iconPoints = 9.5;
constexpr int nodeHeight = 22;
constexpr int padding = 8;
constexpr int spacing = 4;

QFont nameFont(bool prominent)
{
    return SystemFonts::monospaced(11.5, prominent ? QFont::DemiBold : QFont::Medium);
}

} // namespace

LineageNode::LineageNode(const QString &name, const QString &role, bool prominent, QWidget *parent)
    : QAbstractButton(parent), m_name(name), m_role(role), m_prominent(prominent)
{
    // key() reads m_role and m_name, which the initializer list has already filled at this point.
    setObjectName(key());
    setText(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LineageNode::setSymbol(const QString &symbol)
{
    // The symbol has no part in sizeHint(), so a new one needs a repaint but no new layout.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QSize LineageNode::sizeHint() const
{
    const qreal text = QFontMetricsF(nameFont(m_prominent)).horizontalAdvance(m_name);
    // A name 40.2 wide gives 8 + 9.5 + 2 + 4 + 40.2 + 8 = 71.7, rounded up to 72 so that the text
    // is not cut.
    const qreal width = padding + iconPoints + 2 + spacing + text + padding;
    return {int(std::ceil(width)), nodeHeight};
}

void LineageNode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &colors = palette();
    QColor fill = m_prominent ? SystemColors::accent(colors) : SystemColors::label(colors);
    if (!m_prominent)
        fill.setAlphaF(isDown() ? 0.14f : underMouse() ? 0.11f : 0.07f);
    else if (isDown())
        fill = fill.darker(115);
    QPainterPath capsule;
    // The half pixel inset keeps the antialiased edge inside the widget; at height 22 the face is
    // 21 high and its radius 10.5.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(face, face.height() / 2, face.height() / 2);
    painter.fillPath(capsule, fill);

    const QColor ink = m_prominent ? QColor(Qt::white) : SystemColors::label(colors);
    const qreal iconSize = iconPoints + 2;
    const QPixmap icon = Symbols::pixmap(m_symbol, iconSize, ink, devicePixelRatioF());
    const qreal iconTop = (height() - iconSize) / 2;
    painter.drawPixmap(QRectF(padding, iconTop, iconSize, iconSize), icon, QRectF(icon.rect()));
    painter.setFont(nameFont(m_prominent));
    painter.setPen(ink);
    const QRectF textRect(padding + iconSize + spacing, 0, width() - padding - iconSize - spacing - padding + 1, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_name);
}

} // namespace vesk
