/*
 * Paints the grid and turns mouse and keyboard input into scrolling, row selection and calls on
 * the grid controller. Rows have no objects of their own: the row at a height follows from the
 * vertical bar's value and the fixed row height, and painting asks the controller for each cell it
 * draws. Column positions come from the header, whose offset has to match the horizontal bar.
 * Selection edits are made on a copy of m_selection and go through changeSelection, which stores,
 * repaints and signals. A change of row count, viewport size or section width must be followed by
 * updateScrollBars.
 */
#include "Data/DataTableView.h"

#include "Data/DataCellPainting.h"
#include "Data/DataGridController.h"
#include "Data/DataGridStyle.h"
#include "Data/DataHeaderCornerView.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableAccessible.h"
#include "Support/SystemColors.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <climits>
#include <cmath>

namespace vesk {

namespace {

constexpr int rowHeight = DataGridStyle::rowHeight;

} // namespace

DataTableView::DataTableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Needed before Qt first asks for this widget's accessible interface; repeated calls do
    // nothing.
    DataTableAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps a strip free above the viewport, where layoutHeader puts the header.
    setViewportMargins(0, DataGridStyle::headerHeight, 0, 0);
    viewport()->setAutoFillBackground(false);
    // Qt then skips erasing the viewport, so paintEvent has to fill the whole dirty area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_header = new DataHeaderView(this);
    // Sits above the vertical scroll bar, beside the header.
    addScrollBarWidget(new DataHeaderCornerView(this), Qt::AlignTop);
    // The vertical bar counts rows, so a step is one row; the horizontal one counts pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // A new width changes the header's length, and with it the horizontal range.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
}

void DataTableView::setGrid(DataGridController *grid)
{
    // Held in a QPointer, which turns null when the controller is destroyed; code using it checks
    // first.
    m_grid = grid;
    m_header->setGrid(grid);
}

DataGridController *DataTableView::grid() const
{
    return m_grid;
}

void DataTableView::setRowCount(qint64 rows)
{
    // A scroll bar counts in int: the frames R can hold fit.
    rows = qBound(qint64(0), rows, qint64(INT_MAX));
    if (rows == m_rowCount)
        return;
    // Stored before the selection changes, since listeners to selectionChanged may read
    // rowCount().
    m_rowCount = rows;
    DataRowSelection limited = m_selection;
    limited.limit(rows);
    changeSelection(limited);
    updateScrollBars();
    viewport()->update();
}

void DataTableView::setHighlightedColumn(int column)
{
    if (column == m_highlightedColumn)
        return;
    m_highlightedColumn = column;
    viewport()->update();
}

void DataTableView::clearSelection()
{
    changeSelection(DataRowSelection());
}

void DataTableView::copy()
{
    if (m_grid)
        m_grid->copySelectedRows();
}

void DataTableView::selectAll()
{
    DataRowSelection all = m_selection;
    all.selectAll(m_rowCount);
    changeSelection(all);
}

void DataTableView::changeSelection(const DataRowSelection &selection)
{
    // An unchanged selection causes no repaint and no signal, so callers can pass their result
    // without comparing first.
    if (selection == m_selection)
        return;
    m_selection = selection;
    viewport()->update();
    emit selectionChanged();
}

qint64 DataTableView::firstRow() const
{
    return verticalScrollBar()->value();
}

int DataTableView::fullRowsInView() const
{
    // Rounded down to whole rows, unlike visibleRows: if rows were 24 pixels high, a viewport of
    // 100 would hold 4.
    return qMax(0, viewport()->height() / rowHeight);
}

IndexRange DataTableView::visibleRows() const
{
    const int height = viewport()->height();
    if (height <= 0 || m_rowCount == 0 || !isVisible())
        return IndexRange{};
    const qint64 first = firstRow();
    // Rounded up, so a row cut off at the bottom counts: with rows of 24 pixels and a height of
    // 100, (100 + 23) / 24 = 5.
    const qint64 shown = (height + rowHeight - 1) / rowHeight;
    return IndexRange{first, qMin(m_rowCount, first + shown)};
}

