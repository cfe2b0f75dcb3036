#pragma once

#include "Plots/PlotGeometry.h"
#include "Plots/PlotZoom.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>

#include <iosfwd>
#include <list>
#include <optional>

namespace vesk {

// The plot history of one window: the pages R has recorded in its session,
// in ascending order of R's page numbers, each with the image file R last
// drew of it (none until R is asked to draw it), its size, the geometry R
// sent beside it and the zoom the user chose; and the page the user looks
// at. A page keeps its image as R's
// compressed file in the session's temporary folder: pictures are decoded
// when a view asks for them and kept in a small cache of at most
// `cacheLimit` bytes, so the store's memory stays bounded however many
// pages R draws. R chooses the numbers and the files; the store never
// writes or deletes a file. Its signals fire only on a real change. Main
// thread only.
class PlotStore : public QObject {
    Q_OBJECT
public:
    // Decoded pictures, full size and thumbnails together. One picture
    // larger than this (a page drawn for a very large pane) is still kept
    // while it is the only one.
    static constexpr qint64 cacheLimit = 24 * 1024 * 1024;

    struct Page {
        qint64 id = 0;
        QUrl file;
        // 0 when added, one more for each drawing since.
        qint64 revision = 0;
        // The file's size in pixels; empty when it could not be read.
        QSize pixelSize;
        // Pixels per point: the resolution R wrote into the file.
        double pixelRatio = 1;
        std::optional<PlotGeometry> geometry;
        // None: R's own limits. Survives redraws.
        std::optional<PlotZoom> zoom;
        // R's code drew on the page after its picture was made.
        bool outdated = false;

        bool hasImage() const { return !pixelSize.isEmpty(); }
        // The image's size in points: the plot size it was drawn at.
        QSizeF imageSize() const;
        friend bool operator==(const Page &a, const Page &b) = default;
        friend void PrintTo(const Page &page, std::ostream *os);
    };

    // What a file's header tells without decoding its pixels.
    struct ImageInfo {
        QSize pixelSize;
        double pixelRatio = 1;
    };

    explicit PlotStore(QObject *parent = nullptr);

    const QList<Page> &pages() const { return m_pages; }
    // May name a page that is not, or no longer, in the store.
    std::optional<qint64> selectedPage() const { return m_selectedPage; }
    void setSelectedPage(std::optional<qint64> page);
    std::optional<qsizetype> selectedIndex() const;
    const Page *selected() const;
    const Page *page(qint64 id) const;

    // R recorded the page: a new one comes without a picture, a known one
    // keeps its picture as outdated. Selects it when R says it is new or
    // when nothing is selected.
    void record(qint64 id, bool isNew);
    // Adds or refreshes a page with R's drawing of it, reading the file's
    // header now; selects it as record() does.
    void update(qint64 id, const QUrl &file, bool isNew, const std::optional<PlotGeometry> &geometry);
    // Nothing for an unknown page.
    void setZoom(const std::optional<PlotZoom> &zoom, qint64 id);
    // A removed selection moves to the page that took its place, the new
    // last page, or none.
    void remove(qint64 id);
    // The page `offset` places away from the selection, when there is one.
    void step(int offset);
    void reset();

    // The size in points R draws pages at now, which a page without a
    // picture will have; 720 × 540 until told. Views of such pages take
    // its shape. Signals pagesChanged when it changes.
    QSizeF drawingSize() const { return m_drawingSize; }
    void setDrawingSize(QSizeF size);

    // The page's picture at full size, with its pixel ratio; null when
    // there is no such page or its file cannot be read.
    QImage image(qint64 id) const;
    // The page's picture scaled with smoothing to exactly `pixels` (fine
    // lines keep their ink), with the ratio given; null as for image().
    QImage thumbnail(qint64 id, QSize pixels, qreal ratio) const;
    // The bytes the cache holds now.
    qint64 cachedBytes() const { return m_cachedBytes; }

    // The image of a file R wrote, with the device pixel ratio of the
    // resolution R wrote into it; null when it cannot be read.
    static QImage readImage(const QUrl &file);
    // Size and resolution from a PNG's header; other formats are decoded.
    // An empty size when the file cannot be read.
    static ImageInfo readInfo(const QUrl &file);

signals:
    void pagesChanged();
    void selectedPageChanged();

private:
    struct Cached {
        qint64 id = 0;
        qint64 revision = 0;
        QSize pixels;
        QImage image;
    };

    qsizetype indexOf(qint64 id) const;
    void insertInOrder(Page page);
    QImage cached(qint64 id, qint64 revision, QSize pixels) const;
    void keep(Cached entry) const;
    void forget(qint64 id);

    QList<Page> m_pages;
    std::optional<qint64> m_selectedPage;
    QSizeF m_drawingSize{720, 540};
    // Most recently used first.
    mutable std::list<Cached> m_cache;
    mutable qint64 m_cachedBytes = 0;
};

} // namespace vesk
