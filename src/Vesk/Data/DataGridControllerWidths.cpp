// How the grid sizes its columns: a start width from the header, fitted
// once to the first loaded rows, the user's widths kept by position and
// name, and the row labels following their digits or names.
#include "Data/DataGridController.h"

#include "Data/DataGridModel.h"
#include "Data/DataGridStyle.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Marks a width past any real limit. contentWidth() sets it for long non-ASCII text and passes it
// on without rounding or padding.
constexpr qreal unbounded = std::numeric_limits<qreal>::max();

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Counts graphemes, so a letter with combining marks is one. Graphemes cannot outnumber UTF-16
// units, so a size within the limit settles it without the finder, and a longer text is walked
// just to limit + 1.
bool hasMoreCharactersThan(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count > limit)
            return true;
    }
    return false;
}

// The count starts at 1, so 0 to 9 give 1; 1234 shrinks to 123, 12 and 1 and gives 4.
qsizetype digits(qint64 value)
{
    qsizetype count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

} // namespace

// Name and type each get their own allowance before the wider one wins. A name of 50 and a type of
// 40 become 64 and 76, so the result is 76 + 16 = 92.
qreal DataGridController::headerWidth(const DataColumnInfo &column) const
{
    const qreal name = QFontMetricsF(DataGridStyle::headerNameFont()).horizontalAdvance(column.name) + 14;
    const QString kind = DataColumnKind::fromRType(column.type).shortLabel();
    const qreal type = QFontMetricsF(DataGridStyle::headerTypeFont()).horizontalAdvance(kind) + 8 + 28;
    return std::ceil(qMax(name, type)) + 16;
}

// Cells still loading are skipped, so with no model or nothing loaded the result is just the
// padding of 18. Because the loop stops at the limit, a result near it is a lower bound; callers
// must clamp to that same limit, as both do.
qreal DataGridController::contentWidth(qint64 column, const IndexRange &rows, qreal limit) const
{
    qreal widest = 0;
    if (m_model) {
        const qreal character = DataGridStyle::valueCharacterWidth();
        const QFontMetricsF metrics(DataGridStyle::valueFont());
        for (qint64 row = rows.lower; row < rows.upper; ++row) {
            const CellState state = m_model->cell(row, column);
            if (state.kind() == CellState::Kind::Loading)
                continue;
            if (state.kind() == CellState::Kind::NA) {
                widest = qMax(widest, 2 * character);
            } else {
                const QString &text = state.text();
                // ASCII is counted, not measured: a page of long texts
                // costs nothing to size.
                if (isAscii(text))
                    widest = qMax(widest, character * qreal(text.size()));
                else if (hasMoreCharactersThan(text, 200))
                    widest = unbounded;
                else
                    widest = qMax(widest, metrics.horizontalAdvance(text));
            }
            // Wider rows could not change the clamped result, so the rest of the sample is not
            // read. This also ends the loop once a text was judged unbounded.
            if (widest >= limit)
                break;
        }
        // Dates far from the rows sampled may have five-digit years
        // (29405-12-31): they fit without a refit.
        if (widest > 0 && column >= 0 && column < m_kinds.size()) {
            // The test for a positive width above leaves a column with nothing loaded at its
            // padding, instead of giving it date width before any value is known.
            const DataColumnKind::Kind kind = m_kinds.at(column).kind();
            if (kind == DataColumnKind::Kind::Date)
                widest = qMax(widest, character * 11);
            else if (kind == DataColumnKind::Kind::DateTime)
                widest = qMax(widest, character * 20);
        }
    }
    // A widest text of 70.2 gives 71 + 18 = 89.
    return widest >= unbounded ? unbounded : std::ceil(widest) + 18;
}

// A row whose name is not in the cache is measured by its number, and a row with neither is
// skipped. If no label is held the result is 18, so callers apply their own minimum.
qreal DataGridController::rowLabelWidth(const IndexRange &rows) const
{
    qreal widest = 0;
    if (m_model) {
        const QFontMetricsF metrics(DataGridStyle::rowLabelFont());
        const DataPageCache &cache = m_model->cache();
        for (qint64 row = rows.lower; row < rows.upper; ++row) {
            std::optional<QString> label;
            if (m_model->hasRowNames())
                label = cache.rowName(row);
            if (!label) {
                if (const std::optional<qint64> number = cache.rowNumber(row))
                    label = QString::number(*number);
            }
            if (label)
                widest = qMax(widest, metrics.horizontalAdvance(*label));
        }
    }
    return std::ceil(widest) + 18;
}

IndexRange DataGridController::visibleSample() const
{
    return m_table->visibleRows();
}

