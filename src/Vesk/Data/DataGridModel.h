#pragma once

#include "Data/CellState.h"
#include "Data/ColumnProfile.h"
#include "Data/DataColumnInfo.h"
#include "Data/DataCopyOutcome.h"
#include "Data/DataGridChange.h"
#include "Data/DataPageCache.h"
#include "Data/DataScrollDirection.h"
#include "Data/DataSource.h"
#include "Data/IndexRange.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The model of one data view: the columns, row counts, sort, filter,
// selected column, profiles and loading state of an R data expression,
// loaded in pages of 200 rows from a DataSource into a DataPageCache. It
// plans what to fetch from the rows the table shows and the scroll
// direction, keeps at most two requests of at most three pages in flight,
// and drops every answer for an arrangement or generation that is no
// longer current. Column profiles wait for the first page and come one
// column a request, for the columns in view (once the pages rest) and
// those asked for, so R takes the user's commands between them. The table
// learns what changed through changed(). Main thread only.
class DataGridModel : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRequestsInFlight = 2;
    static constexpr qint64 maxPagesPerRequest = 3;
    // Cells the cache may hold, at about 8 to 40 pages.
    static constexpr qint64 cellBudget = 1'500'000;
    static constexpr qint64 minCachedPages = 8;
    static constexpr qint64 maxCachedPages = 40;
    // A copy fetches missing pages in runs of at most this many.
    static constexpr qint64 copyRunPages = 25;
    static constexpr int filterDelayMs = 250;
    // A profile of a column in view waits until no page has been asked for
    // this long: R forks for a big column's profile, and a page asked for
    // behind the fork (a scroll) waited tens of milliseconds for it.
    static constexpr int profileRestMs = 300;

    using CopyCompletion = std::function<void(const DataCopyOutcome &)>;

    // Loads nothing yet. `source` is not owned and outlives the model.
    DataGridModel(QString title, QString expression, DataSource &source, QObject *parent = nullptr);

    const QString &title() const noexcept { return m_title; }
    const QString &expression() const noexcept { return m_expression; }
    const QList<DataColumnInfo> &columns() const noexcept { return m_columns; }
    // By column index; a profile may be of the data before the last reload
    // until its fresh one arrives.
    const QHash<qint64, ColumnProfile> &profiles() const noexcept { return m_profiles; }
    qint64 totalRows() const noexcept { return m_totalRows; }
    // The grid's row count.
    qint64 filteredRows() const noexcept { return m_filteredRows; }
    const std::optional<qint64> &sortColumn() const noexcept { return m_sortColumn; }
    void setSortColumn(const std::optional<qint64> &column);
    bool sortDescending() const noexcept { return m_sortDescending; }
    void setSortDescending(bool descending);
    // As the user types it; R sees it 0.25 s after the last change.
    const QString &filter() const noexcept { return m_filter; }
    void setFilter(const QString &filter);
    const std::optional<qint64> &selectedColumn() const noexcept { return m_selectedColumn; }
    void setSelectedColumn(const std::optional<qint64> &column);
    const std::optional<QString> &error() const noexcept { return m_error; }
    void setError(const std::optional<QString> &error);
    bool isInspectorPresented() const noexcept { return m_inspectorPresented; }
    void setInspectorPresented(bool presented);
    bool isLoading() const noexcept { return m_loading; }
    bool hasLoaded() const noexcept { return m_hasLoaded; }
    bool hasRowNames() const noexcept { return m_hasRowNames; }
    // The pages of the current arrangement; the grid reads cells from it.
    const DataPageCache &cache() const noexcept { return m_cache; }
    const QString &appliedFilter() const noexcept { return m_appliedFilter; }
    const IndexRange &visibleRows() const noexcept { return m_visibleRows; }
    DataScrollDirection direction() const noexcept { return m_direction; }

    // Starts loading once.
    void loadIfNeeded();
    // Reloads in place: old cells stay visible until fresh ones replace
    // them. `done` runs when this call's first request has ended, unless
    // `context` is gone.
    void reload(QObject *context = nullptr, std::function<void()> done = {});
    // R ended: nothing shown is current any more. The cells, counts and
    // profiles go, and the view waits for R until the next reload.
    void sessionEnded();
    void setVisibleRows(const IndexRange &rows);
    // The columns in view: their profiles are fetched (after the selected
    // column's).
    void setVisibleColumns(const IndexRange &columns);
    const IndexRange &visibleColumns() const noexcept { return m_visibleColumns; }
    // A view needs this column's profile (a hover card, say): it comes
    // next after the one R works on.
    void needProfile(qint64 column);
    // What the view waits for from R ("Loading the first rows…",
    // "Profiling big$d…"); empty when nothing.
    const QString &waitingFor() const noexcept { return m_waitingFor; }
    // "Loading big…", "Sorting big by x…", "Filtering big…" and
    // "Profiling big$d…": what R does for a request of this view.
    QString pageActivity(const DataQuery &query) const;
    QString profileActivity(qint64 column) const;
    // Ascending, descending, unsorted; another column starts ascending.
    void cycleSort(qint64 column);

    CellState cell(qint64 row, qint64 column) const { return m_cache.cell(row, column); }
    // The row's name when the data has names, else its row number.
    std::optional<QString> rowLabel(qint64 row) const;
    // The profile of a column, only while it belongs to the column shown.
    const ColumnProfile *profile(qint64 column) const;

    // The rows (indexes of the current view, any order) as tab-separated
    // text with a header, fetching pages the grid does not hold fresh.
    void tsv(const QList<qint64> &rows, QObject *context, CopyCompletion completion);
    // An R expression evaluating to the column's values in those rows.
    void rVector(const QList<qint64> &rows, qint64 column, QObject *context, CopyCompletion completion);

