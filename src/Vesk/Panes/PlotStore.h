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
        // The page drawn small (thumbnailSize) for the strip and the
        // console; none until a view of it asked.
        QUrl thumbnailFile;
        QSize thumbnailPixels;
        qint64 thumbnailRevision = 0;
        bool thumbnailOutdated = false;
        // Why R could not draw the page when last asked: said on its tile,
        // its card and its console picture. A drawing clears it, and so
        // does R's code drawing on the page again.
        std::optional<QString> problem;

        bool hasImage() const { return !pixelSize.isEmpty(); }
        bool hasThumbnail() const { return !thumbnailPixels.isEmpty(); }
        // Whether a view showing it should ask for its thumbnail: none yet,
        // or an old one, and R could draw the page.
        bool needsThumbnail() const { return !problem && (!hasThumbnail() || thumbnailOutdated); }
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

    // The size in points thumbnails are drawn at: a plot of the usual
    // proportions, as large as R's own small devices, so its text and
    // margins keep their proportions; shown at half that in the console
    // and a sixth in the strip.
    static constexpr QSizeF thumbnailSize{480, 300};

    // R recorded the page: a new one comes without a picture, a known one
    // keeps its picture and thumbnail as outdated. Selects it when R says
    // it is new or when nothing is selected.
    void record(qint64 id, bool isNew);
    // Adds or refreshes a page with R's drawing of it, reading the file's
    // header now; selects it as record() does. A file that cannot be read
    // (cut short by a full disk) leaves the page without a picture and
    // with its problem.
    void update(qint64 id, const QUrl &file, bool isNew, const std::optional<PlotGeometry> &geometry);
    // R's small drawing of the page, for its thumbnails; nothing for an
    // unknown page. An unreadable file is the page's problem.
    void setThumbnail(qint64 id, const QUrl &file);
    // R could not draw the page; none clears it. Nothing for an unknown
    // page or an unchanged problem.
    void setProblem(qint64 id, const std::optional<QString> &problem);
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
    // The page at exactly `pixels`, with the ratio given, its lines as dark
    // as they are drawn (keepingLines): from its thumbnail when it has one,
    // else from its picture; null when it has neither or they cannot be
    // read.
    QImage thumbnail(qint64 id, QSize pixels, qreal ratio) const;
    // The bytes the cache holds now.
    qint64 cachedBytes() const { return m_cachedBytes; }

    // The image of a file R wrote, with the device pixel ratio of the
    // resolution R wrote into it; null when it cannot be read.
    static QImage readImage(const QUrl &file);
    // Size and resolution from a PNG's header; other formats are decoded.
    // An empty size when the file cannot be read, and for a PNG whose end
    // is missing.
    static ImageInfo readInfo(const QUrl &file);
    // `picture` brought to `pixels`: smoothed to a whole number of times
    // `pixels` (up to six), then each block takes the pixel that stands out
    // most from the block, so a thin line keeps the ink it has there (dark
    // on white, light on a fill) instead of fading by the cut.
    static QImage keepingLines(const QImage &picture, QSize pixels);
    // What a page whose file could not be read says.
    static QString unreadablePicture();

signals:
    void pagesChanged();
    void selectedPageChanged();

private:
    // A page's picture, or its thumbnail drawing.
    enum class Source { picture, thumbnail };
    struct Cached {
        qint64 id = 0;
        Source source = Source::picture;
        qint64 revision = 0;
        QSize pixels;
        QImage image;
    };

    qsizetype indexOf(qint64 id) const;
    void insertInOrder(Page page);
    QImage cached(qint64 id, Source source, qint64 revision, QSize pixels) const;
    void keep(Cached entry) const;
    // The page's cached pictures, of one source or of both.
    void forget(qint64 id, std::optional<Source> source = std::nullopt);

    QList<Page> m_pages;
    std::optional<qint64> m_selectedPage;
    QSizeF m_drawingSize{720, 540};
    // Most recently used first.
    mutable std::list<Cached> m_cache;
    mutable qint64 m_cachedBytes = 0;
};

} // namespace vesk
