/*
 * Turns the pointer and a left-button drag over the image into a crosshair or highlighted mark, a
 * call-out and a chosen zoom. The mouse handlers keep m_pointer, m_pressAt, m_dragStart and
 * m_dragEnd, and changed() brings the display up to date by placing the call-out and scheduling a
 * repaint. placeCallout() leaves the hit it found in m_hit for paintEvent(), so call-out and mark
 * agree. A press becomes a drag after dragDistance, and a drag becomes a selection only if the
 * geometry grants one for minimumSelection. While there is a selection, hover marks and call-outs
 * are off.
 */
#include "Views/Plots/PlotInteractionOverlay.h"

#include "Plots/PlotCalloutPlacement.h"
#include "Support/SystemColors.h"
#include "Views/Plots/PlotReadoutBadge.h"
#include "Views/Plots/PlotTooltipCard.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vesk {

PlotInteractionOverlay::PlotInteractionOverlay(const PlotGeometry &geometry, QSizeF imageSize, QWidget *parent)
    : QWidget(parent), m_geometry(geometry), m_imageSize(imageSize), m_calloutSize(PlotCalloutPlacement::firstSize)
{
    setObjectName(QStringLiteral("plotOverlay"));
    // Without tracking, moves arrive only while a button is down and hovering would show nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_tooltip = new PlotTooltipCard(this);
    m_tooltip->hide();
    m_badge = new PlotReadoutBadge(this);
    m_badge->hide();
}

void PlotInteractionOverlay::setPlot(const PlotGeometry &geometry, QSizeF imageSize)
{
    m_geometry = geometry;
    m_imageSize = imageSize;
    changed();
}

// Fills the same fields as a real drag, so the preset state takes the usual path through
// selection, call-out and painting. A preview without a drag clears an earlier one.
void PlotInteractionOverlay::setPreview(const Preview &preview)
{
    m_pointer = preview.pointer;
    m_dragStart = preview.drag ? std::optional(preview.drag->first) : std::nullopt;
    m_dragEnd = preview.drag ? std::optional(preview.drag->second) : std::nullopt;
    changed();
}

QRectF PlotInteractionOverlay::imageRect() const
{
    return PlotGeometry::aspectFit(m_imageSize, QRectF(0, 0, width(), height()));
}

QRectF PlotInteractionOverlay::plotRect() const
{
    return m_geometry.plotRect(imageRect());
}

// Empty until a drag has both ends, and also when the geometry turns the dragged area down.
std::optional<QRectF> PlotInteractionOverlay::selection() const
{
    if (!m_dragStart || !m_dragEnd)
        return std::nullopt;
    return m_geometry.selection(*m_dragStart, *m_dragEnd, imageRect(), minimumSelection);
}

std::optional<PlotGeometry::Hit> PlotInteractionOverlay::hit() const
{
    if (!m_pointer || selection())
        return std::nullopt;
    return m_geometry.hit(*m_pointer, imageRect(), hitRadius);
}

// placeCallout() hides the call-out it does not show, so at most one is visible. Visibility
// includes the parents', so a hidden card gives null.
QWidget *PlotInteractionOverlay::callout() const
{
    if (m_tooltip->isVisible())
        return m_tooltip;
    if (m_badge->isVisible())
        return m_badge;
    return nullptr;
}

void PlotInteractionOverlay::changed()
{
    placeCallout();
    update();
}

