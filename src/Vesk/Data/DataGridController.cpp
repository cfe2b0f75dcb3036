/*
 * Joins a model to the table and header that show it. Changes flow from the model through
 * modelChanged, which picks the parts to refresh, and the table and header fetch their contents
 * back through cell and headerItem. Clicks and scrolling go the other way, into the model's
 * setters. Table column 0 holds the row labels, so model column i is table column i + 1
 * throughout. m_kinds is a copy of the column kinds made by rebuildColumns, and validModelIndex
 * checks an index against both that copy and the model's current list.
 */
#include "Data/DataGridController.h"

#include "Data/DataCellPainting.h"
#include "Data/DataFormat.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridModel.h"
#include "Data/DataGridStyle.h"
#include "Data/DataHeaderSections.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"

#include <QFontMetricsF>
#include <QTimer>

namespace vesk {

DataGridController::DataGridController(DataGridModel *model, QWidget *parent)
{
    m_container = new DataGridContainerView(parent);
    // The container becomes the parent, so deleting the container deletes the controller too.
    setParent(m_container);
    m_table = m_container->tableView();
    m_header = m_table->header();
    m_sections = new DataHeaderSections(this);
    m_header->setModel(m_sections);
    m_header->resizeSection(0, int(rowLabelStartWidth));
    m_header->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->setGrid(this);

    connect(m_header, &QHeaderView::sectionResized, this, &DataGridController::sectionResized);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &DataGridController::sectionHandleDoubleClicked);
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGridController::sectionClicked);
    connect(m_table, &DataTableView::visibleAreaChanged, this, &DataGridController::requestVisibleRowsUpdate);

    // The model is set only after the views are wired up; until then cell answers with a loading
    // cell. Its change signal is connected before loadIfNeeded, so that no change the load reports
    // is missed.
    m_model = model;
    connectModel();
    rebuildColumns();
    updateMessage();
    if (m_model)
        m_model->loadIfNeeded();
}

void DataGridController::connectModel()
{
    // Without this the former model would go on driving the grid after attach.
    disconnect(m_modelConnection);
    if (m_model)
        m_modelConnection = connect(m_model, &DataGridModel::changed, this, &DataGridController::modelChanged);
}

void DataGridController::attach(DataGridModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    connectModel();
    // Must come before rebuildColumns, which looks up stored widths and would otherwise give the
    // new model's columns the widths of the old one.
    m_userWidths.clear();
    rebuildColumns();
    updateMessage();
    if (m_model)
        m_model->loadIfNeeded();
    requestVisibleRowsUpdate();
}

const QString &DataGridController::naText()
{
    static const QString text = QStringLiteral("NA");
    return text;
}

QString DataGridController::accessibleText(const CellState &state)
{
    switch (state.kind()) {
    case CellState::Kind::NA: return naText();
    case CellState::Kind::Loading: return QStringLiteral("Loading");
    case CellState::Kind::Value: break;
    }
    return state.text();
}

// Turns away the -1 that comes from table column 0, and indexes past the end. The two lists can
// differ in length between a change of the model's columns and the next rebuildColumns, so the
// index has to fit both.
std::optional<qint64> DataGridController::validModelIndex(qint64 index) const
{
    if (!m_model || index < 0 || index >= m_kinds.size() || index >= m_model->columns().size())
        return std::nullopt;
    return index;
}

// MARK: Model changes

void DataGridController::modelChanged(const DataGridChange &change)
{
    if (!m_model)
        return;
    using Kind = DataGridChange::Kind;
    switch (change.kind) {
    case Kind::Rows:
        // Columns are fitted before the arrived rows are redrawn, so the redraw already uses the
        // final widths.
        autosizeColumns(change.rows);
        if (m_model->hasRowNames())
            updateRowColumnWidth();
        m_table->refreshRows(change.rows);
        break;
    case Kind::Columns:
        rebuildColumns();
        updateMessage();
        break;
    case Kind::RowCount:
        updateRowColumnWidth();
        m_table->setRowCount(m_model->filteredRows());
        m_table->refresh();
        updateMessage();
        requestVisibleRowsUpdate();
        break;
    case Kind::Header:
        m_header->viewport()->update();
        break;
    case Kind::Selection:
        updateHighlightedColumn();
        break;
    case Kind::ViewReset:
        // The selection is held as row positions, and after another sort or filter those positions
        // stand for other rows.
        m_table->clearSelection();
        m_table->setRowCount(m_model->filteredRows());
        if (m_table->rowCount() > 0)
            m_table->scrollToRow(0);
        m_table->refresh();
        m_header->viewport()->update();
        break;
    case Kind::Status:
        updateMessage();
        break;
    }
}

