/*
 * Turns the rows and columns in view into requests to a data source, and the answers into cached
 * pages, counts and profiles. setVisibleRows() leads to schedule(), which starts what the cache
 * asks for; finish() passes a good answer to apply() and then schedules again. Sort changes arrive
 * through a queued call and filter changes through a timer, and both end in applyView(), which
 * cancels requests for the old arrangement. Profiles take their own path through
 * fetchNextProfile() and profileAnswered(), held back by the page requests in flight. Nothing is
 * fetched before loadIfNeeded() or reload(), nor between sessionEnded() and the next reload().
 */
#include "Data/DataGridModel.h"

namespace vesk {

DataGridModel::DataGridModel(QString title, QString expression, DataSource &source, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_expression(std::move(expression)), m_source(source),
      m_cache(DataPageCache::defaultPageSize, DataPageCache::defaultCapacity, DataViewKey())
{
    // setFilter() restarts this timer, so the delay counts from the last change: edits at 0, 100
    // and 200 ms are applied at about 450 ms.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(filterDelayMs);
    connect(&m_filterTimer, &QTimer::timeout, this, [this] {
        // The typed text becomes the applied one here, so a sort change made during the delay
        // still uses the old filter.
        m_appliedFilter = m_filter;
        applyView();
    });
    m_profileTimer.setSingleShot(true);
    connect(&m_profileTimer, &QTimer::timeout, this, &DataGridModel::fetchNextProfile);
}

// The header is told at once, while the rows follow when the queued view update runs.
void DataGridModel::setSortColumn(const std::optional<qint64> &column)
{
    if (m_sortColumn == column)
        return;
    m_sortColumn = column;
    emit sortColumnChanged();
    notify(DataGridChange::Kind::Header);
    scheduleViewUpdate();
}

void DataGridModel::setSortDescending(bool descending)
{
    if (m_sortDescending == descending)
        return;
    m_sortDescending = descending;
    emit sortDescendingChanged();
    notify(DataGridChange::Kind::Header);
    scheduleViewUpdate();
}

void DataGridModel::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
    m_filterTimer.start();
}

void DataGridModel::setSelectedColumn(const std::optional<qint64> &column)
{
    if (m_selectedColumn == column)
        return;
    m_selectedColumn = column;
    emit selectedColumnChanged();
    notify(DataGridChange::Kind::Selection);
    // The column inspector shows it.
    if (column)
        needProfile(*column);
}

void DataGridModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
    notify(DataGridChange::Kind::Status);
}

void DataGridModel::setInspectorPresented(bool presented)
{
    if (m_inspectorPresented == presented)
        return;
    m_inspectorPresented = presented;
    emit inspectorPresentedChanged();
}

void DataGridModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
    notify(DataGridChange::Kind::Status);
}

void DataGridModel::setColumns(const QList<DataColumnInfo> &columns)
{
    m_columns = columns;
    emit columnsChanged();
}

// The return value lets apply() announce a new row count after the cache has taken the page, not
// before.
bool DataGridModel::setFilteredRows(qint64 rows)
{
    if (m_filteredRows == rows)
        return false;
    m_filteredRows = rows;
    emit filteredRowsChanged();
    return true;
}

void DataGridModel::loadIfNeeded()
{
    if (m_started)
        return;
    m_started = true;
    m_firstPageAnswered = false;
    schedule();
    // With no request started, no finish() will come to open the way for profiles, so it is opened
    // here.
    if (m_inFlight.isEmpty())
        m_firstPageAnswered = true;
    fetchNextProfile();
    updateWaitingFor();
}