signals:
    void changed(const DataGridChange &change);
    void columnsChanged();
    void profilesChanged();
    void totalRowsChanged();
    void filteredRowsChanged();
    void sortColumnChanged();
    void sortDescendingChanged();
    void filterChanged();
    void selectedColumnChanged();
    void errorChanged();
    void inspectorPresentedChanged();
    void loadingChanged();
    void waitingForChanged();
    void hasLoadedChanged();
    void hasRowNamesChanged();

private:
    struct CopyJob;

    void schedule();
    void start(const DataPageRequest &request, std::function<void()> ended = {});
    void finish(qint64 id, const DataPageRequest &request, const Result<DataPage> &result);
    void apply(const DataPage &page, const DataPageRequest &request);
    void cancelRequests();
    void fetchNextProfile();
    void profileAnswered(qint64 generation, qint64 column, const Result<ColumnProfile> &result);
    void updateWaitingFor();
    void scheduleViewUpdate();
    void applyView();
    void setLoading(bool loading);
    void setColumns(const QList<DataColumnInfo> &columns);
    bool setFilteredRows(qint64 rows);
    void notify(DataGridChange::Kind kind) { emit changed(DataGridChange::of(kind)); }

    void copy(std::shared_ptr<CopyJob> job);
    void takeSnapshot(CopyJob &job);
    void fetchNextRun(std::shared_ptr<CopyJob> job);
    void copyAnswered(std::shared_ptr<CopyJob> job, const DataPageRequest &request, const Result<DataPage> &result);
    void finishCopy(CopyJob &job);
    static void complete(CopyJob &job, const DataCopyOutcome &outcome);

    QString m_title;
    QString m_expression;
    DataSource &m_source;

    QList<DataColumnInfo> m_columns;
    QHash<qint64, ColumnProfile> m_profiles;
    qint64 m_totalRows = 0;
    qint64 m_filteredRows = 0;
    std::optional<qint64> m_sortColumn;
    bool m_sortDescending = false;
    QString m_filter;
    std::optional<qint64> m_selectedColumn;
    std::optional<QString> m_error;
    bool m_inspectorPresented = false;
    bool m_loading = false;
    bool m_hasLoaded = false;
    bool m_hasRowNames = false;

    DataPageCache m_cache;
    QString m_appliedFilter;
    // The requests in flight by number; a cancelled one is removed, so its
    // late answer finds nothing.
    QHash<qint64, DataPageRequest> m_inFlight;
    qint64 m_requestCounter = 0;
    IndexRange m_visibleRows;
    DataScrollDirection m_direction = DataScrollDirection::Forward;
    bool m_started = false;
    bool m_viewUpdatePending = false;
    QTimer m_filterTimer;
    QTimer m_profileTimer;
    QElapsedTimer m_sincePageAsked;
    // Profiles belong to a generation: a reload starts a new one, and a
    // column is fetched once a generation (also when it failed).
    qint64 m_profileGeneration = 0;
    QSet<qint64> m_profiled;
    QList<qint64> m_profileWanted;
    std::optional<qint64> m_profileInFlight;
    // Columns whose profile failed or was stopped, by index.
    QSet<qint64> m_profileFailed;
    // A profile failed or was stopped in this generation: the columns in
    // view wait for the next reload, so Stop is not followed by the next
    // column's profile. Columns a view asks for still come.
    bool m_profilesHalted = false;
    // No profile goes to R before this generation's first page answered.
    bool m_firstPageAnswered = false;
    IndexRange m_visibleColumns;
    QString m_waitingFor;
    bool m_sessionEnded = false;
};

} // namespace vesk
