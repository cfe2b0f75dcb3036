#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace vesk {

class DataTableView;

// The data table as assistive technology sees it: a table of the rows and
// columns the grid shows, whose cells answer their text, "NA" or "Loading".
// Cells are made as they are asked for and forgotten when the data changes.
class DataTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit DataTableAccessible(DataTableView *table);
    ~DataTableAccessible() override;

    // Makes this the interface of every DataTableView; once per process.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    DataTableView *table() const;
    // Forgets the cells made so far.
    void forgetCells();

private:
    mutable QHash<qint64, QAccessible::Id> m_cells;
};

} // namespace vesk