void DataGridModel::reload(QObject *context, std::function<void()> done)
{
    m_started = true;
    m_sessionEnded = false;
    // Requests are cancelled before the cache is reset, so their late answers find no entry in
    // m_inFlight and cannot fill the reloaded view.
    cancelRequests();
    m_cache.reset(true);
    setError(std::nullopt);
    ++m_profileGeneration;
    // Clearing this opens the columns for fresh profiles. m_profileFailed is kept on purpose: a
    // column that failed or was stopped stays out until a view asks for it.
    m_profiled.clear();
    m_profilesHalted = false;
    m_firstPageAnswered = false;

    // A null guard alone could mean that no context was given or that it has been destroyed. The
    // separate flag tells these apart, so done still runs for a caller without a context.
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    const auto ended = [guard, hasContext, done = std::move(done)] {
        if (done && (!hasContext || guard))
            done();
    };
    const std::optional<DataPageRequest> first =
        m_cache.nextRequest(m_visibleRows, m_filteredRows, m_direction, maxPagesPerRequest);
    if (first) {
        // finish() runs before this callback, and the callback runs even if finish() ignored a
        // cancelled request. So done reports that the request ended, not that it succeeded.
        start(*first, [this, ended] {
            schedule();
            ended();
        });
    } else {
        m_firstPageAnswered = true;
        fetchNextProfile();
        ended();
    }
    updateWaitingFor();
}

void DataGridModel::sessionEnded()
{
    // Set first, because the calls below emit signals: a listener that asks for rows or a profile
    // then starts no request, and updateWaitingFor() already shows the wait for R.
    m_sessionEnded = true;
    ++m_profileGeneration;
    m_profiled.clear();
    m_profilesHalted = false;
    m_firstPageAnswered = false;
    cancelRequests();
    m_cache.reset(false);
    m_cache.removeAllPages();
    if (!m_columns.isEmpty())
        setColumns({});
    if (m_totalRows != 0) {
        m_totalRows = 0;
        emit totalRowsChanged();
    }
    setFilteredRows(0);
    if (!m_profiles.isEmpty()) {
        m_profiles.clear();
        emit profilesChanged();
    }
    // Unlike reload(), this forgets failures too, so the next session tries those columns again.
    m_profileFailed.clear();
    if (m_hasLoaded) {
        m_hasLoaded = false;
        emit hasLoadedChanged();
    }
    setError(std::nullopt);
    notify(DataGridChange::Kind::Columns);
    updateWaitingFor();
}

void DataGridModel::setVisibleColumns(const IndexRange &columns)
{
    if (m_visibleColumns == columns)
        return;
    m_visibleColumns = columns;
    fetchNextProfile();
}

void DataGridModel::needProfile(qint64 column)
{
    if (column < 0)
        return;
    // Asked for by the user: a column whose profile failed is tried again.
    m_profileFailed.remove(column);
    // A failed column is in m_profiled as well, so that set alone does not prove there is a
    // profile to show.
    if (m_profiled.contains(column) && m_profiles.contains(column))
        return;
    m_profiled.remove(column);
    // The newest wish goes to the front and is listed once, however often it is asked for.
    m_profileWanted.removeAll(column);
    m_profileWanted.prepend(column);
    fetchNextProfile();
}

