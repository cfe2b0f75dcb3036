#pragma once

#include "Plots/PlotGeometry.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace vesk {

class PlotInteractionOverlay;
class ResetZoomButton;

// One plot page's image as a card: fitted with its proportions into the
// room inside the card's margins, on white, clipped to a rounded
// rectangle with a faint border and a soft shadow. Dragging the image out
// hands over the page's file and the image. With a geometry, an overlay
// over the image reads the pointer out and zooms by dragging; while the
// page is zoomed a reset button sits in the top trailing corner. A drag
// over a plot that cannot be zoomed says so rather than carrying the file
// off. The overlay's state lives as long as the card, which is one page's.
class PlotCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;
    static constexpr int noteMs = 2000;
    static QString cannotZoomText() { return QStringLiteral("This plot can't be zoomed"); }
    // The drag's data names the window it left, which ignores it when it
    // comes back: the page's file is no document to open there.
    static bool leftWindow(const QMimeData *data, const QWidget *window);
    // What a drag of the image carries: the page's file, the image and the
    // card's window; the caller owns it.
    QMimeData *dragData() const;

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
    // "This plot can't be zoomed", over the image for a moment after a drag.
    QWidget *note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    bool canZoom() const { return m_geometry && m_geometry->zoomable(); }
    // Where a drag would zoom: the plot region, or the whole image when
    // no geometry tells where that is.
    bool inPlotRegion(QPointF at) const;
    void showNote();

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
    QWidget *m_note = nullptr;
    QTimer m_noteTimer;
};

} // namespace vesk
