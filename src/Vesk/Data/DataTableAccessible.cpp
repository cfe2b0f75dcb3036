/*
 * Presents the data table to screen readers and similar tools through Qt's accessibility
 * interfaces. A factory, registered once, wraps a DataTableView when Qt asks for its interface;
 * the wrapper then answers row, column and selection questions from the live view. Cell objects
 * are made by cellAt on first request and hold just a back pointer and a position, so their text,
 * rectangle and selection state are read afresh on each call. Qt's registry holds the cells by id,
 * and m_cells keeps those ids so that a model change or the wrapper's destruction can remove them.
 */
#include "Data/DataTableAccessible.h"

#include "Data/DataGridController.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"

namespace vesk {

namespace {

// One cell: its text as the grid shows it, in full.
class DataCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    DataCellAccessible(DataTableAccessible *table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cell base lies at its own offset inside the object, so the cast must name it: a
        // plain `this` as void * would point at the wrong base.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }
    bool isValid() const override { return m_table->isValid(); }
    // With no QObject behind it, a cell has to be registered by hand, as cellAt does.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_table; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        // The view is null once the widget is being destroyed, while a client may still hold this
        // cell.
        DataTableView *view = m_table->table();
        if (!view || !view->grid() || (kind != QAccessible::Name && kind != QAccessible::Value))
            return QString();
        return DataGridController::accessibleText(view->grid()->cell(m_row, m_column).state);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        DataTableView *view = m_table->table();
        if (!view)
            return QRect();
        // cellRect answers in viewport coordinates, and accessibility wants screen ones. A cell
        // scrolled out of view has an invalid rectangle and reports an empty one.
        const QRect cell = view->cellRect(m_row, m_column);
        return cell.isValid() ? QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        // Selection goes by row, so the cells of a selected row are selected together.
        state.selected = isSelected();
        return state;
    }

    bool isSelected() const override { return m_table->isRowSelected(m_row); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_table; }

private:
    DataTableAccessible *m_table;
    int m_row;
    int m_column;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // The name is the one moc records, namespace included. A null result lets Qt go on to its
    // other factories.
    if (className == QLatin1String("vesk::DataTableView") && object && object->isWidgetType())
        return new DataTableAccessible(static_cast<DataTableView *>(object));
    return nullptr;
}

} // namespace

DataTableAccessible::DataTableAccessible(DataTableView *table) : QAccessibleWidget(table, QAccessible::Table) {}

DataTableAccessible::~DataTableAccessible()
{
    // The cells point back at this object and must not outlive it.
    forgetCells();
}

void DataTableAccessible::install()
{
    // The static's initializer runs once, however many views call this; the comma expression gives
    // it a value to hold.
    static const bool installed = (QAccessible::installFactory(&factory), true);
    Q_UNUSED(installed);
}

DataTableView *DataTableAccessible::table() const
{
    // Null when the widget is gone or no longer a DataTableView, as during its destruction; hence
    // the checks in the callers.
    return qobject_cast<DataTableView *>(object());
}

void DataTableAccessible::forgetCells()
{
    // This deletes the cell objects as well as their ids, so pointers handed out earlier are
    // invalid afterwards. The ids must then leave the hash too, or cellAt would look up dead ones.
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

void *DataTableAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int DataTableAccessible::rowCount() const
{
    DataTableView *view = table();
    // The view caps its row count at INT_MAX, so the cast loses nothing.
    return view ? int(view->rowCount()) : 0;
}

int DataTableAccessible::columnCount() const
{
    DataTableView *view = table();
    // Section 0, the row labels, counts as a column here.
    return view ? view->header()->count() : 0;
}

int DataTableAccessible::childCount() const
{
    // Only the rows in view are children: a frame may hold 2^31 − 1 rows.
    DataTableView *view = table();
    return view ? int(view->visibleRows().size()) * columnCount() : 0;
}

QAccessibleInterface *DataTableAccessible::child(int index) const
{
    DataTableView *view = table();
    const int columns = columnCount();
    if (!view || columns == 0 || index < 0 || index >= childCount())
        return nullptr;
    // Children run row by row from the first row in view, so an index means another cell after
    // scrolling. With row 40 first and 5 columns, index 12 is row 40 + 12 / 5 = 42, column 2.
    return cellAt(int(view->visibleRows().lower) + index / columns, index % columns);
}

int DataTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    DataTableView *view = table();
    const auto *cell = child ? const_cast<QAccessibleInterface *>(child)->tableCellInterface() : nullptr;
    if (!view || !cell)
        return -1;
    // The reverse of child(): with row 40 first and 5 columns, row 42, column 2 gives 2 * 5 + 2 =
    // 12. A cell made earlier and since scrolled away is no child and gives −1.
    const qint64 row = cell->rowIndex() - view->visibleRows().lower;
    if (row < 0 || row >= view->visibleRows().size())
        return -1;
    return int(row) * columnCount() + cell->columnIndex();
}

