/*
 * Lays a table out as a grid of text views in a scroll area that moves sideways, its height fixed
 * to what the grid needs. The constructor makes all cells, and the class has no method to replace
 * them, so new contents need a new table. Afterwards fitGrid() keeps the height in step, called
 * when the grid requests a layout and when the table's width changes. TableGrid paints tints and
 * frame behind the cells.
 */
#include "Views/Assistant/MarkdownTable.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Data/CNumber.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

namespace vesk {

namespace {

// Cells wrap past this width, then stop after their second line.
constexpr int cellTextWidth = 260;

// The grid paints the header's tint, the stripes and the frame; its cells
// are transparent text over them.
class TableGrid : public QWidget {
public:
    explicit TableGrid(QWidget *parent) : QWidget(parent) {}
    // The cast relies on MarkdownTable giving this widget a QGridLayout before it is painted.
    QGridLayout *gridLayout() const { return static_cast<QGridLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Drawn in by half a pixel, so the one-pixel pen, centred on the path, covers whole
        // pixels.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Without the clip, the tints of the first and last rows would stick out at the rounded
        // corners.
        painter.setClipPath(shape);
        const QColor ink = SystemColors::label(palette());
        QGridLayout *grid = gridLayout();
        for (int row = 0; row < grid->rowCount(); ++row) {
            // The header is always tinted; then every second body row.
            const qreal alpha = row == 0 ? 0.06 : (row % 2 == 0 ? 0.03 : 0);
            if (alpha == 0)
                continue;
            // Column 0 supplies just the top and height. The fill spans the full width, so a row
            // with fewer cells is striped to its end.
            const QRect cell = grid->cellRect(row, 0);
            QColor fill = ink;
            fill.setAlphaF(float(alpha));
            painter.fillRect(QRect(0, cell.top(), width(), cell.height()), fill);
        }
        // Lifted before the frame is drawn, as the outer half of the pen lies outside the path and
        // would be cut off.
        painter.setClipping(false);
        QColor border = ink;
        border.setAlphaF(0.08f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

} // namespace

// "$1,200" is read as "1200" and "45%" as "45". A lone "%" leaves nothing and is no number.
bool MarkdownTable::isNumber(const QString &value)
{
    QString bare = value;
    bare.remove(u',');
    bare.remove(u'%');
    bare.remove(u'$');
    return !bare.isEmpty() && CNumber::parse(bare).has_value();
}

// A column of "12", "" and "7%" is numeric, one with "12" and "n/a" is not. One with nothing but
// empty cells leaves any false and stays at the left.
bool MarkdownTable::numeric(const QList<QStringList> &rows, qsizetype column)
{
    bool any = false;
    for (const QStringList &row : rows) {
        if (row.size() <= column || row[column].isEmpty())
            continue;
        if (!isNumber(row[column]))
            return false;
        any = true;
    }
    return any;
}

MarkdownTable::MarkdownTable(const QStringList &header, const QList<QStringList> &rows,
                             ReplyTextView::LinkHandler onLink, QWidget *parent)
    : QScrollArea(parent), m_header(header), m_rows(rows)
{
    setFrameShape(QFrame::NoFrame);
    // A table wider than the reply shows its bar: the columns it cuts off
    // are there to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps its own size instead of being fitted to the viewport, which leaves something
    // to scroll to.
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *gridWidget = new TableGrid(this);
    auto *grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Holds the grid widget at its layout's size hint, so it follows its cells when they change
    // size.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const QFont base = SystemFonts::system(12);
    // A body row may be longer than the header, so the longest row sets the number of columns.
    qsizetype columns = header.size();
    for (const QStringList &row : rows)
        columns = std::max(columns, row.size());
    QList<bool> numericColumns;
    for (qsizetype c = 0; c < columns; ++c)
        numericColumns.append(numeric(rows, c));

    // Row 0 is the header, and body rows start at 1. The header is aligned by its column's values,
    // so it stands over them.
    auto makeCell = [&](const QString &text, int row, qsizetype column) {
        auto *cell = new ReplyTextView(gridWidget);
        QFont font = base;
        if (row == 0)
            font.setWeight(QFont::DemiBold);
        cell->setFont(font);
        cell->setInsets(QMargins(8, 4, 8, 4));
        cell->setMaximumLines(maximumCellLines);
        cell->setMaximumTextWidth(cellTextWidth);
        cell->setLinkHandler(onLink);
        const Qt::Alignment align = numericColumns.value(column) ? Qt::AlignRight : Qt::AlignLeft;
        cell->setTextAlignment(align);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        cell->setMarkdown(text);
        grid->addWidget(cell, row, int(column));
        return cell;
    };
    QList<ReplyTextView *> headerCells;
    for (qsizetype c = 0; c < header.size(); ++c)
        headerCells.append(makeCell(header[c], 0, c));
    m_cells.append(headerCells);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QList<ReplyTextView *> cells;
        // A short row gets no filler, so the lists in m_cells can differ in length.
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            cells.append(makeCell(rows[r][c], int(r + 1), c));
        m_cells.append(cells);
    }
    // Has to come before fitGrid() and the size hints, which all read widget().
    setWidget(gridWidget);
    gridWidget->installEventFilter(this);
    fitGrid();
}

// The column is checked against this row's own length: in a row of two cells, column 2 gives null
// even if the header has three.
ReplyTextView *MarkdownTable::cell(int row, int column) const
{
    const int index = row + 1;
    if (index < 0 || index >= m_cells.size() || column < 0 || column >= m_cells[index].size())
        return nullptr;
    return m_cells[index][column];
}

// A grid of 500 by 90 in a table 400 wide, with a bar 12 high, gives a height of 102; in a table
// 600 wide it gives 90.
void MarkdownTable::fitGrid()
{
    QWidget *gridWidget = widget();
    gridWidget->adjustSize();
    const QSize grid = gridWidget->sizeHint();
    // The bar goes below the grid, never over its last row.
    const int height = grid.height() + (grid.width() > width() ? horizontalScrollBar()->sizeHint().height() : 0);
    if (maximumHeight() != height || minimumHeight() != height)
        setFixedHeight(height);
    updateGeometry();
}

// The bar's height is not in this hint; it comes in through the fixed height from fitGrid(), which
// bounds the hint.
QSize MarkdownTable::sizeHint() const
{
    return widget()->sizeHint();
}

// A width of 0 lets the reply be narrower than the table. Otherwise a wide table would force its
// width on the column around it.
QSize MarkdownTable::minimumSizeHint() const
{
    return {0, widget()->sizeHint().height()};
}

// The request is watched, not consumed: the grid still has to handle it itself.
bool MarkdownTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitGrid();
    return QScrollArea::eventFilter(watched, event);
}

void MarkdownTable::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // fitGrid() changes the height and so causes a resize itself. Reacting to the width alone
    // keeps that from calling it again.
    if (event->size().width() != event->oldSize().width())
        fitGrid();
    horizontalScrollBar()->setValue(std::min(horizontalScrollBar()->value(), horizontalScrollBar()->maximum()));
}

} // namespace vesk
