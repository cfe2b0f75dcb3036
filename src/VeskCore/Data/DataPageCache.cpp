/*
 * Keeps the pages in a hash by page number, beside two sets, pending and failed, that stop
 * missingPages from planning a page twice. Control runs in a loop: nextRequest picks a run and
 * marks it pending, and the request then ends in receive, fail or cancel, which release those
 * marks. All three ignore a request whose generation or view key no longer matches, so setView and
 * reset can drop the marks at once while replies are still under way. Reads such as cell leave no
 * trace; receive and touch stamp the use that evictOne goes by.
 */
#include "Data/DataPageCache.h"

#include <algorithm>

namespace vesk {

DataPageCache::DataPageCache(qint64 pageSize, qint64 capacity, DataViewKey view)
    : m_pageSize(qMax(pageSize, qint64(1))), m_capacity(qMax(capacity, qint64(1))), m_view(std::move(view))
{
}

void DataPageCache::setCapacity(qint64 capacity)
{
    m_capacity = capacity;
    // The empty range protects no page, so a capacity of 0 or less empties the cache here.
    while (count() > qMax(m_capacity, qint64(0)) && evictOne(IndexRange{}))
        ;
}

QList<qint64> DataPageCache::cachedPages() const
{
    QList<qint64> pages = m_pages.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool DataPageCache::isFresh(qint64 page) const
{
    const auto it = m_pages.constFind(page);
    return it != m_pages.constEnd() && !it->stale;
}

IndexRange DataPageCache::pages(const IndexRange &overlappingRows) const
{
    if (overlappingRows.isEmpty())
        return IndexRange{0, 0};
    // Ranges are half-open, so the last row is upper - 1 and the result ends one page after it:
    // with 200 rows a page, rows 350 up to 401 give pages 1 up to 3.
    return IndexRange{page(overlappingRows.lower), page(qMax(overlappingRows.upper - 1, qint64(0))) + 1};
}

CellState DataPageCache::cell(qint64 row, qint64 column) const
{
    if (row < 0 || column < 0)
        return CellState::loading();
    const auto it = m_pages.constFind(page(row));
    if (it == m_pages.constEnd())
        return CellState::loading();
    const qint64 position = row - page(row) * m_pageSize;
    // Past the end of a fresh page the cell reads as empty text; on a stale page a newer reply may
    // still fill it, so it reads as loading.
    if (position >= it->rows.size() || column >= it->cells.size())
        return it->stale ? CellState::loading() : CellState::value(QString());
    const std::optional<QString> &text = it->cells.at(column).at(position);
    return text ? CellState::value(*text) : CellState::na();
}

std::optional<qint64> DataPageCache::rowNumber(qint64 row) const
{
    if (row < 0)
        return std::nullopt;
    const auto it = m_pages.constFind(page(row));
    if (it == m_pages.constEnd())
        return std::nullopt;
    const qint64 position = row - page(row) * m_pageSize;
    if (position >= it->rows.size())
        return std::nullopt;
    return it->rows.at(position);
}

std::optional<QString> DataPageCache::rowName(qint64 row) const
{
    if (row < 0)
        return std::nullopt;
    const auto it = m_pages.constFind(page(row));
    if (it == m_pages.constEnd() || !it->rowNames)
        return std::nullopt;
    const qint64 position = row - page(row) * m_pageSize;
    if (position >= it->rowNames->size())
        return std::nullopt;
    return it->rowNames->at(position);
}

IndexRange DataPageCache::visiblePages(const IndexRange &visibleRows, qint64 total, bool emptyMeansFirstRow) const
{
    qint64 first = 0;
    qint64 end = 0;
    if (visibleRows.isEmpty()) {
        if (!emptyMeansFirstRow)
            return IndexRange{};
        end = 1;
    } else {
        // A total of 0 counts as one row, which keeps page 0 plannable. The lower bound is clamped
        // to t, not t - 1, so a range past the end comes out empty: rows 1200 up to 1300 of 1000
        // give first = end = 1000.
        const qint64 t = qMax(total, qint64(1));
        first = visibleRows.lower < 0 ? 0 : qMin(visibleRows.lower, t);
        end = qMax(qMin(visibleRows.upper, t), qint64(0));
    }
    if (first >= end)
        return IndexRange{};
    return IndexRange{page(first), page(end - 1) + 1};
}

QList<qint64> DataPageCache::missingPages(const IndexRange &visibleRows, qint64 total,
                                          DataScrollDirection direction) const
{
    const IndexRange visible = visiblePages(visibleRows, total, true);
    if (visible.isEmpty())
        return {};
    QList<qint64> order;
    order.reserve(visible.size() + 1);
    if (direction == DataScrollDirection::Forward) {
        for (qint64 p = visible.lower; p < visible.upper; ++p)
            order.append(p);
        // The prefetch page must start inside the data: after visible pages 1 up to 4 of 200 rows,
        // page 4 starts at row 800 and is added for a total of 801 but not for 800.
        if (visible.upper * m_pageSize < total)
            order.append(visible.upper);
    } else {
        for (qint64 p = visible.upper - 1; p >= visible.lower; --p)
            order.append(p);
        const qint64 before = visible.lower - 1;
        if (before >= 0 && before * m_pageSize < total)
            order.append(before);
    }
    // Stale pages pass this filter, so they are fetched again while their old values still show.
    order.removeIf([this](qint64 p) { return isFresh(p) || m_pending.contains(p) || m_failed.contains(p); });
    return order;
}

std::optional<DataPageRequest> DataPageCache::nextRequest(const IndexRange &visibleRows, qint64 total,
                                                          DataScrollDirection direction, qint64 maxPages)
{
    const QList<qint64> missing = missingPages(visibleRows, total, direction);
    if (missing.isEmpty())
        return std::nullopt;
    qint64 first = missing.front();
    qint64 last = first;
    // Unlike in missingPages, an empty range stays empty here, so the page 0 planned for it goes
    // out alone, as a prefetch page does.
    const IndexRange visible = visiblePages(visibleRows, total, false);
    if (visible.contains(first)) {
        for (qsizetype i = 1; i < missing.size(); ++i) {
            const qint64 p = missing.at(i);
            if (!visible.contains(p))
                continue;
            if (last - first + 1 >= maxPages)
                break;
            // The run grows upwards when scrolling forward and downwards when scrolling backward,
            // and a gap ends it because one query covers adjoining rows. Missing pages 5, 4, 2
            // give first 4 and last 5; page 2 waits for a later call.
            if (p == last + 1)
                last = p;
            else if (p == first - 1)
                first = p;
            else
                break;
        }
    }
    return request(IndexRange{first, last + 1});
}

DataPageRequest DataPageCache::request(const IndexRange &pages)
{
    for (qint64 p = pages.lower; p < pages.upper; ++p)
        m_pending.insert(p);
    return DataPageRequest{DataQuery(pages.lower * m_pageSize, pages.size() * m_pageSize, m_view), pages,
                           m_generation};
}

bool DataPageCache::isCurrent(const DataPageRequest &request) const
{
    // The key alone is not enough: after a change from one view to another and back it matches
    // again, but the generation has risen by two.
    return request.generation == m_generation && request.query.view() == m_view;
}

std::optional<IndexRange> DataPageCache::receive(const DataPage &page, const DataPageRequest &request)
{
    if (!isCurrent(request))
        return std::nullopt;
    const qint64 rowCount = page.rowCount();
    for (qint64 p = request.pages.lower; p < request.pages.upper; ++p) {
        m_pending.remove(p);
        m_failed.remove(p);
        // Both ends are clamped to the reply, which may be short: for pages 3 up to 6 of 200 rows
        // and a reply of 250, page 3 gets 200 rows, page 4 gets 50 and page 5 none. The empty page
        // is stored as fresh too, so it is not planned again.
        const qint64 start = qMin((p - request.pages.lower) * m_pageSize, rowCount);
        const qint64 length = qMin(start + m_pageSize, rowCount) - start;
        Page stored;
        stored.rows = page.rows().mid(start, length);
        if (page.rowNames())
            stored.rowNames = page.rowNames()->mid(start, length);
        stored.cells.reserve(page.cells().size());
        for (const auto &column : page.cells())
            stored.cells.append(column.mid(start, length));
        stored.lastUse = ++m_clock;
        m_pages.insert(p, std::move(stored));
    }
    // The pages just filed are spared, so a request larger than the capacity leaves the count
    // above it; evictOne then returns false and ends the loop.
    while (count() > m_capacity && evictOne(request.pages))
        ;
    return IndexRange{request.pages.lower * m_pageSize, request.pages.upper * m_pageSize};
}

void DataPageCache::fail(const DataPageRequest &request)
{
    if (!isCurrent(request))
        return;
    for (qint64 p = request.pages.lower; p < request.pages.upper; ++p) {
        m_pending.remove(p);
        m_failed.insert(p);
    }
}

void DataPageCache::cancel(const DataPageRequest &request)
{
    if (!isCurrent(request))
        return;
    for (qint64 p = request.pages.lower; p < request.pages.upper; ++p)
        m_pending.remove(p);
}

void DataPageCache::touch(const IndexRange &visibleRows)
{
    if (visibleRows.isEmpty())
        return;
    const IndexRange range = pages(visibleRows);
    for (qint64 p = range.lower; p < range.upper; ++p) {
        const auto it = m_pages.find(p);
        if (it != m_pages.end())
            it->lastUse = ++m_clock;
    }
}

bool DataPageCache::setView(const DataViewKey &view)
{
    if (view == m_view)
        return false;
    m_view = view;
    ++m_generation;
    m_pages.clear();
    m_pending.clear();
    m_failed.clear();
    return true;
}

void DataPageCache::reset(bool keepingStaleValues)
{
    // The marks must go together with the old generation: isCurrent now refuses the replies under
    // way, so they could no longer release them.
    ++m_generation;
    m_pending.clear();
    m_failed.clear();
    if (!keepingStaleValues) {
        m_pages.clear();
        return;
    }
    for (Page &page : m_pages)
        page.stale = true;
}

void DataPageCache::removeAllPages()
{
    // Requests under way stay current, so their replies are still filed when they arrive.
    m_pages.clear();
}

void DataPageCache::removeStalePages()
{
    m_pages.removeIf([](const auto &entry) { return entry.value().stale; });
}

bool DataPageCache::evictOne(const IndexRange &keep)
{
    auto oldest = m_pages.end();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (keep.contains(it.key()))
            continue;
        // The clock rises before every stamp, so no two held pages tie.
        if (oldest == m_pages.end() || it->lastUse < oldest->lastUse)
            oldest = it;
    }
    if (oldest == m_pages.end())
        return false;
    m_pages.erase(oldest);
    return true;
}

} // namespace vesk