IndexRange DataTableView::visibleColumns() const
{
    const int width = viewport()->width();
    const int count = m_header->count();
    if (width <= 0 || count == 0 || !isVisible())
        return IndexRange{};
    // The row labels cover the left edge: the first data column in view is
    // the one just right of them.
    int first = m_header->logicalIndexAt(qMin(width - 1, m_header->sectionSize(0)));
    int last = m_header->logicalIndexAt(width - 1);
    // logicalIndexAt gives −1 where there is no section, as right of the last column in a wide
    // viewport. The last column then stands in.
    if (first < 0)
        first = count - 1;
    if (last < 0)
        last = count - 1;
    // The upper end is exclusive: with 4 columns that leave space at the right, last is 3 and the
    // range ends at 4.
    return IndexRange{qMin(first, last), qint64(last) + 1};
}

int DataTableView::columnAt(int x) const
{
    return m_header->columnAtX(x);
}

qint64 DataTableView::rowAt(int y) const
{
    // Must come before the division, which rounds toward zero: y = −5 would otherwise count as the
    // first row shown.
    if (y < 0)
        return -1;
    const qint64 row = firstRow() + y / rowHeight;
    return row < m_rowCount ? row : -1;
}

QRect DataTableView::cellRect(qint64 row, int column) const
{
    // Worked out in 64 bits, as a far row's offset may not fit in int. The check below lets
    // through only offsets near the viewport, so the later cast is exact.
    const qint64 y = (row - firstRow()) * rowHeight;
    if (column < 0 || column >= m_header->count() || y < -rowHeight || y > viewport()->height())
        return QRect();
    return QRect(m_header->sectionLeft(column), int(y), m_header->sectionSize(column), rowHeight);
}

void DataTableView::scrollToRow(qint64 row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    QScrollBar *bar = verticalScrollBar();
    const qint64 first = firstRow();
    // At least one, so that a viewport lower than a single row can still scroll to its target.
    const qint64 full = qMax(1, fullRowsInView());
    // A row already wholly in view moves nothing. Otherwise the bar goes just far enough: with row
    // 10 first and 5 whole rows, row 20 sets it to 20 − 5 + 1 = 16, which shows rows 16 to 20.
    if (row < first)
        bar->setValue(int(row));
    else if (row >= first + full)
        bar->setValue(int(row - full + 1));
}

void DataTableView::scrollToColumn(int column)
{
    if (column < 0 || column >= m_header->count())
        return;
    QScrollBar *bar = horizontalScrollBar();
    // A data column is in view right of the row labels.
    const int labels = column == 0 ? 0 : m_header->sectionSize(0);
    // Measured from the start of the header's content, the unit of the horizontal bar, not in
    // viewport coordinates.
    const int left = m_header->sectionPosition(column);
    const int right = left + m_header->sectionSize(column);
    // The row labels are painted at the left edge at any horizontal offset, so there is nothing to
    // scroll to.
    if (column == 0)
        return;
    // A column starting at 300 behind labels 60 wide sets the bar to 240, which puts its left edge
    // right at the labels' edge.
    if (left - labels < bar->value())
        bar->setValue(left - labels);
    else if (right > bar->value() + viewport()->width())
        bar->setValue(qMin(left, right - viewport()->width()));
}

void DataTableView::refreshRows(const IndexRange &rows)
{
    // Clipping to the rows in view bounds the rectangle, however large the given range: rows 0 to
    // 1000 with 40 to 50 in view repaint ten rows.
    const IndexRange shown = visibleRows();
    const qint64 from = qMax(rows.lower, shown.lower);
    const qint64 to = qMin(rows.upper, shown.upper);
    if (to <= from)
        return;
    const int top = int((from - firstRow()) * rowHeight);
    viewport()->update(QRect(0, top, viewport()->width(), int(to - from) * rowHeight));
}