// Starts at most one profile, chosen in this order: columns asked for, the selected column, then
// the columns in view from the left. It may be called at any time and returns without effect when
// a condition is not met; the events that change those conditions call it again.
void DataGridModel::fetchNextProfile()
{
    if (!m_started || m_sessionEnded || m_profileInFlight || !m_firstPageAnswered)
        return;
    const qint64 columns = m_columns.size();
    const auto open = [this, columns](qint64 column) {
        return column >= 0 && column < columns && !m_profiled.contains(column);
    };
    std::optional<qint64> next;
    // Wishes that are out of range or already answered in this generation are dropped on the way
    // to the first open one.
    while (!m_profileWanted.isEmpty() && !next) {
        const qint64 column = m_profileWanted.takeFirst();
        if (open(column))
            next = column;
    }
    if (!next && !m_profilesHalted && m_selectedColumn && open(*m_selectedColumn) &&
        !m_profileFailed.contains(*m_selectedColumn))
        next = m_selectedColumn;
    // Taken before the columns in view are searched, so it is also true for the selected column,
    // which therefore does not wait for the pages to rest.
    const bool asked = next.has_value();
    // Columns 5 to 12 in view of a table with 10 columns are tried as 5 to 9.
    for (qint64 column = qMax(qint64(0), m_visibleColumns.lower);
         !next && !m_profilesHalted && column < qMin(columns, m_visibleColumns.upper); ++column) {
        if (open(column) && !m_profileFailed.contains(column))
            next = column;
    }
    if (!next) {
        updateWaitingFor();
        return;
    }
    // The columns in view wait for the pages to rest; the answer of the
    // last page in flight asks again. A column a view asks for goes now.
    if (!asked && (!m_inFlight.isEmpty() || (m_sincePageAsked.isValid() && m_sincePageAsked.elapsed() < profileRestMs))) {
        // With a page in flight, finish() will call again and no timer is needed. Otherwise the
        // rest of the pause is waited out: 120 ms after the last request leaves 180 ms. The clock
        // is read a second time here, so the difference may have reached zero, hence the minimum
        // of 1.
        if (m_inFlight.isEmpty())
            m_profileTimer.start(int(qMax(qint64(1), profileRestMs - m_sincePageAsked.elapsed())));
        updateWaitingFor();
        return;
    }
    // Set before the source is called, so an answer delivered during the call clears it and it is
    // not left set afterwards.
    m_profileInFlight = next;
    const qint64 generation = m_profileGeneration;
    const qint64 column = *next;
    updateWaitingFor();
    m_source.fetchProfile(m_expression, column, profileActivity(column), this,
                          [this, generation, column](const Result<ColumnProfile> &result) {
                              profileAnswered(generation, column, result);
                          });
}

void DataGridModel::profileAnswered(qint64 generation, qint64 column, const Result<ColumnProfile> &result)
{
    // The slot is freed for an answer of any generation, because a reload does not clear it and no
    // other profile could start until then.
    m_profileInFlight.reset();
    const bool current = generation == m_profileGeneration;
    if (result) {
        // One of an earlier generation still shows until its fresh one
        // arrives; profile() checks that it names the column shown.
        m_profiles.insert(column, *result);
        emit profilesChanged();
        notify(DataGridChange::Kind::Header);
        // A late success from an earlier generation is shown but not marked done, so the column is
        // fetched again. A late failure leaves no trace.
        if (current)
            m_profiled.insert(column);
    } else if (current) {
        // Stopped or failed: not tried again until a view asks for it, so
        // Stop is not undone by the next command's reload.
        m_profiled.insert(column);
        m_profileFailed.insert(column);
        m_profilesHalted = true;
    }
    fetchNextProfile();
    updateWaitingFor();
}

QString DataGridModel::pageActivity(const DataQuery &query) const
{
    // A filter is named before a sort when the query has both.
    if (!query.filter.isEmpty())
        return QStringLiteral("Filtering ") + m_title + QStringLiteral("\u2026");
    // The index is checked because a sort may be set before the first page has brought the
    // columns; the text then falls back to loading.
    if (query.sort && *query.sort < m_columns.size())
        return QStringLiteral("Sorting ") + m_title + QStringLiteral(" by ") + m_columns.at(*query.sort).name +
               QStringLiteral("\u2026");
    return QStringLiteral("Loading ") + m_title + QStringLiteral("\u2026");
}

QString DataGridModel::profileActivity(qint64 column) const
{
    // The fallback counts from one, so index 4 reads as column 5.
    const QString name = column >= 0 && column < m_columns.size() ? m_columns.at(column).name
                                                                   : QStringLiteral("column %1").arg(column + 1);
    return QStringLiteral("Profiling ") + m_title + QLatin1Char('$') + name + QStringLiteral("\u2026");
}

