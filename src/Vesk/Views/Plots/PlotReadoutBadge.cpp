/*
 * Sizes and paints a one-line capsule holding the x and y values, each behind a small label.
 * setReadout stores new values, takes the size from sizeHint and asks for a repaint. sizeHint and
 * paintEvent both walk pairs() with the same font, gaps and padding, so a change to the spacing in
 * one must be made in the other or the text no longer fits the capsule.
 */
#include "Views/Plots/PlotReadoutBadge.h"

#include "Support/SystemFonts.h"
#include "Views/Plots/PlotCalloutStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

namespace {

constexpr qreal paddingX = 9;
constexpr qreal paddingY = 4;
constexpr qreal pairGap = 9;
constexpr qreal labelGap = 4;

QFont badgeFont()
{
    return SystemFonts::system(11);
}

} // namespace

PlotReadoutBadge::PlotReadoutBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotReadoutBadge"));
    PlotCalloutStyle::makeCallout(this);
}

void PlotReadoutBadge::setReadout(const PlotGeometry::Readout &readout)
{
    if (readout == m_readout)
        return;
    m_readout = readout;
    resize(sizeHint());
    update();
}

QList<std::pair<QString, QString>> PlotReadoutBadge::pairs() const
{
    // Either value may be absent, so the list holds none, one or two pairs, x before y.
    QList<std::pair<QString, QString>> list;
    if (m_readout.x)
        list.append({QStringLiteral("x"), *m_readout.x});
    if (m_readout.y)
        list.append({QStringLiteral("y"), *m_readout.y});
    return list;
}

QSize PlotReadoutBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    qreal width = 0;
    const auto list = pairs();
    for (const auto &[label, value] : list)
        width += metrics.horizontalAdvance(label) + labelGap + metrics.horizontalAdvance(value);
    // The gap stands between pairs, not after the last: two pairs add 9, one adds nothing. With no
    // pairs the width is the padding alone, 18.
    if (list.size() > 1)
        width += pairGap * qreal(list.size() - 1);
    return QSize(int(std::ceil(width + 2 * paddingX)), int(std::ceil(metrics.height() + 2 * paddingY)));
}

void PlotReadoutBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    // Half the height as radius turns both ends into half circles.
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    PlotCalloutStyle::paintBacking(painter, capsule);
    painter.setFont(badgeFont());
    const QFontMetricsF metrics(badgeFont());
    qreal x = paddingX;
    // drawText places text by its baseline, so the ascent is added to the top padding.
    const qreal baseline = paddingY + metrics.ascent();
    for (const auto &[label, value] : pairs()) {
        painter.setPen(PlotCalloutStyle::secondaryText());
        painter.drawText(QPointF(x, baseline), label);
        x += metrics.horizontalAdvance(label) + labelGap;
        painter.setPen(PlotCalloutStyle::text());
        painter.drawText(QPointF(x, baseline), value);
        x += metrics.horizontalAdvance(value) + pairGap;
    }
}

} // namespace vesk
