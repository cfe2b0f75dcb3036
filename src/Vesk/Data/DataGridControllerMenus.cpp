// The grid's column and cell menus and its copying to the clipboard.
#include "Data/DataGridController.h"

#include "Data/DataGridContainerView.h"
#include "Data/DataGridModel.h"
#include "Data/DataTableView.h"
#include "Keys/KeyBindings.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace vesk {

namespace {

const QString tsvType = QStringLiteral("text/tab-separated-values");

} // namespace

// Built afresh for each request, so check marks and enabled items reflect the sort at that moment.
// The actions run later, when the model may be gone or have fewer columns, so they hold a guarded
// pointer and test the index again. The caller decides when the menu is deleted; failing that, it
// lives as long as the table.
QMenu *DataGridController::headerMenu(int column)
{
    const std::optional<qint64> index = validModelIndex(qint64(column) - 1);
    if (!index)
        return nullptr;
    const qint64 i = *index;
    const QPointer<DataGridModel> model(m_model);
    const bool sortedHere = m_model->sortColumn() == i;
    auto *menu = new QMenu(m_table);

    QAction *ascending = menu->addAction(QStringLiteral("Sort ascending"));
    // Checkable only when checked: Fusion draws an empty box otherwise.
    ascending->setCheckable(sortedHere && !m_model->sortDescending());
    ascending->setChecked(ascending->isCheckable());
    connect(ascending, &QAction::triggered, this, [model, i] {
        if (model && i < model->columns().size()) {
            model->setSortColumn(i);
            // Sets the direction explicitly, so the result does not depend on how the previous
            // column was sorted.
            model->setSortDescending(false);
        }
    });
    QAction *descending = menu->addAction(QStringLiteral("Sort descending"));
    descending->setCheckable(sortedHere && m_model->sortDescending());
    descending->setChecked(descending->isCheckable());
    connect(descending, &QAction::triggered, this, [model, i] {
        if (model && i < model->columns().size()) {
            model->setSortColumn(i);
            model->setSortDescending(true);
        }
    });
    QAction *clear = menu->addAction(QStringLiteral("Clear sort"));
    // Enabled when any column is sorted, not just the one clicked.
    clear->setEnabled(m_model->sortColumn().has_value());
    connect(clear, &QAction::triggered, this, [model] {
        if (model) {
            model->setSortColumn(std::nullopt);
            // Resets the direction too, so a cleared sort leaves no descending flag behind.
            model->setSortDescending(false);
        }
    });
    menu->addSeparator();
    // Copied now, so the action needs neither the model nor the column when it runs.
    const QString name = m_model->columns()[i].name;
    connect(menu->addAction(QStringLiteral("Copy column name")), &QAction::triggered, this,
            [name] { writeToClipboard(name, false); });
    connect(menu->addAction(QStringLiteral("Show column summary")), &QAction::triggered, this, [model, i] {
        if (model && i < model->columns().size()) {
            model->setSelectedColumn(i);
            model->setInspectorPresented(true);
        }
    });
    return menu;
}

void DataGridController::showHeaderMenu(int column, const QPoint &globalPosition)
{
    if (QMenu *menu = headerMenu(column)) {
        // popup returns at once, so the menu has to outlive this call. Deleting it on close keeps
        // used menus from piling up under the table.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPosition);
    }
}

// With rows 2, 3 and 4 selected, a click on 3 gives all three and a click on 7 gives only 7. A
// click outside the rows (-1) falls back to the selection, which may be empty.
QList<qint64> DataGridController::contextRows(qint64 clickedRow) const
{
    if (clickedRow >= 0 && clickedRow < m_table->rowCount() && !m_table->selection().contains(clickedRow))
        return {clickedRow};
    return m_table->selection().rows();
}