// Runs to the end once per raising of m_needsContentSizing. The early returns leave the flag set,
// so a call with rows still loading can be repeated later.
void DataGridController::autosizeColumns(const IndexRange &rows)
{
    if (!m_needsContentSizing || !m_model)
        return;
    const qint64 n = m_model->filteredRows();
    // The asked rows may reach past the data: rows 10 to 60 of 40 become 10 to 40. The cut below
    // then keeps at most fitSampleRows of them.
    IndexRange sample{qBound(qint64(0), rows.lower, n), qBound(qint64(0), rows.upper, n)};
    if (sample.size() > fitSampleRows - 1)
        sample.upper = sample.lower + fitSampleRows;
    const QList<DataColumnInfo> &columns = m_model->columns();
    bool loaded = false;
    // Column 0 stands for the whole row here, and one loaded row is enough to go on.
    for (qint64 row = sample.lower; row < sample.upper && !loaded; ++row)
        loaded = m_model->cell(row, 0).kind() != CellState::Kind::Loading;
    // Fitting waits for content; later pages try again.
    if (!loaded && !columns.isEmpty())
        return;
    m_needsContentSizing = false;
    m_applyingWidths = true;
    for (qsizetype i = 0; i < columns.size() && i < m_kinds.size(); ++i) {
        // A width the user chose wins over fitting, as long as the column keeps both its position
        // and its name.
        if (userWidth(i, columns[i].name))
            continue;
        const qreal width = qMax(headerWidth(columns[i]), contentWidth(i, sample, fitLimit));
        // Section 0 holds the row labels, so data column i is section i + 1.
        applyWidth(int(i) + 1, qBound(dataMinimumWidth, width, fitLimit));
    }
    m_table->refresh();
    m_applyingWidths = false;
}

// Row names are sampled and may be resized by hand; row numbers get a fixed width from the digit
// count. The earlier m_applyingWidths is put back at the end, so a caller that had raised it keeps
// it raised.
void DataGridController::updateRowColumnWidth()
{
    if (!m_model)
        return;
    const bool was = m_applyingWidths;
    m_applyingWidths = true;
    if (m_model->hasRowNames()) {
        m_header->setSectionResizeMode(0, QHeaderView::Interactive);
        IndexRange sample = visibleSample();
        // Before the table shows any rows, the first ones of the data stand in for them.
        if (sample.isEmpty())
            sample = IndexRange{0, qMin(m_model->filteredRows(), fitSampleRows)};
        const qreal target = qBound(rowNameMinimumWidth, rowLabelWidth(sample), rowNameMaximumWidth);
        // Names only widen the column, so scrolling never makes it jump.
        if (m_rowLabelWidth + 0.5 < target)
            applyWidth(0, target);
    } else {
        m_header->setSectionResizeMode(0, QHeaderView::Fixed);
        // Total rows are counted, not filtered ones, so typing a filter does not change the width.
        // With 12345 rows and digits 7 wide, 5 * 7 + 20 gives 55; fewer than 10 rows still get
        // room for two digits.
        const qsizetype count = digits(qMax(m_model->totalRows(), qint64(1)));
        const qreal target = std::ceil(DataGridStyle::rowLabelDigitWidth() * qreal(qMax(count, qsizetype(2))) + 16 + 4);
        if (std::abs(m_rowLabelWidth - target) > 0.5)
            applyWidth(0, target);
    }
    m_applyingWidths = was;
}

// Fits to the rows in view, with doubleClickLimit in place of the fitLimit used by
// autosizeColumns(). A section without a model column returns its present size, so applying the
// result changes nothing.
qreal DataGridController::fittingWidth(int column) const
{
    const IndexRange sample = visibleSample();
    if (column == 0)
        return qMax(rowLabelMinimumWidth, rowLabelWidth(sample));
    if (const std::optional<qint64> index = validModelIndex(qint64(column) - 1)) {
        const qreal width = qMax(headerWidth(m_model->columns()[*index]), contentWidth(*index, sample, doubleClickLimit));
        return qBound(dataMinimumWidth, width, doubleClickLimit);
    }
    return m_header->sectionSize(column);
}

// Position and name must both match, so a width is not handed to another column that moves into
// the same place.
std::optional<qreal> DataGridController::userWidth(qint64 index, const QString &name) const
{
    const auto found = m_userWidths.constFind(WidthKey{index, name});
    if (found == m_userWidths.constEnd())
        return std::nullopt;
    return *found;
}

// Raising m_applyingWidths keeps sectionResized() from storing this width as the user's. The old
// value is restored, not cleared, because autosizeColumns() calls this in a loop with the flag
// already up.
void DataGridController::applyWidth(int column, qreal width)
{
    const bool was = m_applyingWidths;
    m_applyingWidths = true;
    if (column == 0)
        m_rowLabelWidth = width;
    m_header->resizeSection(column, int(std::ceil(width)));
    m_applyingWidths = was;
}

void DataGridController::sectionResized(int column, int, int size)
{
    m_table->refresh();
    // The header has one minimum for all sections: each column's bounds
    // are kept here.
    const qreal minimum = column == 0 ? rowLabelMinimumWidth : dataMinimumWidth;
    const qreal maximum = column == 0 ? rowLabelMaximumWidth : dataMaximumWidth;
    if (size < minimum || size > maximum) {
        // The corrected resize is reported here again with a size inside the bounds, and that
        // second call does the recording.
        m_header->resizeSection(column, int(qBound(minimum, qreal(size), maximum)));
        return;
    }
    // The label width is stored even while widths are being applied, since updateRowColumnWidth()
    // compares its target with it. It does not go into m_userWidths.
    if (column == 0) {
        m_rowLabelWidth = size;
        return;
    }
    if (m_applyingWidths)
        return;
    // The key must be built as in userWidth(), from the model index and the current name, or the
    // width would not be found again.
    if (const std::optional<qint64> index = validModelIndex(qint64(column) - 1))
        m_userWidths.insert(WidthKey{*index, m_model->columns()[*index].name}, qreal(size));
}

void DataGridController::sectionHandleDoubleClicked(int column)
{
    // Applied as the user's own width, so it is kept like one.
    m_header->resizeSection(column, int(std::ceil(fittingWidth(column))));
}

} // namespace vesk
