#pragma once

#include "Plots/PlotGeometry.h"

#include <QImage>
#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace vesk {

class PlotInteractionOverlay;
class ResetZoomButton;

// One plot page's image as a card: fitted with its proportions into the
// room inside the card's margins, on white, clipped to a rounded
// rectangle with a faint border and a soft shadow. Dragging the image out
// hands over the page's file and the image. With a geometry, an overlay
// over the image reads the pointer out and zooms by dragging; while the
// page is zoomed a reset button sits in the top trailing corner. The
// overlay's state lives as long as the card, which is one page's.
class PlotCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;

    PlotCard(qint64 page, QWidget *parent = nullptr);

    qint64 page() const { return m_page; }
    const QImage &image() const { return m_image; }
    // A new drawing of the same page keeps the card.
    void setImage(const QImage &image, const QUrl &file);
    // Where the fitted image lies.
    QRectF imageRect() const;
    // Without a geometry there is no overlay.
    void setPlotGeometry(const std::optional<PlotGeometry> &geometry);
    void setZoomed(bool zoomed);
    bool isZoomed() const { return m_zoomed; }
    // A new zoom, or none for R's own limits.
    void setOnZoom(std::function<void(const std::optional<PlotZoom> &)> onZoom) { m_onZoom = std::move(onZoom); }
    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }
    PlotInteractionOverlay *overlay() const { return m_overlay; }
    ResetZoomButton *resetButton() const { return m_reset; }
    // Resets a zoomed plot, opens one that is not.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    qint64 m_page;
    std::optional<PlotGeometry> m_geometry;
    bool m_zoomed = false;
    std::function<void(const std::optional<PlotZoom> &)> m_onZoom;
    std::function<void()> m_onOpen;
    PlotInteractionOverlay *m_overlay = nullptr;
    ResetZoomButton *m_reset = nullptr;
    QImage m_image;
    QUrl m_file;
    std::optional<QPoint> m_pressAt;
};

} // namespace vesk