// One wait is shown at a time: R starting, then a page, then a profile. With two pages in flight
// either may be named, as the hash has no order. It signals just on a change of text, so callers
// may call it freely after any step.
void DataGridModel::updateWaitingFor()
{
    QString text;
    if (m_sessionEnded)
        text = QStringLiteral("Waiting for R to start\u2026");
    else if (!m_inFlight.isEmpty())
        text = pageActivity(m_inFlight.cbegin()->query);
    else if (m_profileInFlight)
        text = profileActivity(*m_profileInFlight);
    if (text == m_waitingFor)
        return;
    m_waitingFor = text;
    emit waitingForChanged();
    notify(DataGridChange::Kind::Status);
}

// The direction follows the first row. When just the last row changes, as when the table grows
// taller, the previous direction stays.
void DataGridModel::setVisibleRows(const IndexRange &rows)
{
    if (rows.lower > m_visibleRows.lower)
        m_direction = DataScrollDirection::Forward;
    else if (rows.lower < m_visibleRows.lower)
        m_direction = DataScrollDirection::Backward;
    m_visibleRows = rows;
    m_cache.touch(rows);
    schedule();
}

// Two setters may each ask for a view update here, but scheduleViewUpdate() merges them, so one
// new arrangement is requested.
void DataGridModel::cycleSort(qint64 column)
{
    if (m_sortColumn != column) {
        setSortColumn(column);
        setSortDescending(false);
    } else if (!m_sortDescending) {
        setSortDescending(true);
    } else {
        setSortColumn(std::nullopt);
        setSortDescending(false);
    }
}

std::optional<QString> DataGridModel::rowLabel(qint64 row) const
{
    if (m_hasRowNames) {
        if (std::optional<QString> name = m_cache.rowName(row))
            return name;
    }
    if (const std::optional<qint64> number = m_cache.rowNumber(row))
        return QString::number(*number);
    return std::nullopt;
}

// The pointer leads into m_profiles, so use it at once and do not keep it past a change of the
// profiles. The name check rejects a profile left at this index by a column that has since moved
// or gone.
const ColumnProfile *DataGridModel::profile(qint64 column) const
{
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    const auto found = m_profiles.constFind(column);
    if (found == m_profiles.cend())
        return nullptr;
    return found->name == m_columns.at(column).name ? &*found : nullptr;
}

void DataGridModel::schedule()
{
    if (!m_started || m_sessionEnded)
        return;
    while (m_inFlight.size() < maxRequestsInFlight) {
        const std::optional<DataPageRequest> request =
            m_cache.nextRequest(m_visibleRows, m_filteredRows, m_direction, maxPagesPerRequest);
        if (!request)
            return;
        start(*request);
    }
}

void DataGridModel::start(const DataPageRequest &request, std::function<void()> ended)
{
    // Numbers are not reused, so a late answer to a cancelled request cannot be taken for a newer
    // one.
    const qint64 id = ++m_requestCounter;
    // Entered before the source is called, since finish() ignores an id it does not find here.
    m_inFlight.insert(id, request);
    m_sincePageAsked.start();
    setLoading(true);
    updateWaitingFor();
    m_source.fetchPage(m_expression, request.query, pageActivity(request.query), this,
                       [this, id, request, ended = std::move(ended)](const Result<DataPage> &result) {
                           finish(id, request, result);
                           if (ended)
                               ended();
                       });
}

// Handles an answer in a fixed order: take it off the list, apply it or record the error, then
// plan new pages and last a profile.
void DataGridModel::finish(qint64 id, const DataPageRequest &request, const Result<DataPage> &result)
{
    // Cancelled meanwhile: the answer changes nothing.
    if (!m_inFlight.remove(id))
        return;
    if (!result) {
        // A failure of an outdated arrangement is not shown, because the user no longer waits for
        // it.
        if (m_cache.isCurrent(request)) {
            m_cache.fail(request);
            setError(result.error().message);
        }
    } else {
        apply(*result, request);
    }
    setLoading(!m_inFlight.isEmpty());
    // Planned before the profile below, so further page requests are already in flight and
    // profiles of columns in view give way to them.
    schedule();
    // The first page answered: profiles may follow, one at a time.
    m_firstPageAnswered = true;
    fetchNextProfile();
    updateWaitingFor();
}

