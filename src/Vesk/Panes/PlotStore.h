#pragma once

#include "Plots/PlotGeometry.h"
#include "Plots/PlotZoom.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include <iosfwd>
#include <optional>

namespace vesk {

// The plot history of one window: the pages R has drawn in its session, in
// ascending order of R's page numbers, each with the image file R last
// wrote, the image read from it, the geometry R sent beside it and the zoom
// the user chose; and the page the user looks at. R chooses the numbers and
// the files; the store never writes or deletes a file. Its signals fire
// only on a real change. Main thread only.
class PlotStore : public QObject {
    Q_OBJECT
public:
    struct Page {
        qint64 id = 0;
        QUrl file;
        // 0 when added, one more for each drawing since.
        qint64 revision = 0;
        // Null when the file could not be read. Its device pixel ratio is
        // the resolution R wrote, so its size in points is the plot size
        // it was drawn at.
        QImage image;
        std::optional<PlotGeometry> geometry;
        // None: R's own limits. Survives redraws.
        std::optional<PlotZoom> zoom;

        // The image's size in points.
        QSizeF imageSize() const;
        // The image compares by identity, as a drawing read once.
        friend bool operator==(const Page &a, const Page &b);
        friend void PrintTo(const Page &page, std::ostream *os);
    };

    explicit PlotStore(QObject *parent = nullptr);

    const QList<Page> &pages() const { return m_pages; }
    // May name a page that is not, or no longer, in the store.
    std::optional<qint64> selectedPage() const { return m_selectedPage; }
    void setSelectedPage(std::optional<qint64> page);
    std::optional<qsizetype> selectedIndex() const;
    const Page *selected() const;
    const Page *page(qint64 id) const;

    // Adds or refreshes a page, reading its image now; selects it when R
    // says it is new or when nothing is selected.
    void update(qint64 id, const QUrl &file, bool isNew, const std::optional<PlotGeometry> &geometry);
    // Nothing for an unknown page.
    void setZoom(const std::optional<PlotZoom> &zoom, qint64 id);
    // A removed selection moves to the page that took its place, the new
    // last page, or none.
    void remove(qint64 id);
    // The page `offset` places away from the selection, when there is one.
    void step(int offset);
    void reset();

    // The image of a file R wrote, with the device pixel ratio of the
    // resolution R wrote into it; null when it cannot be read.
    static QImage readImage(const QUrl &file);

signals:
    void pagesChanged();
    void selectedPageChanged();

private:
    qsizetype indexOf(qint64 id) const;

    QList<Page> m_pages;
    std::optional<qint64> m_selectedPage;
};

} // namespace vesk
