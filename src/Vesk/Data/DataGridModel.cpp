#include "Data/DataGridModel.h"

namespace vesk {

DataGridModel::DataGridModel(QString title, QString expression, DataSource &source, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_expression(std::move(expression)), m_source(source),
      m_cache(DataPageCache::defaultPageSize, DataPageCache::defaultCapacity, DataViewKey())
{
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(filterDelayMs);
    connect(&m_filterTimer, &QTimer::timeout, this, [this] {
        m_appliedFilter = m_filter;
        applyView();
    });
}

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
    schedule();
    fetchProfiles();
}

void DataGridModel::reload(QObject *context, std::function<void()> done)
{
    m_started = true;
    cancelRequests();
    m_cache.reset(true);
    setError(std::nullopt);

    // Done once both this call's first request and its profiles have ended.
    struct Waiting {
        int left = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> done;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{0, context, context != nullptr, std::move(done)});
    const auto ended = [waiting] {
        if (--waiting->left == 0 && waiting->done && (!waiting->hasContext || waiting->context))
            waiting->done();
    };
    const std::optional<DataPageRequest> first =
        m_cache.nextRequest(m_visibleRows, m_filteredRows, m_direction, maxPagesPerRequest);
    waiting->left = first ? 2 : 1;
    if (first) {
        start(*first, [this, ended] {
            schedule();
            ended();
        });
    }
    fetchProfiles(ended);
}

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

const ColumnProfile *DataGridModel::profile(qint64 column) const
{
    if (column < 0 || column >= qMin(m_profiles.size(), m_columns.size()))
        return nullptr;
    const ColumnProfile &candidate = m_profiles.at(column);
    return candidate.name == m_columns.at(column).name ? &candidate : nullptr;
}

void DataGridModel::schedule()
{
    if (!m_started)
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
    const qint64 id = ++m_requestCounter;
    m_inFlight.insert(id, request);
    setLoading(true);
    m_source.fetchPage(m_expression, request.query, this,
                       [this, id, request, ended = std::move(ended)](const Result<DataPage> &result) {
                           finish(id, request, result);
                           if (ended)
                               ended();
                       });
}

void DataGridModel::finish(qint64 id, const DataPageRequest &request, const Result<DataPage> &result)
{
    // Cancelled meanwhile: the answer changes nothing.
    if (!m_inFlight.remove(id))
        return;
    if (!result) {
        if (m_cache.isCurrent(request)) {
            m_cache.fail(request);
            setError(result.error().message);
        }
    } else {
        apply(*result, request);
    }
    setLoading(!m_inFlight.isEmpty());
    schedule();
}

void DataGridModel::apply(const DataPage &page, const DataPageRequest &request)
{
    if (!m_cache.isCurrent(request))
        return;
    const bool columnsChanged = page.columns() != m_columns;
    if (columnsChanged) {
        m_cache.removeAllPages();
        const QList<DataColumnInfo> old = m_columns;
        setColumns(page.columns());
        if (!old.isEmpty()) {
            setSelectedColumn(DataColumnInfo::remap(m_selectedColumn, old, m_columns));
            setSortColumn(DataColumnInfo::remap(m_sortColumn, old, m_columns));
        }
        const qint64 pages = cellBudget / (m_cache.pageSize() * qMax(qsizetype(1), m_columns.size()));
        m_cache.setCapacity(qBound(minCachedPages, pages, maxCachedPages));
    }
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
    if (columnsChanged)
        notify(DataGridChange::Kind::Columns);
    else if (rowCountChanged)
        notify(DataGridChange::Kind::RowCount);
    if (rows)
        emit changed(DataGridChange::rowsChanged(*rows));
}

void DataGridModel::cancelRequests()
{
    for (const DataPageRequest &request : std::as_const(m_inFlight))
        m_cache.cancel(request);
    m_inFlight.clear();
    setLoading(false);
}

void DataGridModel::fetchProfiles(std::function<void()> ended)
{
    const qint64 generation = ++m_profileGeneration;
    m_source.fetchProfiles(m_expression, this,
                           [this, generation, ended = std::move(ended)](const Result<QList<ColumnProfile>> &result) {
                               // A failed fetch is silent: the old profiles stay.
                               if (result && generation == m_profileGeneration) {
                                   m_profiles = *result;
                                   emit profilesChanged();
                                   notify(DataGridChange::Kind::Header);
                               }
                               if (ended)
                                   ended();
                           });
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
            m_viewUpdatePending = false;
            applyView();
        },
        Qt::QueuedConnection);
}

void DataGridModel::applyView()
{
    const DataViewKey key(m_sortColumn, m_sortColumn.has_value() && m_sortDescending, m_appliedFilter);
    if (!m_cache.setView(key))
        return;
    cancelRequests();
    m_visibleRows = IndexRange{0, m_visibleRows.size()};
    m_direction = DataScrollDirection::Forward;
    notify(DataGridChange::Kind::ViewReset);
    schedule();
}

} // namespace vesk
