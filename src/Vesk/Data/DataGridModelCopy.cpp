// Copying grid values: rows as tab-separated text, one column as an R
// vector. Rows may lie in pages the grid does not hold, so the copy fetches
// them, one run at a time, into a scratch cache of its own; the grid's
// cache and its requests are left alone.
#include "Data/DataGridModel.h"

#include "Data/DataFormat.h"

#include <algorithm>

namespace vesk {

struct DataGridModel::CopyJob {
    // The rows, ascending, without repeats.
    QList<qint64> rows;
    // The model's columns when the copy was planned.
    QList<DataColumnInfo> columns;
    // The one column of a vector; text takes every column.
    std::optional<qint64> vectorColumn;
    // A number column is copied with every digit, which the grid's pages
    // (R's significant digits) do not hold: every page is fetched.
    bool exact = false;

    DataPageCache snapshot;
    DataPageCache scratch;
    QList<IndexRange> runs;
    qsizetype nextRun = 0;
    // R's data changed under the copy once already.
    bool restarted = false;

    QPointer<QObject> context;
    bool hasContext = false;
    CopyCompletion completion;
};

void DataGridModel::tsv(const QList<qint64> &rows, QObject *context, CopyCompletion completion)
{
    auto job = std::make_shared<CopyJob>();
    job->rows = rows;
    job->columns = m_columns;
    job->context = context;
    job->hasContext = context != nullptr;
    job->completion = std::move(completion);
    copy(std::move(job));
}

void DataGridModel::rVector(const QList<qint64> &rows, qint64 column, QObject *context, CopyCompletion completion)
{
    auto job = std::make_shared<CopyJob>();
    job->rows = rows;
    job->context = context;
    job->hasContext = context != nullptr;
    job->completion = std::move(completion);
    if (column < 0 || column >= m_columns.size()) {
        complete(*job, DataCopyOutcome::copied(QStringLiteral("c()")));
        return;
    }
    job->columns = m_columns;
    job->vectorColumn = column;
    copy(std::move(job));
}

void DataGridModel::complete(CopyJob &job, const DataCopyOutcome &outcome)
{
    CopyCompletion completion = std::move(job.completion);
    job.completion = {};
    if (completion && (!job.hasContext || job.context))
        completion(outcome);
}

void DataGridModel::copy(std::shared_ptr<CopyJob> job)
{
    std::sort(job->rows.begin(), job->rows.end());
    job->rows.erase(std::unique(job->rows.begin(), job->rows.end()), job->rows.end());
    job->rows.removeIf([](qint64 row) { return row < 0; });
    takeSnapshot(*job);
    fetchNextRun(std::move(job));
}

// Plans the copy on the grid's cache as it is now: pages it holds fresh are
// read from it, the others are fetched in runs of adjoining pages.
void DataGridModel::takeSnapshot(CopyJob &job)
{
    job.exact = false;
    for (qint64 column = job.vectorColumn.value_or(0);
         column < (job.vectorColumn ? *job.vectorColumn + 1 : job.columns.size()); ++column) {
        if (job.columns.at(column).kind().kind() == DataColumnKind::Kind::Numeric)
            job.exact = true;
    }
    job.snapshot = m_cache;
    job.scratch = DataPageCache(m_cache.pageSize(), DataPageCache::unlimited, m_cache.view());
    job.runs.clear();
    job.nextRun = 0;
    std::optional<qint64> previous;
    for (qint64 row : std::as_const(job.rows)) {
        const qint64 page = job.snapshot.page(row);
        if (page == previous)
            continue;
        previous = page;
        if (!job.exact && job.snapshot.isFresh(page))
            continue;
        if (!job.runs.isEmpty() && job.runs.back().upper == page && page - job.runs.back().lower < copyRunPages)
            job.runs.back().upper = page + 1;
        else
            job.runs.append(IndexRange{page, page + 1});
    }
}

void DataGridModel::fetchNextRun(std::shared_ptr<CopyJob> job)
{
    if (job->nextRun == job->runs.size()) {
        finishCopy(*job);
        return;
    }
    DataPageRequest request = job->scratch.request(job->runs.at(job->nextRun));
    request.query.exact = job->exact;
    m_source.fetchPage(m_expression, request.query, QStringLiteral("Copying from ") + m_title + QStringLiteral("\u2026"),
                       this, [this, job, request](const Result<DataPage> &result) {
                           copyAnswered(job, request, result);
                       });
}

void DataGridModel::copyAnswered(std::shared_ptr<CopyJob> job, const DataPageRequest &request,
                                 const Result<DataPage> &result)
{
    // The user sorted or filtered: the rows asked for are gone.
    if (m_cache.view() != job->snapshot.view()) {
        complete(*job, DataCopyOutcome::cancelled());
        return;
    }
    // R's state changed (a new generation), or R's columns are no longer
    // those being copied: start over once on the data as it is now.
    const bool changed = m_cache.generation() != job->snapshot.generation()
                         || (result && result->columns() != job->columns);
    if (changed) {
        if (job->restarted) {
            complete(*job, DataCopyOutcome::dataChanged());
            return;
        }
        job->restarted = true;
        if (job->vectorColumn) {
            // The same column by name in the columns shown now.
            job->vectorColumn = DataColumnInfo::remap(job->vectorColumn, job->columns, m_columns);
            if (!job->vectorColumn) {
                complete(*job, DataCopyOutcome::dataChanged());
                return;
            }
        }
        job->columns = m_columns;
        takeSnapshot(*job);
        fetchNextRun(std::move(job));
        return;
    }
    if (!result) {
        complete(*job, DataCopyOutcome::failed(result.error().message));
        return;
    }
    job->scratch.receive(*result, request);
    ++job->nextRun;
    fetchNextRun(std::move(job));
}

void DataGridModel::finishCopy(CopyJob &job)
{
    QList<std::optional<QString>> labels;
    QList<QList<std::optional<QString>>> values;
    labels.reserve(job.rows.size());
    values.reserve(job.rows.size());
    for (qint64 row : std::as_const(job.rows)) {
        const DataPageCache &cache =
            !job.exact && job.snapshot.isFresh(job.snapshot.page(row)) ? job.snapshot : job.scratch;
        std::optional<QString> label = cache.rowName(row);
        if (!label) {
            if (const std::optional<qint64> number = cache.rowNumber(row))
                label = QString::number(*number);
        }
        labels.append(label);
        QList<std::optional<QString>> cells;
        const qint64 first = job.vectorColumn.value_or(0);
        const qint64 end = job.vectorColumn ? first + 1 : job.columns.size();
        cells.reserve(end - first);
        for (qint64 column = first; column < end; ++column) {
            const CellState state = cache.cell(row, column);
            switch (state.kind()) {
            case CellState::Kind::Value: cells.append(state.text()); break;
            case CellState::Kind::NA: cells.append(std::nullopt); break;
            // A cell no page could supply.
            case CellState::Kind::Loading: cells.append(QString()); break;
            }
        }
        values.append(std::move(cells));
    }

    if (job.vectorColumn) {
        QList<std::optional<QString>> column;
        column.reserve(values.size());
        for (const auto &row : std::as_const(values))
            column.append(row.isEmpty() ? std::optional<QString>() : row.front());
        complete(job, DataCopyOutcome::copied(DataFormat::rVector(column, job.columns.at(*job.vectorColumn).kind())));
        return;
    }
    QStringList header;
    if (m_hasRowNames)
        header.append(QString());
    for (const DataColumnInfo &column : std::as_const(job.columns))
        header.append(column.name);
    if (m_hasRowNames) {
        for (qsizetype i = 0; i < values.size(); ++i)
            values[i].prepend(labels.at(i));
    }
    complete(job, DataCopyOutcome::copied(DataFormat::tsv(header, values)));
}

} // namespace vesk
