#pragma once

#include "Plots/PlotGeometry.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vesk {

class PlotReadoutBadge;
class PlotTooltipCard;

// The layer over a plot card's fitted image that turns the pointer into
// data: a dashed crosshair or a highlighted mark with a call-out beside it,
// and drag-to-zoom with a live selection. It knows nothing of R: a chosen
// zoom and double clicks go to its callbacks. A press outside the plot
// region, and any press on a plot R cannot redraw, is left to the card, so
// the image can be dragged out from there.
class PlotInteractionOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double hitRadius = 12;
    static constexpr double minimumSelection = 6;
    static constexpr double dragDistance = 3;

    // A preset pointer and drag, for showing a state without a mouse.
    struct Preview {
        std::optional<QPointF> pointer;
        std::optional<std::pair<QPointF, QPointF>> drag;
    };

    PlotInteractionOverlay(const PlotGeometry &geometry, QSizeF imageSize, QWidget *parent = nullptr);

    // A new drawing of the same page keeps the pointer and the drag.
    void setPlot(const PlotGeometry &geometry, QSizeF imageSize);
    const PlotGeometry &plotGeometry() const { return m_geometry; }
    void setOnZoom(std::function<void(const PlotZoom &)> onZoom) { m_onZoom = std::move(onZoom); }
    void setOnDoubleClick(std::function<void()> onDoubleClick) { m_onDoubleClick = std::move(onDoubleClick); }
    void setPreview(const Preview &preview);

    // The image rectangle and plot region in the overlay's own points.
    QRectF imageRect() const;
    QRectF plotRect() const;
    std::optional<QPointF> pointer() const { return m_pointer; }
    std::optional<QRectF> selection() const;
    // What the pointer is over now, when there is no selection.
    std::optional<PlotGeometry::Hit> hit() const;
    // The call-out shown now, if any.
    QWidget *callout() const;
    PlotTooltipCard *tooltipCard() const { return m_tooltip; }
    PlotReadoutBadge *readoutBadge() const { return m_badge; }
    QSizeF calloutSize() const { return m_calloutSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();
    void placeCallout();
    void drawHover(QPainter &painter, QPointF pointer, const std::optional<PlotGeometry::Hit> &hit,
                   const QRectF &image, const QRectF &plot);
    void drawSelection(QPainter &painter, const QRectF &selection);
    void updateCursor(QPointF at);

    PlotGeometry m_geometry;
    QSizeF m_imageSize;
    std::function<void(const PlotZoom &)> m_onZoom;
    std::function<void()> m_onDoubleClick;
    std::optional<QPointF> m_pointer;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragEnd;
    // Where the left button went down in the plot region, before a drag.
    std::optional<QPointF> m_pressAt;
    QSizeF m_calloutSize;
    // The hit of the last layout, which the painting reuses.
    std::optional<PlotGeometry::Hit> m_hit;
    PlotTooltipCard *m_tooltip = nullptr;
    PlotReadoutBadge *m_badge = nullptr;
};

} // namespace vesk
