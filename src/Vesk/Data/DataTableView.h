#pragma once

#include "Data/DataRowSelection.h"
#include "Data/IndexRange.h"

#include <QAbstractScrollArea>
#include <QPointer>

namespace vesk {

class DataGridController;
class DataHeaderView;

// The data grid's table: a scroll area that paints only the rows in view,
// so its memory and the cost of a new row count do not depend on how many
// rows there are. The vertical scroll bar counts rows (its value is the
// first row shown), the horizontal one pixels; the column header sits in
// the top margin and follows the horizontal bar. Cells come from the grid
// controller while painting; clicks, the context menu, Left and Right go
// to it too. The row selection is the table's own. Main thread only.
class DataTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DataTableView(QWidget *parent = nullptr);

    // Not owned.
    void setGrid(DataGridController *grid);
    DataGridController *grid() const;
    DataHeaderView *header() const { return m_header; }

    qint64 rowCount() const { return m_rowCount; }
    // Only the scroll range and the selection follow; column widths stay.
    void setRowCount(qint64 rows);
    // The table column tinted as the selected one, −1 for none.
    int highlightedColumn() const { return m_highlightedColumn; }
    void setHighlightedColumn(int column);

    const DataRowSelection &selection() const { return m_selection; }
    void clearSelection();
    // The first row in view.
    qint64 firstRow() const;
    // The rows at least partly in view; empty while nothing shows.
    IndexRange visibleRows() const;
    // The table columns at least partly in view (0 is the row labels).
    IndexRange visibleColumns() const;
    // In viewport coordinates; −1 where there is no column or row.
    int columnAt(int x) const;
    qint64 rowAt(int y) const;
    QRect cellRect(qint64 row, int column) const;
    void scrollToRow(qint64 row);
    void scrollToColumn(int column);
    // Repaints those rows where they are in view.
    void refreshRows(const IndexRange &rows);
    void refresh();

public slots:
    // Edit › Select All and Ctrl+A.
    void selectAll();
    // Edit › Copy and Ctrl+C: the selected rows as tab-separated text.
    void copy();

signals:
    // Scrolled or resized: other rows may be in view.
    void visibleAreaChanged();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateScrollBars();
    void layoutHeader();
    int fullRowsInView() const;
    void changeSelection(const DataRowSelection &selection);
    void paintCell(QPainter &painter, qint64 row, int column, const QRect &rect, bool emphasized);

    QPointer<DataGridController> m_grid;
    DataHeaderView *m_header = nullptr;
    qint64 m_rowCount = 0;
    int m_highlightedColumn = -1;
    DataRowSelection m_selection;
    bool m_dragging = false;
};

} // namespace vesk
