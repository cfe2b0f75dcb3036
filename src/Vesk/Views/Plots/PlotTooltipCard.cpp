/*
 * Sizes and paints a card with a title above two columns, labels at the left and values at the
 * right. setTooltip stores new content, resizes the card to sizeHint and asks for a repaint.
 * sizeHint and paintEvent measure separately with the same fonts, gaps and padding, so they must
 * change together or the text leaves the card.
 */
#include "Views/Plots/PlotTooltipCard.h"

#include "Support/SystemFonts.h"
#include "Views/Plots/PlotCalloutStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

namespace {

constexpr qreal cardPaddingX = 10;
constexpr qreal cardPaddingY = 7;
constexpr qreal titleGap = 3;
constexpr qreal columnGap = 10;
constexpr qreal rowGap = 2;
constexpr qreal radius = 10;

QFont titleFont()
{
    return SystemFonts::system(11, QFont::DemiBold);
}

QFont lineFont()
{
    return SystemFonts::system(11);
}

} // namespace

PlotTooltipCard::PlotTooltipCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotTooltipCard"));
    PlotCalloutStyle::makeCallout(this);
}

void PlotTooltipCard::setTooltip(const PlotGeometry::Tooltip &tooltip)
{
    // The same content again costs no resize and no repaint.
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    resize(sizeHint());
    update();
}

QSize PlotTooltipCard::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF lines(lineFont());
    // The widest label and the widest value may sit on different lines. Labels of 30 and 50 with
    // values of 40 and 20 need 50 + 10 + 40 = 100.
    qreal labels = 0;
    qreal values = 0;
    for (const PlotGeometry::Tooltip::Line &line : m_tooltip.lines) {
        labels = std::max(labels, lines.horizontalAdvance(line.label));
        values = std::max(values, lines.horizontalAdvance(line.value));
    }
    const qreal grid = m_tooltip.lines.isEmpty() ? 0 : labels + columnGap + values;
    const qreal width = std::max(title.horizontalAdvance(m_tooltip.title), grid);
    // Without lines the card is only as high as its title and padding. Three lines of 15 add 3 +
    // 45 + 4 = 52: one title gap, the lines, and a row gap between each two.
    qreal height = title.height();
    if (!m_tooltip.lines.isEmpty())
        height += titleGap + m_tooltip.lines.size() * lines.height() + (m_tooltip.lines.size() - 1) * rowGap;
    // Rounded up, since cutting off the fraction would leave the text a little short of room.
    return QSize(int(std::ceil(width + 2 * cardPaddingX)), int(std::ceil(height + 2 * cardPaddingY)));
}

void PlotTooltipCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    PlotCalloutStyle::paintBacking(painter, shape);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF title(titleFont());
    const QFontMetricsF lines(lineFont());
    qreal y = cardPaddingY;
    painter.setFont(titleFont());
    painter.setPen(PlotCalloutStyle::text());
    painter.drawText(QPointF(cardPaddingX, y + title.ascent()), m_tooltip.title);
    y += title.height() + titleGap;
    qreal labels = 0;
    for (const PlotGeometry::Tooltip::Line &line : m_tooltip.lines)
        labels = std::max(labels, lines.horizontalAdvance(line.label));
    painter.setFont(lineFont());
    // Taken from the card's real width, so under a long title the values move out to the card's
    // edge: in a card 120 wide this is 110, and a value 40 wide starts at 70.
    const qreal right = width() - cardPaddingX;
    for (const PlotGeometry::Tooltip::Line &line : m_tooltip.lines) {
        painter.setPen(PlotCalloutStyle::secondaryText());
        painter.drawText(QPointF(cardPaddingX, y + lines.ascent()), line.label);
        painter.setPen(PlotCalloutStyle::text());
        // The values keep to the trailing edge of their column.
        const qreal valueLeft = std::max(cardPaddingX + labels + columnGap, right - lines.horizontalAdvance(line.value));
        painter.drawText(QPointF(valueLeft, y + lines.ascent()), line.value);
        y += lines.height() + rowGap;
    }
}

} // namespace vesk
