#pragma once

#include "Data/CellState.h"
#include "Data/DataPage.h"
#include "Data/DataPageRequest.h"
#include "Data/DataScrollDirection.h"
#include "Data/DataViewKey.h"
#include "Data/IndexRange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace vesk {

// The rows of one arrangement of a data view, cut into fixed pages: which
// pages are held, which are being fetched and which failed; it plans the
// next request from the visible rows and the scroll direction, files each
// reply into its pages, and forgets the least recently used pages beyond
// its capacity. A plain value: a copy evolves on its own. It does no input
// or output; its owner sends the requests and hands back the replies.
//
// Page p covers the rows p × pageSize up to (p + 1) × pageSize of the
// arrangement (0-based positions in the filtered, sorted view).
class DataPageCache {
public:
    static constexpr qint64 defaultPageSize = 200;
    static constexpr qint64 defaultCapacity = 40;
    static constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

    // A page size or capacity below 1 becomes 1.
    explicit DataPageCache(qint64 pageSize = defaultPageSize, qint64 capacity = defaultCapacity,
                           DataViewKey view = {});

    qint64 pageSize() const noexcept { return m_pageSize; }
    qint64 capacity() const noexcept { return m_capacity; }
    // Stored as given; then the least recently used pages go until no more
    // than `capacity` are held.
    void setCapacity(qint64 capacity);
    const DataViewKey &view() const noexcept { return m_view; }
    // Grows with every view change and every reset.
    qint64 generation() const noexcept { return m_generation; }

    qint64 count() const { return m_pages.size(); }
    QList<qint64> cachedPages() const;
    const QSet<qint64> &pendingPages() const noexcept { return m_pending; }
    // Held fresh or stale.
    bool isCached(qint64 page) const { return m_pages.contains(page); }
    bool isFresh(qint64 page) const;

    // A negative row counts as row 0.
    qint64 page(qint64 containingRow) const { return qMax(containingRow, qint64(0)) / m_pageSize; }
    IndexRange rowsOfPage(qint64 page) const { return IndexRange{page * m_pageSize, (page + 1) * m_pageSize}; }
    IndexRange pages(const IndexRange &overlappingRows) const;

    CellState cell(qint64 row, qint64 column) const;
    // The data's own row number and name of a row, when its page holds them.
    std::optional<qint64> rowNumber(qint64 row) const;
    std::optional<QString> rowName(qint64 row) const;

    // The pages to fetch, in fetch order: the visible ones (an empty range
    // counts as the first row) in the scroll direction, then one prefetch
    // page beyond them, leaving out pages held fresh, pending or failed.
    QList<qint64> missingPages(const IndexRange &visibleRows, qint64 total, DataScrollDirection direction) const;
    // The next run of at most `maxPages` adjoining visible pages, or the
    // prefetch page alone; its pages become pending.
    std::optional<DataPageRequest> nextRequest(const IndexRange &visibleRows, qint64 total,
                                               DataScrollDirection direction, qint64 maxPages);
    // Marks the pages pending and plans their request under the current key.
    DataPageRequest request(const IndexRange &pages);
    bool isCurrent(const DataPageRequest &request) const;

    // Files a reply; the rows the request covered, or none when it is not
    // current (nothing changes then).
    std::optional<IndexRange> receive(const DataPage &page, const DataPageRequest &request);
    // A failed page is not planned again until it is received, reset or
    // the key changes.
    void fail(const DataPageRequest &request);
    // The pages become plannable again at once.
    void cancel(const DataPageRequest &request);
    // Stamps the held pages under the visible rows as just used.
    void touch(const IndexRange &visibleRows);

    // False, with nothing changed, for an equal key; otherwise adopts it and
    // forgets everything.
    bool setView(const DataViewKey &view);
    // A new generation; stale values stay visible until replaced, or every
    // page goes.
    void reset(bool keepingStaleValues);
    // Generation, pending and failed pages stay as they are.
    void removeAllPages();
    void removeStalePages();

private:
    struct Page {
        QList<qint64> rows;
        std::optional<QStringList> rowNames;
        QList<QList<std::optional<QString>>> cells;
        quint64 lastUse = 0;
        bool stale = false;
    };

    // The visible rows clamped to the data; empty when nothing is visible.
    IndexRange visiblePages(const IndexRange &visibleRows, qint64 total, bool emptyMeansFirstRow) const;
    // Forgets the least recently used page outside `keep`; false when none.
    bool evictOne(const IndexRange &keep);

    qint64 m_pageSize;
    qint64 m_capacity;
    DataViewKey m_view;
    qint64 m_generation = 0;
    QHash<qint64, Page> m_pages;
    QSet<qint64> m_pending;
    QSet<qint64> m_failed;
    quint64 m_clock = 0;
};

} // namespace vesk