void DataGridController::rebuildColumns()
{
    const QList<DataColumnInfo> columns = m_model ? m_model->columns() : QList<DataColumnInfo>();
    m_kinds.clear();
    for (const DataColumnInfo &column : columns)
        m_kinds.append(DataColumnKind::fromRType(column.type));

    // Each resizeSection below can emit sectionResized, which this controller listens to. The flag
    // marks these widths as the grid's own, so they are not taken for the user's.
    m_applyingWidths = true;
    // A new section count resets every section's size; all are set again.
    m_sections->setCount(int(columns.size()) + 1);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->resizeSection(0, int(std::ceil(m_rowLabelWidth)));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const std::optional<qreal> stored = userWidth(i, columns[i].name);
        // The 320 limit holds only for a first width taken from the header: a header needing 410
        // starts at 320, while a stored width of 900 stays 900. Either is then kept within 60 to
        // 4000, so a header needing 45 gets 60.
        const qreal width = stored ? *stored : qMin(headerWidth(columns[i]), startWidthLimit);
        m_header->resizeSection(int(i) + 1, int(std::ceil(qBound(dataMinimumWidth, width, dataMaximumWidth))));
    }
    m_applyingWidths = false;

    // A new column list has to be fitted again. That happens below if the model has loaded,
    // otherwise when rows arrive or in the next queued visible-rows update.
    m_needsContentSizing = true;
    updateRowColumnWidth();
    // Needs the new m_kinds, since the selected index is checked against it.
    updateHighlightedColumn();
    m_table->setRowCount(m_model ? m_model->filteredRows() : 0);
    m_table->refresh();
    m_header->viewport()->update();
    if (m_model && m_model->hasLoaded())
        autosizeColumns(m_table->visibleRows());
}

void DataGridController::updateMessage()
{
    if (!m_model) {
        m_container->setMessage(QString());
        return;
    }
    // The order of the tests matters: rows to show hide even an error, and an error goes before
    // the loading states. With no filtered rows, a total of 500 gives "No matching rows" and a
    // total of 0 gives "No rows".
    if (m_model->filteredRows() != 0) {
        m_container->setMessage(QString());
    } else if (m_model->error()) {
        m_container->setMessage(*m_model->error());
    } else if (!m_model->hasLoaded()) {
        m_container->setMessage(m_model->isLoading() ? QString() : m_model->waitingFor());
        if (m_model->isLoading()) {
            const QPointer<DataGridModel> model(m_model);
            // The text waits 300 ms, so a quick load never flashes it. By then the model may be
            // gone, replaced, loaded or failed, so everything is tested again. With `this` as the
            // context, the timer does nothing once the controller is deleted.
            QTimer::singleShot(loadingMessageDelayMs, this, [this, model] {
                if (model && model == m_model && !model->hasLoaded() && model->isLoading() && !model->error())
                    m_container->setMessage(QStringLiteral("Loading\u2026"));
            });
        }
    } else if (m_model->totalRows() < 1) {
        m_container->setMessage(QStringLiteral("No rows"));
    } else {
        m_container->setMessage(QStringLiteral("No matching rows"));
    }
}

QString DataGridController::message() const
{
    return m_container->message();
}

// However many requests come before the queued call runs, they lead to one update. It reads the
// visible area when it runs, not when it was requested.
void DataGridController::requestVisibleRowsUpdate()
{
    if (m_visibleUpdatePending)
        return;
    m_visibleUpdatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a request made during the update queues another one instead of
            // being lost.
            m_visibleUpdatePending = false;
            if (m_model) {
                const IndexRange rows = m_table->visibleRows();
                // A grid made over rows loaded before it (a tab opened
                // behind another, shown later) fits its columns once it has
                // rows in view: no page arrives to fit them.
                if (m_needsContentSizing && m_model->hasLoaded())
                    autosizeColumns(rows);
                m_model->setVisibleRows(rows);
                // Both bounds move down by one and stop at zero: 3 and 8 become 2 and 7, while 0
                // and 5 become 0 and 4.
                const IndexRange columns = m_table->visibleColumns();
                // Table column 0 holds the row labels.
                m_model->setVisibleColumns(IndexRange{qMax(qint64(0), columns.lower - 1), qMax(qint64(0), columns.upper - 1)});
            }
        },
        Qt::QueuedConnection);
}

// MARK: Cells