QAccessibleInterface *DataTableAccessible::childAt(int x, int y) const
{
    DataTableView *view = table();
    if (!view)
        return nullptr;
    // A point over the column header gets a negative y here, for which rowAt answers −1.
    const QPoint local = view->viewport()->mapFromGlobal(QPoint(x, y));
    const int column = view->columnAt(local.x());
    const qint64 row = view->rowAt(local.y());
    return column >= 0 && row >= 0 ? cellAt(int(row), column) : nullptr;
}

QAccessibleInterface *DataTableAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return nullptr;
    // Row and column packed in one number: row 3, column 7 is 300007. Widening the row first keeps
    // large rows from overflowing int.
    const qint64 key = qint64(row) * 100000 + column;
    // Asking again for a cell returns the same object, until forgetCells.
    if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
        return QAccessible::accessibleInterface(*found);
    // The cell needs a non-const parent, though the interface makes this method const.
    auto *cell = new DataCellAccessible(const_cast<DataTableAccessible *>(this), row, column);
    m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int DataTableAccessible::selectedRowCount() const
{
    DataTableView *view = table();
    return view ? int(qMin(view->selection().count(), qint64(INT_MAX))) : 0;
}

// Gives an empty list above 10000 selected rows, while selectedRowCount still reports the number.
QList<int> DataTableAccessible::selectedRows() const
{
    QList<int> rows;
    DataTableView *view = table();
    if (!view)
        return rows;
    // Listed only for selections a reader can take in.
    if (view->selection().count() > 10000)
        return rows;
    for (const qint64 row : view->selection().rows())
        rows.append(int(row));
    return rows;
}

bool DataTableAccessible::isRowSelected(int row) const
{
    DataTableView *view = table();
    return view && view->selection().contains(row);
}

int DataTableAccessible::selectedCellCount() const
{
    // Multiplied in 64 bits and then capped: 2^31 − 1 rows of 50 columns would overflow int.
    return int(qMin(qint64(selectedRowCount()) * columnCount(), qint64(INT_MAX)));
}

QList<QAccessibleInterface *> DataTableAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows()) {
        // Each cell listed is also created and registered, hence the cap. With 8 columns and 2000
        // selected rows the list stops after 1250 rows, at 10000 cells.
        for (int column = 0; column < columnCount() && cells.size() < 10000; ++column)
            cells.append(cellAt(row, column));
    }
    return cells;
}

QString DataTableAccessible::columnDescription(int column) const
{
    DataTableView *view = table();
    if (!view || !view->grid())
        return QString();
    const std::optional<DataHeaderItem> item = view->grid()->headerItem(column);
    return item ? item->name : QString();
}

QString DataTableAccessible::rowDescription(int row) const
{
    DataTableView *view = table();
    if (!view || !view->grid())
        return QString();
    // Column 0 holds the row labels, so its text describes the row.
    return view->grid()->cell(row, 0).display;
}

void DataTableAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Whatever the event reports, the whole cache goes; cellAt makes cells again when they are
    // next asked for.
    forgetCells();
}

} // namespace vesk