QMenu *DataGridController::cellMenu(int column, qint64 row)
{
    if (!m_model)
        return nullptr;
    const QList<qint64> rows = contextRows(row);
    if (rows.isEmpty())
        return nullptr;
    // The clicked column comes first. A click on the row labels or beside the columns uses the
    // selected column instead, and if that is not valid either, the vector item stays disabled.
    std::optional<qint64> vectorColumn = validModelIndex(qint64(column) - 1);
    if (!vectorColumn && m_model->selectedColumn())
        vectorColumn = validModelIndex(*m_model->selectedColumn());

    auto *menu = new QMenu(m_table);
    QAction *copy = menu->addAction(QStringLiteral("Copy"));
    // The key shows beside the item; it is the window's Copy that fires.
    copy->setShortcuts(KeyBindings::sequences(KeyCommand::copy));
    // Ties the key to the menu itself, so it does not compete with the window's own Copy.
    copy->setShortcutContext(Qt::WidgetShortcut);
    // The rows are captured by value, so a selection that changes while the menu is open does not
    // change what is copied.
    connect(copy, &QAction::triggered, this, [this, rows] { copyRows(rows); });
    QAction *vector = menu->addAction(QStringLiteral("Copy as R vector"));
    vector->setEnabled(vectorColumn.has_value());
    if (vectorColumn) {
        const qint64 index = *vectorColumn;
        connect(vector, &QAction::triggered, this, [this, rows, index] { copyVector(rows, index); });
    }
    return menu;
}

void DataGridController::showCellMenu(int column, qint64 row, const QPoint &globalPosition)
{
    if (QMenu *menu = cellMenu(column, row)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPosition);
    }
}

void DataGridController::copySelectedRows()
{
    if (!m_table->selection().isEmpty())
        copyRows(m_table->selection().rows());
}

void DataGridController::copyRows(const QList<qint64> &rows)
{
    if (!m_model || rows.isEmpty())
        return;
    // The copy belongs to the model: it ends even when the grid goes.
    const QPointer<DataGridController> grid(this);
    // The result comes through a callback, and the grid may be gone by then. The text still
    // reaches the clipboard, because writeToClipboard is static; only the note for a copy that did
    // not succeed needs a living grid.
    m_model->tsv(rows, m_model, [grid](const DataCopyOutcome &outcome) {
        if (outcome.kind() == DataCopyOutcome::Kind::Copied)
            writeToClipboard(outcome.text(), true);
        else if (grid)
            grid->reportCopy(outcome, QStringLiteral("Couldn\u2019t copy the rows: "));
    });
}

// `column` is a model index, without the offset for the row labels. The result is written as plain
// text only, since an R vector is not a table.
void DataGridController::copyVector(const QList<qint64> &rows, qint64 column)
{
    if (!m_model || rows.isEmpty())
        return;
    const QPointer<DataGridController> grid(this);
    m_model->rVector(rows, column, m_model, [grid](const DataCopyOutcome &outcome) {
        if (outcome.kind() == DataCopyOutcome::Kind::Copied)
            writeToClipboard(outcome.text(), false);
        else if (grid)
            grid->reportCopy(outcome, QStringLiteral("Couldn\u2019t copy the values: "));
    });
}

// A changed-data outcome already carries a full sentence and is shown as it is, while a failure's
// message follows the caller's opening words. copyRows and copyVector handle a successful copy
// themselves, so nothing is shown for one here.
void DataGridController::reportCopy(const DataCopyOutcome &outcome, const QString &failure)
{
    switch (outcome.kind()) {
    case DataCopyOutcome::Kind::Copied:
    case DataCopyOutcome::Kind::Cancelled: return;
    case DataCopyOutcome::Kind::DataChanged: m_container->showNote(outcome.text()); return;
    case DataCopyOutcome::Kind::Failed: m_container->showNote(failure + outcome.text()); return;
    }
}

void DataGridController::writeToClipboard(const QString &text, bool tabular)
{
    auto *data = new QMimeData();
    data->setText(text);
    // Offers the same text a second time as UTF-8 under the tab-separated type, for programs that
    // look for a table; others take the plain text.
    if (tabular)
        data->setData(tsvType, text.toUtf8());
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace vesk