void DataTableView::refresh()
{
    viewport()->update();
}

void DataTableView::updateScrollBars()
{
    QScrollBar *vertical = verticalScrollBar();
    const int full = fullRowsInView();
    vertical->setPageStep(qMax(1, full));
    // The range uses whole rows, so the last row can be shown uncut: 100 rows with 4 whole ones in
    // view give a maximum of 96, showing rows 96 to 99.
    vertical->setRange(0, int(qMax(qint64(0), m_rowCount - full)));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setPageStep(qMax(1, viewport()->width()));
    horizontal->setRange(0, qMax(0, m_header->length() - viewport()->width()));
    // Comes last because setRange may have clamped the bar's value.
    m_header->setOffset(horizontal->value());
}

void DataTableView::layoutHeader()
{
    // The header is a child of this widget, not of the viewport, so it is placed in this widget's
    // coordinates, directly above the viewport and as wide.
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - DataGridStyle::headerHeight, area.width(),
                          DataGridStyle::headerHeight);
}

void DataTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutHeader();
    // Comes before the signal, so that listeners asking for visibleRows() see the first row the
    // new size allows.
    updateScrollBars();
    emit visibleAreaChanged();
}

void DataTableView::scrollContentsBy(int, int)
{
    // Header and cells must move together, since cell positions are read from the header. The
    // viewport is repainted rather than shifted, because the row labels stay in place while the
    // data columns slide under them.
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
    emit visibleAreaChanged();
}

void DataTableView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The selection's colors depend on focus.
    viewport()->update();
}

void DataTableView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void DataTableView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette &colors = palette();
    const QRect dirty = event->rect();
    // Done before the early return, so that a table without rows or controller still gets its
    // background.
    painter.fillRect(dirty, SystemColors::controlBackground(colors));
    const IndexRange rows = visibleRows();
    if (rows.isEmpty() || !m_grid)
        return;

    const qint64 first = firstRow();
    const int columns = m_header->count();
    // These starting values make an empty range if no data column needs painting.
    int fromColumn = columns;
    int toColumn = 0;
    // Data columns from 1; the row labels (0) are painted last, over them.
    const int labelWidth = columns > 0 ? m_header->sectionSize(0) : 0;
    for (int column = 1; column < columns; ++column) {
        const int left = m_header->sectionViewportPosition(column);
        // Sections run from left to right, so the remaining ones lie outside too.
        if (left > dirty.right())
            break;
        // Skips columns that end left of the dirty area or lie wholly under the row labels.
        if (left + m_header->sectionSize(column) <= qMax(dirty.left(), labelWidth))
            continue;
        fromColumn = qMin(fromColumn, column);
        toColumn = column + 1;
    }
    const bool labelsDirty = columns > 0 && dirty.left() < labelWidth;
    // A selection in an inactive window or without focus is drawn as a faint wash with ordinary
    // text colors.
    const bool emphasized = hasFocus() && isActiveWindow();
    const QColor accent = SystemColors::accent(colors);
    // The highlighted column's cell in the first row shown; the row loop moves it down by y.
    const QRect highlight = m_highlightedColumn >= 0 && m_highlightedColumn < columns
                                ? QRect(m_header->sectionViewportPosition(m_highlightedColumn), 0,
                                        m_header->sectionSize(m_highlightedColumn), rowHeight)
                                : QRect();
    const QColor selectionColor =
        emphasized ? colors.color(QPalette::Active, QPalette::Highlight) : SystemColors::withAlpha(SystemColors::label(colors), 0.1);

    for (qint64 row = rows.lower; row < rows.upper; ++row) {
        const int y = int((row - first) * rowHeight);
        const QRect rowRect(0, y, viewport()->width(), rowHeight);
        if (!rowRect.intersects(dirty))
            continue;
        const bool selected = m_selection.contains(row);
        // The order of layers matters: selection, column tint, cell text, and last the row labels
        // over them.
        if (selected)
            painter.fillRect(rowRect & dirty, selectionColor);
        if (highlight.isValid()) {
            const QRect tint = highlight.translated(0, y) & dirty;
            painter.fillRect(tint, SystemColors::withAlpha(accent, 0.06));
            // A second layer, so that the highlighted column still stands out within a selected
            // row.
            if (selected)
                painter.fillRect(tint, emphasized ? QColor(255, 255, 255, 46) : SystemColors::withAlpha(accent, 0.16));
        }
        for (int column = fromColumn; column < toColumn; ++column) {
            const QRect cell(m_header->sectionViewportPosition(column), y, m_header->sectionSize(column), rowHeight);
            paintCell(painter, row, column, cell, selected && emphasized);
        }
        if (labelsDirty) {
            const QRect cell(0, y, labelWidth, rowHeight);
            // Data columns scrolled to the left may have painted here. The opaque background
            // covers them, and the selection color, perhaps translucent, is then laid on afresh
            // instead of doubling the row's own fill.
            painter.fillRect(cell & dirty, SystemColors::controlBackground(colors));
            if (selected)
                painter.fillRect(cell & dirty, selectionColor);
            paintCell(painter, row, 0, cell, selected && emphasized);
        }
    }

    // The column separators are the grid's only lines, over the rows only.
    const qreal p = DataGridStyle::hairline(this);
    // The lines stop at the last row instead of running on into the space below it.
    const int bottom = int(rows.size()) * rowHeight;
    const QRectF band = QRectF(dirty) & QRectF(0, 0, viewport()->width(), bottom);
    if (band.isEmpty())
        return;
    const QColor separator = SystemColors::separator(colors);
    for (int column = fromColumn; column < toColumn; ++column) {
        const qreal right = m_header->sectionViewportPosition(column) + m_header->sectionSize(column);
        // A line under the row labels would show through them, as the separators are painted after
        // the labels.
        if (right > labelWidth)
            painter.fillRect(QRectF(right - p, band.top(), p, band.height()), separator);
    }
    if (labelsDirty)
        painter.fillRect(QRectF(labelWidth - p, band.top(), p, band.height()), separator);
}