void PlotInteractionOverlay::placeCallout()
{
    const QRectF image = imageRect();
    const QRectF plot = m_geometry.plotRect(image);
    QWidget *shown = nullptr;
    QPointF anchor;
    // Reset first, so that a pointer leaving the region or starting a selection leaves no old mark
    // to paint.
    m_hit.reset();
    if (m_pointer && !selection() && PlotGeometry::contains(plot, *m_pointer)) {
        const std::optional<PlotGeometry::Hit> found = m_geometry.hit(*m_pointer, image, hitRadius);
        anchor = *m_pointer;
        m_hit = found;
        // A hit within hitRadius goes before the plain readout. A point hit moves the anchor from
        // the pointer to the point itself, so the call-out stays still while the pointer wanders
        // around it.
        if (found) {
            if (const PlotGeometry::Hit::PointHit *point = found->asPoint())
                anchor = point->at;
            m_tooltip->setTooltip(m_geometry.tooltip(*found));
            shown = m_tooltip;
        } else if (const auto readout = m_geometry.readout(*m_pointer, image)) {
            m_badge->setReadout(*readout);
            shown = m_badge;
        }
    }
    for (QWidget *callout : {static_cast<QWidget *>(m_tooltip), static_cast<QWidget *>(m_badge)}) {
        if (callout != shown)
            callout->hide();
    }
    // m_calloutSize keeps the last measured size while nothing is shown.
    if (!shown)
        return;
    const QSizeF size = shown->sizeHint();
    const QRectF placed = PlotCalloutPlacement::place(anchor, image, m_calloutSize, size);
    // The side of the next layout follows the size measured now.
    m_calloutSize = size;
    shown->setGeometry(placed.toRect());
    shown->show();
}

// The condition matches the one in mousePressEvent(), so the cross appears just where a press can
// begin a zoom.
void PlotInteractionOverlay::updateCursor(QPointF at)
{
    if (m_geometry.zoomable() && PlotGeometry::contains(plotRect(), at))
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void PlotInteractionOverlay::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // The card drags the image out from the margins, and from the whole
    // image of a plot that cannot be zoomed.
    if (event->button() != Qt::LeftButton || !m_geometry.zoomable() || !PlotGeometry::contains(plotRect(), at)) {
        // An ignored press goes on to the parent widget, which is how the card gets it.
        event->ignore();
        return;
    }
    m_pressAt = at;
    event->accept();
}

void PlotInteractionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    updateCursor(at);
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        // From the press point, a move of (2, 2) is 2.83 long and still a click, while (3, 1) is
        // 3.16 and starts the drag. The selection begins at the press point, so the distance
        // travelled before the drag is not lost.
        if (!m_dragStart && std::hypot(at.x() - m_pressAt->x(), at.y() - m_pressAt->y()) >= dragDistance)
            m_dragStart = m_pressAt;
        if (m_dragStart)
            m_dragEnd = at;
        // During a drag the pointer may lie outside the plot region; placeCallout() and
        // paintEvent() check for that themselves.
        m_pointer = at;
        changed();
        return;
    }
    // Hover counts over the plot region only.
    const std::optional<QPointF> pointer =
        PlotGeometry::contains(plotRect(), at) ? std::optional(at) : std::nullopt;
    // Moves outside the region all compare as empty, so they cause no new layout or repaint.
    if (pointer != m_pointer) {
        m_pointer = pointer;
        changed();
    }
}

void PlotInteractionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt) {
        event->ignore();
        return;
    }
    m_pressAt.reset();
    // The start is copied and the drag cleared before m_onZoom runs, so a redraw caused by the
    // callback finds no selection left.
    const std::optional<QPointF> start = m_dragStart;
    m_dragStart.reset();
    m_dragEnd.reset();
    m_pointer = event->position();
    // Without a start the press stayed a click and zooms nothing. A selection that is too small,
    // or one the geometry gives no zoom for, is dropped silently.
    if (start) {
        const QRectF image = imageRect();
        if (const auto selected = m_geometry.selection(*start, event->position(), image, minimumSelection)) {
            if (const auto zoom = m_geometry.zoom(*selected, image); zoom && m_onZoom)
                m_onZoom(*zoom);
        }
    }
    changed();
}

void PlotInteractionOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt sends the double click in place of a second press, so with m_pressAt empty the release
    // that follows is ignored.
    m_pressAt.reset();
    m_dragStart.reset();
    m_dragEnd.reset();
    if (m_onDoubleClick)
        m_onDoubleClick();
}

void PlotInteractionOverlay::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A drag that leaves the widget keeps its state and its selection.
    if (m_dragStart)
        return;
    if (m_pointer) {
        m_pointer.reset();
        changed();
    }
}

void PlotInteractionOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The call-out's place depends on the image rectangle, which follows the widget's size.
    placeCallout();
}

void PlotInteractionOverlay::paintEvent(QPaintEvent *)
{
    const QRectF image = imageRect();
    const QRectF plot = m_geometry.plotRect(image);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<QRectF> selected = selection()) {
        drawSelection(painter, *selected);
        return;
    }
    if (m_pointer && PlotGeometry::contains(plot, *m_pointer))
        drawHover(painter, *m_pointer, m_hit, image, plot);
}

void PlotInteractionOverlay::drawSelection(QPainter &painter, const QRectF &selection)
{
    const QColor accent = SystemColors::accent(palette());
    painter.fillRect(selection, SystemColors::withAlpha(accent, 0.12));
    painter.setPen(QPen(SystemColors::withAlpha(accent, 0.85), 1));
    painter.setBrush(Qt::NoBrush);
    // Half the pen width of inset keeps the outline within the filled area.
    painter.drawRect(selection.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PlotInteractionOverlay::drawHover(QPainter &painter, QPointF pointer, const std::optional<PlotGeometry::Hit> &hit,
                                       const QRectF &image, const QRectF &plot)
{
    const QColor accent = SystemColors::accent(palette());
    QList<QLineF> guides;
    if (const PlotGeometry::Hit::BarHit *bar = hit ? hit->asBar() : nullptr) {
        const QRectF rect = bar->rect;
        for (const PlotGeometry::Bar &other : m_geometry.bars()) {
            // Bars are told apart by index; all but the hovered one are veiled in half-transparent
            // white so that it stands out.
            if (other.index == bar->bar.index)
                continue;
            const QRectF dimmed = m_geometry.viewRect(other, image);
            if (!dimmed.isNull())
                painter.fillRect(dimmed, QColor(255, 255, 255, 128));
        }
        painter.fillRect(rect, SystemColors::withAlpha(accent, 0.14));
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.75, 0.75, -0.75, -0.75));
        if (!m_geometry.barsHorizontal()) {
            // The guide runs along the bar's y1 end: from 0 to 5 that is the top edge, from 0 to
            // -3 the bottom one. Horizontal bars do the same with x1, on the right or the left.
            const double y = bar->bar.y0 <= bar->bar.y1 ? rect.top() : rect.bottom();
            guides.append(QLineF(plot.left(), y, plot.right(), y));
        } else {
            const double x = bar->bar.x0 <= bar->bar.x1 ? rect.right() : rect.left();
            guides.append(QLineF(x, plot.top(), x, plot.bottom()));
        }
    } else {
        // The crosshair snaps to a hit point and otherwise follows the pointer.
        const QPointF through = hit && hit->asPoint() ? hit->asPoint()->at : pointer;
        guides.append(QLineF(through.x(), plot.top(), through.x(), plot.bottom()));
        guides.append(QLineF(plot.left(), through.y(), plot.right(), through.y()));
    }
    QPen dashed(QColor(0, 0, 0, qRound(255 * 0.28)), 0.75, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths: 3 points on, 3 off.
    dashed.setDashPattern({3 / 0.75, 3 / 0.75});
    dashed.setMiterLimit(10);
    painter.setPen(dashed);
    painter.drawLines(guides);
    if (const PlotGeometry::Hit::PointHit *point = hit ? hit->asPoint() : nullptr) {
        const QRectF circle(point->at - QPointF(7, 7), QSizeF(14, 14));
        painter.setBrush(Qt::NoBrush);
        // The white ring goes first and is wider, so (4.5 - 2) / 2 = 1.25 points of it show on
        // each side of the accent ring and set it off from dark plots.
        painter.setPen(QPen(Qt::white, 4.5));
        painter.drawEllipse(circle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withAlpha(accent, 0.18));
        painter.drawEllipse(circle);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 2));
        painter.drawEllipse(circle);
    }
}

} // namespace vesk
