#pragma once

#include "Data/CellState.h"
#include "Data/DataColumnInfo.h"
#include "Data/DataColumnKind.h"
#include "Data/DataGridChange.h"
#include "Data/DataGridModel.h"
#include "Data/DataHeaderItem.h"
#include "Data/IndexRange.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMenu;

namespace vesk {

class DataGridContainerView;
class DataHeaderSections;
class DataHeaderView;
class DataTableView;

// Drives one data grid: its table, header and message label over a
// DataGridModel. It turns each change the model reports into exactly that
// redraw (cells that arrived, a new column list, a new row count), reports
// the rows in view to the model once per turn of the event loop, sizes the
// columns (fitted once per column set, the user's widths kept by position
// and name), sorts on a header click and keeps the selected column. The
// container view owns the controller. Main thread only.
class DataGridController : public QObject {
    Q_OBJECT
public:
    enum class Role { value, rowNumber, rowName };
    // What one cell shows.
    struct Cell {
        CellState state = CellState::loading();
        Role role = Role::value;
        bool rightAligned = false;
        // Varies the placeholder's length from cell to cell.
        qint64 seed = 0;
        // The value as drawn: one line of at most 500 characters.
        QString display;
    };
    static constexpr qreal dataMinimumWidth = 60;
    static constexpr qreal dataMaximumWidth = 4000;
    static constexpr qreal startWidthLimit = 320;
    static constexpr qreal fitLimit = 320;
    static constexpr qreal doubleClickLimit = 800;
    static constexpr qreal rowLabelMinimumWidth = 28;
    static constexpr qreal rowLabelMaximumWidth = 480;
    static constexpr qreal rowLabelStartWidth = 52;
    static constexpr qreal rowNameMinimumWidth = 60;
    static constexpr qreal rowNameMaximumWidth = 240;
    static constexpr qint64 fitSampleRows = 200;
    static constexpr qsizetype displayLimit = 500;
    static constexpr int loadingMessageDelayMs = 300;

    // Makes the container (a new widget under `parent`), which owns this
    // controller, and starts the model loading.
    explicit DataGridController(DataGridModel *model, QWidget *parent = nullptr);

    DataGridModel *model() const { return m_model; }
    // Another model: the user's widths are forgotten and the columns built
    // anew; the same model changes nothing.
    void attach(DataGridModel *model);
    DataGridContainerView *containerView() const { return m_container; }
    DataTableView *tableView() const { return m_table; }
    DataHeaderView *headerView() const { return m_header; }

    // ---- for the table ----
    Cell cell(qint64 row, int column) const;
    // The cell's tooltip; empty for none.
    QString toolTip(qint64 row, int column) const;
    // Every press in the table and before its context menu; −1 where the
    // point has no column or row.
    void tableClicked(int column, qint64 row);
    // Left (−1) and Right (+1): the selected column moves and comes into view.
    void moveSelectedColumn(int delta);
    // Coalesced: the model hears the rows in view once per event-loop turn.
    void requestVisibleRowsUpdate();
    void showCellMenu(int column, qint64 row, const QPoint &globalPosition);
    // The cell menu for a right-click at a table column and row (−1 for
    // none), after tableClicked: "Copy" and "Copy as R vector" over the rows
    // and column captured now. Null when there are no rows to act on.
    QMenu *cellMenu(int column, qint64 row);
    // The clicked row alone when it is not selected, else the selection.
    QList<qint64> contextRows(qint64 clickedRow) const;
    static const QString &naText();
    // What assistive technology reads for a cell: its whole value, "NA" or
    // "Loading".
    static QString accessibleText(const CellState &state);

    // ---- for the header ----
    std::optional<DataHeaderItem> headerItem(int column) const;
    QString headerToolTip(int column) const;
    void showHeaderMenu(int column, const QPoint &globalPosition);
    // The column menu of a table column: sorting, "Copy column name" and
    // "Show column summary". Null for the row labels and past the last
    // column.
    QMenu *headerMenu(int column);

    // ---- copying ----
    // Edit › Copy: the selected rows, if any.
    void copySelectedRows();
    // The rows as tab-separated text, under both text types.
    void copyRows(const QList<qint64> &rows);
    // The column's values in those rows as an R vector, as plain text.
    void copyVector(const QList<qint64> &rows, qint64 column);
    static void writeToClipboard(const QString &text, bool tabular);

    // ---- widths ----
    qreal headerWidth(const DataColumnInfo &column) const;
    qreal contentWidth(qint64 column, const IndexRange &rows, qreal limit) const;
    qreal rowLabelWidth(const IndexRange &rows) const;
    // Fits the columns to the loaded rows of `rows`, once per column set.
    void autosizeColumns(const IndexRange &rows);
    void updateRowColumnWidth();
    // The width a double-click on the column's right divider gives.
    qreal fittingWidth(int column) const;
    bool needsContentSizing() const { return m_needsContentSizing; }
    std::optional<qreal> userWidth(qint64 index, const QString &name) const;

    // The message label's text; empty while it is hidden.
    QString message() const;

private:
    struct WidthKey {
        qint64 index = 0;
        QString name;
        friend bool operator==(const WidthKey &, const WidthKey &) = default;
        friend size_t qHash(const WidthKey &key, size_t seed = 0) { return qHashMulti(seed, key.index, key.name); }
    };

    void connectModel();
    void modelChanged(const DataGridChange &change);
    void rebuildColumns();
    void updateMessage();
    void updateHighlightedColumn();
    std::optional<qint64> validModelIndex(qint64 index) const;
    // Sets a width as the controller's own, not the user's.
    void applyWidth(int column, qreal width);
    void sectionResized(int column, int oldSize, int newSize);
    void sectionHandleDoubleClicked(int column);
    void sectionClicked(int column);
    IndexRange visibleSample() const;
    // A failed copy's sentence goes over the grid for a while; a cancelled
    // copy says nothing.
    void reportCopy(const DataCopyOutcome &outcome, const QString &failure);

    QPointer<DataGridModel> m_model;
    DataGridContainerView *m_container = nullptr;
    DataTableView *m_table = nullptr;
    DataHeaderView *m_header = nullptr;
    DataHeaderSections *m_sections = nullptr;
    QList<DataColumnKind> m_kinds;
    bool m_needsContentSizing = false;
    QHash<WidthKey, qreal> m_userWidths;
    bool m_applyingWidths = false;
    bool m_visibleUpdatePending = false;
    qreal m_rowLabelWidth = rowLabelStartWidth;
    QMetaObject::Connection m_modelConnection;
};

} // namespace vesk