DataGridController::Cell DataGridController::cell(qint64 row, int column) const
{
    // Starts out as a loading cell, which is also the answer without a model or for a column past
    // the end.
    Cell cell;
    if (!m_model)
        return cell;
    if (column == 0) {
        const std::optional<QString> label = m_model->rowLabel(row);
        cell.state = label ? CellState::value(*label) : CellState::loading();
        cell.role = m_model->hasRowNames() ? Role::rowName : Role::rowNumber;
        cell.rightAligned = !m_model->hasRowNames();
        cell.seed = row;
    } else {
        const qint64 index = column - 1;
        if (index < 0 || index >= m_kinds.size())
            return cell;
        cell.state = m_model->cell(row, index);
        cell.rightAligned = m_kinds[index].isNumeric();
        // Row 2, index 3 gives 65 and its right neighbour 66, so adjacent cells get different
        // seeds.
        cell.seed = row * 31 + index;
    }
    // Only values get a display text. The state keeps the whole value, which the tooltip needs
    // when the drawn text was shortened.
    if (cell.state.kind() == CellState::Kind::Value)
        cell.display = DataFormat::singleLine(cell.state.text(), displayLimit);
    return cell;
}

QString DataGridController::toolTip(qint64 row, int column) const
{
    const Cell shown = cell(row, column);
    // The same font sets the text rectangle and measures the value, so the two widths can be
    // compared.
    const QFont &font = shown.role != Role::value ? DataGridStyle::rowLabelFont() : DataGridStyle::valueFont();
    const QRect rect = m_table->cellRect(row, column);
    const qreal available = DataCellPainting::textRect(rect, font).width();
    return DataCellPainting::tooltip(shown.state, shown.display, available, [&font](const QString &text) {
        return QFontMetricsF(font).horizontalAdvance(text);
    });
}

// MARK: Selection and sorting

void DataGridController::tableClicked(int column, qint64)
{
    // A press on a row label or beyond the last column leaves the selected column as it was.
    if (const std::optional<qint64> index = validModelIndex(qint64(column) - 1))
        m_model->setSelectedColumn(*index);
}

void DataGridController::updateHighlightedColumn()
{
    const std::optional<qint64> selected = m_model ? m_model->selectedColumn() : std::nullopt;
    const bool valid = selected && validModelIndex(*selected);
    // -1 stands for no highlighted column. It is set before the header repaints, because
    // headerItem reads it back from the table.
    m_table->setHighlightedColumn(valid ? int(*selected) + 1 : -1);
    m_header->viewport()->update();
}

void DataGridController::moveSelectedColumn(int delta)
{
    if (!m_model)
        return;
    const qint64 count = qMin(qint64(m_kinds.size()), qint64(m_model->columns().size()));
    if (count == 0)
        return;
    const std::optional<qint64> selected = m_model->selectedColumn();
    // With no valid selection the start lies just outside the columns. Among five columns, Right
    // goes from -1 to 0 and Left from 5 to 4. At either end qBound keeps the column where it is.
    const qint64 start = selected && validModelIndex(*selected) ? *selected : (delta < 1 ? count : -1);
    const qint64 target = qBound(qint64(0), start + delta, count - 1);
    m_model->setSelectedColumn(target);
    m_table->scrollToColumn(int(target) + 1);
}

std::optional<DataHeaderItem> DataGridController::headerItem(int column) const
{
    const std::optional<qint64> index = validModelIndex(qint64(column) - 1);
    if (!index)
        return std::nullopt;
    DataHeaderItem item;
    item.name = m_model->columns()[*index].name;
    item.kind = m_kinds[*index];
    item.profile = m_model->profile(*index);
    // sortColumn is empty when nothing is sorted, and an empty optional equals no index, so the
    // item then gets no sort mark.
    if (m_model->sortColumn() == *index)
        item.sort = m_model->sortDescending() ? DataHeaderItem::Sort::descending : DataHeaderItem::Sort::ascending;
    item.isSelected = column == m_table->highlightedColumn();
    return item;
}

QString DataGridController::headerToolTip(int column) const
{
    const std::optional<DataHeaderItem> item = headerItem(column);
    if (!item)
        return QString();
    return item->name + QStringLiteral(" \u00B7 ") + item->kind.displayName();
}

void DataGridController::sectionClicked(int column)
{
    // The row label section gives index -1 and is therefore never sorted.
    if (const std::optional<qint64> index = validModelIndex(qint64(column) - 1))
        m_model->cycleSort(*index);
}

} // namespace vesk