// Draws one cell by its state: a placeholder bar while loading, the fixed NA text, or the display
// text. `emphasized` means selected in a focused table, which calls for light-on-highlight colors.
// m_grid must not be null; paintEvent checks it.
void DataTableView::paintCell(QPainter &painter, qint64 row, int column, const QRect &rect, bool emphasized)
{
    const DataGridController::Cell cell = m_grid->cell(row, column);
    const bool rowLabel = cell.role != DataGridController::Role::value;
    const CellState::Kind kind = cell.state.kind();
    if (kind == CellState::Kind::Loading) {
        // Painting never asks the model itself: the report is queued.
        m_grid->requestVisibleRowsUpdate();
        if (const std::optional<QRectF> bar =
                DataCellPainting::placeholderBar(rect, cell.seed, rowLabel, cell.rightAligned)) {
            // Saved and restored so that the brush and antialiasing don't carry over to the cells
            // painted next.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(emphasized ? QColor(255, 255, 255, 64) : SystemColors::quaternaryLabel(palette()));
            painter.drawRoundedRect(*bar, 3, 3);
            painter.restore();
        }
        return;
    }
    const bool na = kind == CellState::Kind::NA;
    const QString &text = na ? DataGridController::naText() : cell.display;
    if (text.isEmpty())
        return;
    const QFont &font = rowLabel ? DataGridStyle::rowLabelFont() : na ? DataGridStyle::naFont() : DataGridStyle::valueFont();
    // Row labels and NA step back behind real values, in either color scheme.
    const bool dimmed = rowLabel || na;
    QColor color;
    if (emphasized)
        color = SystemColors::withAlpha(palette().color(QPalette::HighlightedText), dimmed ? 0.75 : 1);
    else
        color = dimmed ? SystemColors::secondaryLabel(palette()) : SystemColors::label(palette());
    const QRectF textRect = DataCellPainting::textRect(rect, font);
    // Eliding has to measure with the font that draws, or the text could be cut too early or run
    // past its rectangle.
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(textRect, (cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                     DataCellPainting::elided(text, textRect.width(),
                                              [&metrics](const QString &t) { return metrics.horizontalAdvance(t); }));
}

void DataTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int column = columnAt(at.x());
    const qint64 row = rowAt(at.y());
    // Reported for clicks outside the cells too, with −1 for a missing row or column.
    if (m_grid)
        m_grid->tableClicked(column, row);
    setFocus(Qt::MouseFocusReason);
    DataRowSelection next = m_selection;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (row < 0) {
        // A plain click in the empty space below the rows clears the selection; with Shift or Ctrl
        // it stays.
        if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
            next.clear();
    } else if (modifiers & Qt::ShiftModifier) {
        next.extend(row);
    } else if (modifiers & Qt::ControlModifier) {
        next.toggle(row);
    } else {
        next.select(row);
    }
    // A drag extends the selection, so it starts from a plain or Shift click on a row. After a
    // Ctrl click, a slight movement must not extend what was just toggled.
    m_dragging = row >= 0 && !(modifiers & Qt::ControlModifier);
    changeSelection(next);
    event->accept();
}

void DataTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // A pointer dragged outside the viewport counts as being at its nearest edge.
    const int y = qBound(0, int(event->position().y()), qMax(0, viewport()->height() - 1));
    const qint64 row = rowAt(y);
    // Over the space below the last row the selection stays as it was.
    if (row < 0)
        return;
    DataRowSelection next = m_selection;
    next.extend(row);
    changeSelection(next);
    // Brings a row cut off at the bottom wholly into view, so dragging on along that edge can
    // scroll further.
    scrollToRow(row);
}

void DataTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void DataTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const int column = columnAt(event->pos().x());
    const qint64 row = rowAt(event->pos().y());
    if (m_grid) {
        // The cell is reported as for a left click before its menu opens; the row selection is not
        // touched here.
        m_grid->tableClicked(column, row);
        m_grid->showCellMenu(column, row, event->globalPos());
    }
    event->accept();
}

void DataTableView::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys carry the keypad flag; any other modifier leaves them to
    // the ordinary handling.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && modifiers == Qt::NoModifier && m_grid) {
        m_grid->moveSelectedColumn(key == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // Up, Down and the page keys act here alone or with Shift; with Ctrl or Alt they fall through
    // to the base class.
    const bool plainOrShift = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    qint64 delta = 0;
    if (key == Qt::Key_Up)
        delta = -1;
    else if (key == Qt::Key_Down)
        delta = 1;
    else if (key == Qt::Key_PageUp)
        delta = -qMax(1, fullRowsInView());
    else if (key == Qt::Key_PageDown)
        delta = qMax(1, fullRowsInView());
    if (delta != 0 && plainOrShift) {
        DataRowSelection next = m_selection;
        // Page keys move by the whole rows in view, at least one. The row count goes along as the
        // limit, and Shift is passed on as a flag.
        next.move(delta, m_rowCount, modifiers & Qt::ShiftModifier);
        changeSelection(next);
        // Without a cursor there is no row to scroll to.
        if (next.cursor())
            scrollToRow(*next.cursor());
        event->accept();
        return;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        // Home and End move the view but leave the selection alone. The bar's maximum shows the
        // last whole page, not the last row at the top.
        verticalScrollBar()->setValue(key == Qt::Key_Home ? 0 : verticalScrollBar()->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool DataTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int column = columnAt(help->pos().x());
        const qint64 row = rowAt(help->pos().y());
        // Stays empty without a controller or off the cells, and an empty text hides a tip left
        // from another cell.
        const QString text = m_grid && column >= 0 && row >= 0 ? m_grid->toolTip(row, column) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), cellRect(row, column));
        // Handled here in either case, so the base class does not process the tooltip event again.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace vesk