// Brings columns, counts and cache up to date before changed() reports the new rows, so the table
// reads cells that match its columns. An answer for an old arrangement is dropped whole.
void DataGridModel::apply(const DataPage &page, const DataPageRequest &request)
{
    if (!m_cache.isCurrent(request))
        return;
    const bool columnsChanged = page.columns() != m_columns;
    if (columnsChanged) {
        // Pages read under the old columns must go before columnsChanged is emitted, or a listener
        // could read their cells under the new headings.
        m_cache.removeAllPages();
        m_profileFailed.clear();
        const QList<DataColumnInfo> old = m_columns;
        setColumns(page.columns());
        // On the first load there are no old columns to map from, so a selection or sort set
        // beforehand is kept by index.
        if (!old.isEmpty()) {
            setSelectedColumn(DataColumnInfo::remap(m_selectedColumn, old, m_columns));
            setSortColumn(DataColumnInfo::remap(m_sortColumn, old, m_columns));
        }
        // Wide tables keep fewer pages. With 200 rows a page, 300 columns give 1500000 / 60000 =
        // 25 pages; 100 columns give 75, cut to 40, and 1000 give 7, raised to 8. The qMax avoids
        // a division by zero when there are no columns.
        const qint64 pages = cellBudget / (m_cache.pageSize() * qMax(qsizetype(1), m_columns.size()));
        m_cache.setCapacity(qBound(minCachedPages, pages, maxCachedPages));
    }
    // A page without rows says nothing about row names, so the earlier answer stands.
    if (page.rowCount() > 0 && m_hasRowNames != page.rowNames().has_value()) {
        m_hasRowNames = page.rowNames().has_value();
        emit hasRowNamesChanged();
    }
    if (m_totalRows != page.total()) {
        m_totalRows = page.total();
        emit totalRowsChanged();
    }
    const bool rowCountChanged = setFilteredRows(page.filtered());
    const std::optional<IndexRange> rows = m_cache.receive(page, request);
    setError(std::nullopt);
    if (!m_hasLoaded) {
        m_hasLoaded = true;
        emit hasLoadedChanged();
        notify(DataGridChange::Kind::Status);
    }
    // A column change is announced in place of a row count change, so a listener must reread the
    // row count on it too.
    if (columnsChanged)
        notify(DataGridChange::Kind::Columns);
    else if (rowCountChanged)
        notify(DataGridChange::Kind::RowCount);
    if (rows)
        emit changed(DataGridChange::rowsChanged(*rows));
}

// The source is not told, so answers may still come; with their ids gone, finish() ignores them.
// The cache is told first, while the list still holds the requests.
void DataGridModel::cancelRequests()
{
    for (const DataPageRequest &request : std::as_const(m_inFlight))
        m_cache.cancel(request);
    m_inFlight.clear();
    setLoading(false);
    updateWaitingFor();
}

void DataGridModel::scheduleViewUpdate()
{
    if (m_viewUpdatePending)
        return;
    m_viewUpdatePending = true;
    // Several sort changes in one turn of the event loop make one update.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before applyView() runs, so a sort change made by one of its listeners
            // queues another update instead of being lost.
            m_viewUpdatePending = false;
            applyView();
        },
        Qt::QueuedConnection);
}

void DataGridModel::applyView()
{
    // Without a sort column the direction is left out of the key, so flipping it alone does not
    // make a new arrangement.
    const DataViewKey key(m_sortColumn, m_sortColumn.has_value() && m_sortDescending, m_appliedFilter);
    if (!m_cache.setView(key))
        return;
    cancelRequests();
    // A new arrangement starts at the top with the same number of rows: 400 to 450 becomes 0 to
    // 50. This must precede schedule(), which plans pages from these rows.
    m_visibleRows = IndexRange{0, m_visibleRows.size()};
    m_direction = DataScrollDirection::Forward;
    notify(DataGridChange::Kind::ViewReset);
    schedule();
}

} // namespace vesk
