// The grid over a model fed by hand: its message, widths, keys, clicks,
// header and paging, offscreen.
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataGridStyle.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"

#include "FakeDataSource.h"
#include "Preferences/AppAppearance.h"
#include "Support/ColorContrast.h"
#include "Support/SystemColors.h"
#include "Views/DataScreen/HistogramChart.h"
#include "../Screens.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace vesk;
using vesk::test::FakeDataSource;

namespace {

using CellFunction = std::function<std::optional<QString>(qint64 row, qsizetype column)>;

// Fixture that joins a fake source, the model over it and the controller's widgets. The model asks
// the source for pages, the asks queue up in `source.pages`, and nothing is loaded until answer()
// is called, so a test decides when a load ends. Members are destroyed in reverse order, so the
// container goes before the model and the source it draws from. In the header and table, section 0
// holds the row labels and data column i is section i + 1.
struct Grid {
    FakeDataSource source;
    DataGridModel model{QStringLiteral("df"), QStringLiteral("df"), source};
    DataGridController *grid = nullptr;
    std::unique_ptr<QWidget> container;
    // Cell texts for page(), by zero-based row and data column; nullopt stands for NA. Left unset
    // while `names` or `filtered` is set, each cell reads "v".
    CellFunction cells;
    // Row names, repeated when there are more rows than names, so the list needs at least one
    // entry once a page has rows.
    std::optional<QStringList> names;
    // How many rows pass the filter. The page still reports `source.rows` as the total, which is
    // how a test sets "no matching rows" apart from "no rows".
    std::optional<qint64> filtered;

    // Sets the row count before the controller exists, so that the first asks already meet it. The
    // load is still pending on return, which the message tests rely on; other tests call answer()
    // first.
    explicit Grid(qint64 rows = 1000, bool show = true)
    {
        source.rows = rows;
        grid = new DataGridController(&model);
        container.reset(grid->containerView());
        container->resize(900, 400);
        if (show) {
            container->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(container.get()));
        }
    }
    DataTableView &table() const { return *grid->tableView(); }
    DataHeaderView &header() const { return *grid->headerView(); }

    // Answers what is asked, with `cells` when set, until nothing more is.
    void answer()
    {
        // Several turns are needed because an answer can lead to new asks once events run. The
        // number is bounded, so a grid that kept asking could not hang the test.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
            // An idle turn does not end the loop, since a queued event may still bring an ask in a
            // later one.
            if (source.pages.isEmpty())
                continue;
            while (!source.pages.isEmpty()) {
                // The ask leaves the list before its completion runs, so a completion that asks
                // again only adds to the list being drained. An ask whose context is null is
                // dropped unanswered.
                FakeDataSource::PageAsk ask = source.pages.takeFirst();
                if (ask.context)
                    ask.completion(page(ask.query));
            }
        }
    }
    DataPage page(const DataQuery &query) const
    {
        // With no override set, the source's own page will do; a single override switches to the
        // page built below.
        if (!cells && !names && !filtered)
            return source.pageFor(query);
        const qint64 shown = filtered.value_or(source.rows);
        // Rows left after the offset, kept between 0 and the limit. With 40 rows shown and a limit
        // of 200, offset 0 gives 40 rows, and offset 200 gives -160, which becomes 0.
        const qint64 count = qBound(qint64(0), shown - query.offset, query.limit);
        QList<qint64> numbers;
        QStringList rowNames;
        QList<QList<std::optional<QString>>> columns(source.columns.size());
        for (qint64 i = 0; i < count; ++i) {
            const qint64 row = query.offset + i;
            // Row numbers count from 1, while offsets and cell rows count from 0.
            numbers.append(row + 1);
            if (names)
                rowNames.append(names->value(row % names->size()));
            for (qsizetype c = 0; c < columns.size(); ++c)
                columns[c].append(cells ? cells(row, c) : std::optional<QString>(QStringLiteral("v")));
        }
        return DataPage(source.rows, shown, query.offset, numbers,
                        names ? std::optional<QStringList>(rowNames) : std::nullopt, source.columns, columns);
    }
    // Takes a section index, so data column 0 is at 1; headerWidth() takes the data index instead.
    int width(int column) const { return header().sectionSize(column); }
    qreal headerWidth(qsizetype index) const { return grid->headerWidth(source.columns[index]); }
};

// Sections have whole-pixel widths while text is measured in fractions, so expected widths are
// rounded up to compare equal.
int ceilWidth(qreal width)
{
    return int(std::ceil(width));
}

} // namespace

TEST(DataGridMessage, InOrder)
{
    {
        SCOPED_TRACE("rows shown with an error keep it hidden");
        Grid g;
        g.answer();
        // The error arrives after rows are loaded, so the message must stay empty and leave the
        // rows in view.
        g.model.setError(QStringLiteral("boom"));
        EXPECT_EQ(g.grid->message(), QString());
    }
    {
        SCOPED_TRACE("an error alone shows its text");
        Grid g;
        // Fails the first pending ask, the one made while the fixture was set up, so no rows have
        // ever been shown.
        g.source.fail(0, QStringLiteral("object 'x' not found"));
        EXPECT_EQ(g.grid->message(), QStringLiteral("object 'x' not found"));
    }
    {
        SCOPED_TRACE("Loading… only after 0.3 s");
        Grid g;
        EXPECT_TRUE(g.model.isLoading());
        // 100 ms is well short of the 0.3 s delay, so the message must still be empty although the
        // model is loading.
        test::pumpEvents(100);
        EXPECT_EQ(g.grid->message(), QString());
        EXPECT_TRUE(test::waitUntil([&] { return g.grid->message() == QStringLiteral("Loading\u2026"); }));
        g.answer();
        EXPECT_EQ(g.grid->message(), QString());
    }
    {
        SCOPED_TRACE("a load within 0.3 s never shows it");
        Grid g;
        // Takes effect although the fixture was built with 1000 rows, because the pending ask is
        // answered only by answer().
        g.source.rows = 0;
        QStringList shown;
        // Records the message at each change of the model, so that even a brief "Loading…" would
        // be caught, not just one still standing at the end.
        QObject::connect(&g.model, &DataGridModel::changed, [&] { shown.append(g.grid->message()); });
        g.answer();
        // Runs past the 0.3 s mark, so a delay timer left running after the load would show itself
        // here.
        test::pumpEvents(450);
        shown.append(g.grid->message());
        EXPECT_FALSE(shown.contains(QStringLiteral("Loading\u2026")));
        EXPECT_EQ(g.grid->message(), QStringLiteral("No rows"));
    }
    {
        SCOPED_TRACE("No matching rows");
        Grid g(50);
        g.answer();
        // Set before the filter, so that the page answering the filter's ask already reports no
        // rows out of 50.
        g.filtered = 0;
        g.model.setFilter(QStringLiteral("zzz"));
        // The filter's ask need not be there when setFilter() returns; answering before it arrives
        // could leave the old rows in place.
        EXPECT_TRUE(test::waitUntil([&] { return !g.source.pages.isEmpty(); }));
        g.answer();
        EXPECT_EQ(g.grid->message(), QStringLiteral("No matching rows"));
    }
}

TEST(DataGridWidths, Table)
{
    {
        SCOPED_TRACE("columns and no rows: min(header, 320), fitting still owed");
        Grid g(0);
        g.answer();
        for (qsizetype i = 0; i < 3; ++i)
            EXPECT_EQ(g.width(int(i) + 1), ceilWidth(qMax(qreal(60), qMin(g.headerWidth(i), qreal(320)))));
        // Without rows only the headers could be measured, so the fit to the content stays due for
        // when rows arrive.
        EXPECT_TRUE(g.grid->needsContentSizing());
    }
    {
        SCOPED_TRACE("an all-NA column and long texts");
        Grid g(100);
        const QString longText = QString(250, QChar(0x00E9));
        // One column for each case: the first all NA, the second 250 accented characters, the
        // third 1000 plain ones. Both texts are far wider than the 320 cap.
        g.cells = [&](qint64, qsizetype c) -> std::optional<QString> {
            if (c == 0)
                return std::nullopt;
            return c == 1 ? longText : QString(1000, QLatin1Char('x'));
        };
        g.answer();
        EXPECT_FALSE(g.grid->needsContentSizing());
        // The width "NA" needs: two value characters rounded up, plus 18 for the space around
        // them. The column takes the larger of this and its header, within 60 and 320.
        const qreal na = std::ceil(2 * DataGridStyle::valueCharacterWidth()) + 18;
        EXPECT_EQ(g.width(1), ceilWidth(qBound(qreal(60), qMax(g.headerWidth(0), na), qreal(320))));
        EXPECT_EQ(g.width(2), 320);
        EXPECT_EQ(g.width(3), 320);
        // Programmatic widths are the grid's, not the user's.
        EXPECT_FALSE(g.grid->userWidth(1, QStringLiteral("b")));
        // Stands in for a double-click on the handle of section 2, data column "b". This fit may
        // go beyond the automatic cap of 320, up to 800, and from then on counts as the user's
        // width.
        emit g.header().sectionHandleDoubleClicked(2);
        EXPECT_EQ(g.width(2), 800);
        EXPECT_EQ(g.grid->userWidth(1, QStringLiteral("b")), 800);
    }
    {
        SCOPED_TRACE("a user width survives a reload, a sort and a filter, not a rename or a move");
        Grid g(100);
        g.answer();
        // A resize made on the header itself counts as the user's, unlike the grid's own fitting.
        // It is kept under the data position and the name together, here 0 and "a".
        g.header().resizeSection(1, 150);
        EXPECT_EQ(g.grid->userWidth(0, QStringLiteral("a")), 150);
        g.model.reload();
        g.answer();
        EXPECT_EQ(g.width(1), 150);
        g.model.cycleSort(1);
        g.answer();
        EXPECT_EQ(g.width(1), 150);
        g.filtered = 40;
        g.model.setFilter(QStringLiteral("v"));
        EXPECT_TRUE(test::waitUntil([&] { return !g.source.pages.isEmpty(); }));
        g.answer();
        EXPECT_EQ(g.table().rowCount(), 40);
        EXPECT_EQ(g.width(1), 150);
        // Moved: "a" is now the second column, "b" the first.
        g.source.columns = {{"b", "integer"}, {"a", "character"}, {"c", "numeric"}};
        // Neither half of the key is enough alone: "a" now stands at position 1 and position 0
        // holds "b", so no column finds the 150.
        g.model.reload();
        g.answer();
        EXPECT_NE(g.width(1), 150);
        EXPECT_NE(g.width(2), 150);
        // Back where it was, it gets its width again; renamed, it does not.
        g.source.columns = {{"a", "character"}, {"b", "integer"}, {"c", "numeric"}};
        // The stored width was not thrown away while the column was elsewhere, so position 0 with
        // the name "a" finds 150 again.
        g.model.reload();
        g.answer();
        EXPECT_EQ(g.width(1), 150);
        g.source.columns = {{"a2", "character"}, {"b", "integer"}, {"c", "numeric"}};
        g.model.reload();
        g.answer();
        EXPECT_NE(g.width(1), 150);
    }
    {
        SCOPED_TRACE("user widths are clamped to the column's bounds");
        Grid g(10);
        g.answer();
        g.header().resizeSection(1, 30);
        // The lower bound applies to the stored width as well as the shown one: 30 becomes 60 in
        // both.
        EXPECT_EQ(g.width(1), 60);
        EXPECT_EQ(g.grid->userWidth(0, QStringLiteral("a")), 60);
    }
}

// The widths fitted to the rows, and the user's, are the same after the
// appearance changes: nothing the grid measured depends on the colours.
TEST(DataGridWidths, KeptAcrossAnAppearanceChange)
{
    AppAppearances::apply(AppAppearance::Light);
    Grid g(100);
    // The fixture's first asks were made with the default columns, so the new ones need the reload
    // below to reach the model.
    g.source.columns = {{"when", "Date"}, {"b", "integer"}, {"c", "numeric"}};
    g.cells = [](qint64, qsizetype c) -> std::optional<QString> {
        return c == 0 ? QStringLiteral("2025-08-14") : QStringLiteral("12345");
    };
    g.model.reload();
    g.answer();
    // An unfinished fit could change the widths later and be mistaken for an effect of the
    // appearance. Stopping here also leaves the light appearance in place, as nothing has changed
    // it yet.
    ASSERT_FALSE(g.grid->needsContentSizing());
    g.header().resizeSection(3, 140);
    const QList<int> before{g.width(0), g.width(1), g.width(2), g.width(3)};
    // Starts from light, so each of the three steps is a real change, and dark is entered twice.
    for (const AppAppearance appearance : {AppAppearance::Dark, AppAppearance::Light, AppAppearance::Dark}) {
        AppAppearances::apply(appearance);
        g.answer();
        EXPECT_EQ((QList<int>{g.width(0), g.width(1), g.width(2), g.width(3)}), before);
        EXPECT_FALSE(g.grid->userWidth(0, QStringLiteral("when"))) << "the grid's width stays the grid's";
    }
    // The appearance is application-wide, so it is put back for the tests that follow.
    AppAppearances::apply(AppAppearance::Light);
}

TEST(DataGridWidths, RowLabels)
{
    // Builds a new grid for each count, because a label column that has grown keeps its width, as
    // the end of this test shows.
    const auto numbersWidth = [](qint64 rows) {
        Grid g(rows);
        g.answer();
        return g.width(0);
    };
    const qreal digit = DataGridStyle::rowLabelDigitWidth();
    // Room is kept for at least two digits, so 9 and 99 rows give the same width. Beyond that the
    // digits of the row count decide: 1000 gives 4 digits plus 20, and 10'000'000 gives 8 digits
    // plus 20.
    EXPECT_EQ(numbersWidth(9), numbersWidth(99));
    EXPECT_EQ(numbersWidth(9), ceilWidth(digit * 2 + 20));
    EXPECT_EQ(numbersWidth(1000), ceilWidth(digit * 4 + 20));
    EXPECT_EQ(numbersWidth(10'000'000), ceilWidth(digit * 8 + 20));

    Grid g(30);
    g.names = QStringList{QStringLiteral("Cadillac Fleetwood Brougham")};
    g.answer();
    const int wide = g.width(0);
    EXPECT_GT(wide, 60);
    // The reload brings a much shorter name, and the label column must not shrink to it.
    g.names = QStringList{QStringLiteral("x")};
    g.model.reload();
    g.answer();
    EXPECT_EQ(g.width(0), wide);
}

TEST(DataGridKeys, ArrowsMoveTheSelectedColumn)
{
    // `start` and `expected` are data columns, 0 to 2, with nullopt for no selection.
    struct Case {
        const char *name;
        std::optional<qint64> start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<qint64> expected;
    };
    // Plain arrows stop at either end instead of wrapping. Shift, Control, Alt or Meta leaves the
    // selection alone, while the keypad flag, which some platforms set on arrow keys, must not
    // count as a modifier.
    const Case cases[] = {
        {"left from none: the last", std::nullopt, Qt::Key_Left, Qt::NoModifier, 2},
        {"right from none: the first", std::nullopt, Qt::Key_Right, Qt::NoModifier, 0},
        {"left at the start", 0, Qt::Key_Left, Qt::NoModifier, 0},
        {"right at the end", 2, Qt::Key_Right, Qt::NoModifier, 2},
        {"right", 0, Qt::Key_Right, Qt::NoModifier, 1},
        {"the keypad flag", 1, Qt::Key_Left, Qt::KeypadModifier, 0},
        {"with Shift", 1, Qt::Key_Left, Qt::ShiftModifier, 1},
        {"with Control", 1, Qt::Key_Right, Qt::ControlModifier, 1},
        {"with Alt", 1, Qt::Key_Right, Qt::AltModifier, 1},
        {"with Meta", 1, Qt::Key_Left, Qt::MetaModifier, 1},
    };
    Grid g(20);
    g.answer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start, so the order of the cases does not matter, save that the
        // last one leaves column 1 selected for the check after the loop.
        g.model.setSelectedColumn(c.start);
        QTest::keyClick(&g.table(), c.key, c.modifiers);
        EXPECT_EQ(g.model.selectedColumn(), c.expected);
    }
    // The table counts sections: data column 1 is highlighted as section 2.
    EXPECT_EQ(g.table().highlightedColumn(), 2);
}

TEST(DataGridClicks, SelectColumnsAndRows)
{
    Grid g(20);
    g.answer();
    QWidget *viewport = g.table().viewport();
    // Rows are 22 high, so this is the middle of row 1: one full row and half of the next.
    const int rowY = 22 + 11;
    const auto centre = [&](int column) {
        return g.header().sectionViewportPosition(column) + g.header().sectionSize(column) / 2;
    };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(centre(2), rowY));
    EXPECT_EQ(g.model.selectedColumn(), 1);
    EXPECT_TRUE(g.table().selection().contains(1));
    // A click on the row labels must neither move nor clear the selected column.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(centre(0), rowY));
    EXPECT_EQ(g.model.selectedColumn(), 1);
    const int beyond = g.header().length() + 20;
    // The space past the last column has to lie inside the viewport, or the click below would not
    // test it.
    ASSERT_LT(beyond, viewport->width());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(beyond, rowY));
    EXPECT_EQ(g.model.selectedColumn(), 1);
    // y is 22 * 4 + 3 = 91, just inside row 4. The plain clicks before it were on row 1, so Shift
    // extends from there over rows 1 to 4, four in all.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(centre(1), 22 * 4 + 3));
    EXPECT_EQ(g.table().selection().count(), 4);
    g.table().selectAll();
    EXPECT_EQ(g.table().selection().count(), 20);
}

TEST(DataGridHeader, ClicksSortAndPressesDarken)
{
    Grid g(20);
    g.answer();
    QWidget *viewport = g.header().viewport();
    const int left = g.header().sectionViewportPosition(3);
    const QPoint middle(left + g.header().sectionSize(3) / 2, 26);
    using Sort = DataHeaderItem::Sort;
    // Three clicks on the same header go round the whole cycle and end unsorted, which the check
    // after the loop relies on.
    const Sort expected[] = {Sort::ascending, Sort::descending, Sort::none};
    for (const Sort sort : expected) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, middle);
        // Lets pending events run, so that the header item is read after the sort has reached it.
        QCoreApplication::processEvents();
        EXPECT_EQ(g.grid->headerItem(3)->sort, sort);
    }
    EXPECT_EQ(g.model.sortColumn(), std::nullopt);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, middle);
    EXPECT_EQ(g.model.sortColumn(), std::nullopt);

    QTest::mousePress(viewport, Qt::LeftButton, {}, middle);
    EXPECT_EQ(g.header().pressedColumn(), 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, middle);
    EXPECT_EQ(g.header().pressedColumn(), -1);
    // Three pixels from the section's left edge is where a press takes the resize handle, so the
    // column must not be shown as pressed.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(left + 3, 26));
    EXPECT_EQ(g.header().pressedColumn(), -1);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(left + 3, 26));
    // Section 0, the row labels, has no header item.
    EXPECT_FALSE(g.grid->headerItem(0));
}

TEST(DataGridPaging, TheEndOfAMillionRows)
{
    Grid g(1'000'000);
    g.answer();
    // Drops the asks still waiting, so that the windows checked below come from the jump to the
    // end alone.
    g.source.pages.clear();
    QScrollBar *bar = g.table().verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(test::waitUntil([&] { return !g.source.pages.isEmpty(); }));
    QCoreApplication::processEvents();
    // Only the last pages: those in view and, before them, the prefetch page.
    for (const auto &[offset, limit] : g.source.windows())
        EXPECT_GE(offset, 1'000'000 - 3 * 200) << offset;
    g.answer();
    // The upper end is exclusive: the last row is 999'999, so a view that reaches it ends at
    // 1'000'000.
    const IndexRange shown = g.table().visibleRows();
    EXPECT_EQ(shown.upper, 1'000'000);
    // Section 0 gives the row's label, counted from 1, so row 999'999 reads 1000000.
    EXPECT_EQ(g.grid->cell(999'999, 0).display, QStringLiteral("1000000"));
    EXPECT_EQ(g.grid->cell(999'999, 1).state.kind(), CellState::Kind::Value);
    // A row count change does not reset the widths.
    const int width = g.width(2);
    // Halves the rows while the view stands at the very end, past the new last row.
    g.filtered = 500'000;
    g.model.setFilter(QStringLiteral("v"));
    EXPECT_TRUE(test::waitUntil([&] { return !g.source.pages.isEmpty(); }));
    g.answer();
    EXPECT_EQ(g.table().rowCount(), 500'000);
    EXPECT_EQ(g.width(2), width);
}

TEST(DataGridScreens, LoadingRowsAndTheSelectedColumn)
{
    test::inBothAppearances([](const QString &suffix) {
        Grid g(5000);
        g.answer();
        g.source.pages.clear();
        g.model.setSelectedColumn(1);
        g.table().verticalScrollBar()->setValue(2000);
        EXPECT_TRUE(test::waitUntil([&] { return !g.source.pages.isEmpty(); }));
        // The asks of the jump have arrived but none is answered, so the row must be in the
        // loading state when the first picture is taken. The answer comes only after that, for the
        // second picture.
        EXPECT_EQ(g.grid->cell(2000, 1).state, CellState::loading());
        test::saveScreen(*g.container, QStringLiteral("data-loading") + suffix);
        g.answer();
        test::saveScreen(*g.container, QStringLiteral("data-selected-column") + suffix);
    });
}

namespace {

// The colour that covers most of `area` of `image` other than `ground`.
QColor mostOfAreaBut(const QImage &image, const QRect &area, const QColor &ground)
{
    // Counts each colour in the part of the area that lies inside the image; an area wholly
    // outside gives no rounds of the loops.
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Alpha is forced to opaque on both sides, so pixels are compared by their red, green
            // and blue alone.
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (pixel != (ground.rgb() | 0xff000000u))
                ++counts[pixel];
        }
    }
    // If nothing but ground is found, the ground itself is returned. Its contrast with itself is
    // 1, so a chart that was not drawn fails the 3 : 1 check.
    QRgb most = ground.rgb();
    int best = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return QColor::fromRgb(most);
}

} // namespace

// A column's sparkline (a histogram's bars and baseline, a category's
// bars, on a selected column's tint too) and the inspector's histogram
// stand 3 : 1 apart from the grid's ground in both appearances.
TEST(DataGridScreens, ChartsStandApartFromTheGrid)
{
    test::inBothAppearances([](const QString &suffix) {
        Grid g(5000);
        g.answer();
        // The columns in view ask one after another.
        for (qsizetype asked = 0; asked < g.source.columns.size(); ++asked) {
            // Waits in each round, because the next column's ask comes only after this one is
            // answered.
            ASSERT_TRUE(test::waitUntil([&] { return !g.source.profiles.isEmpty(); })) << asked;
            FakeDataSource::ProfileAsk ask = g.source.profiles.takeFirst();
            ColumnProfile profile;
            profile.name = g.source.columns.at(ask.column).name;
            profile.n = 5000;
            // Columns 0 and 2 get histograms and column 1 gets categories, so both kinds of
            // sparkline are drawn and the category bars are the ones on the selected tint.
            if (ask.column % 2 == 0)
                profile.histogram = {40, 120, 300, 520, 610, 480, 260, 90, 30, 10};
            else
                profile.top = {TopValue{QStringLiteral("a"), 2600}, TopValue{QStringLiteral("b"), 1500},
                               TopValue{QStringLiteral("c"), 900}};
            if (ask.context)
                ask.completion(profile);
        }
        // The data's second column, the header's third section.
        const int selected = 1;
        g.model.setSelectedColumn(selected);
        QCoreApplication::processEvents();
        test::saveScreen(*g.container, QStringLiteral("data-sparklines") + suffix);
        const QImage header = g.header().viewport()->grab().toImage();
        const qreal ratio = g.header().viewport()->devicePixelRatioF();
        const QPalette &palette = g.header().palette();
        for (int column = 1; column <= 3; ++column) {
            SCOPED_TRACE(column);
            QColor ground = SystemColors::controlBackground(palette);
            // The selected column's ground is the accent at a tenth of its strength over the plain
            // background, so its bars are measured against that mixture.
            if (column == selected + 1)
                ground = ColorContrast::over(SystemColors::withAlpha(SystemColors::accent(palette), 0.1), ground);
            // The chart stands at the right of the column, under its name.
            const int left = g.header().sectionViewportPosition(column);
            const int width = g.header().sectionSize(column);
            // The lower right part of the section, in image pixels. Section positions are logical
            // and are multiplied by the ratio, while the image height is in pixels already. At a
            // ratio of 2, a section at 100 and 120 wide starts the area at (100 + 60) * 2 = 320.
            const QRect chart(int((left + width / 2) * ratio), int(header.height() / 2),
                              int((width / 2 - DataHeaderView::contentInset) * ratio), header.height() / 2 - 2);
            const QColor bars = mostOfAreaBut(header, chart, ground);
            EXPECT_GE(ColorContrast::ratio(bars, ground), 3) << bars.name().toStdString() << " on "
                                                              << ground.name().toStdString();
        }

        QWidget group;
        group.setAutoFillBackground(true);
        QPalette colors = group.palette();
        // Gives the group the same ground as the grid, so the inspector's histogram is judged
        // against the same colour as the sparklines.
        colors.setColor(QPalette::Window, SystemColors::controlBackground(colors));
        group.setPalette(colors);
        auto *layout = new QVBoxLayout(&group);
        auto *histogram = new HistogramChart({3, 9, 14, 20, 11, 4}, ColumnInspector::Range{0, 60}, &group);
        layout->addWidget(histogram);
        group.resize(280, HistogramChart::chartHeight + 24);
        // Shown before it is grabbed, so that the layout has given the chart its size and the bar
        // rectangles match what is drawn.
        group.show();
        test::saveScreen(group, QStringLiteral("column-histogram") + suffix);
        const QImage drawn = histogram->grab().toImage();
        for (const ColumnInspector::Bin &bin : histogram->bins()) {
            // Bar rectangles are logical, the grabbed image is in device pixels. The centre of the
            // bar keeps clear of its softened edges.
            const QPointF middle = histogram->barRect(bin).center() * histogram->devicePixelRatioF();
            const QColor bar = drawn.pixelColor(middle.toPoint());
            EXPECT_GE(ColorContrast::ratio(bar, SystemColors::controlBackground(colors)), 3)
                << bar.name().toStdString() << " on " << SystemColors::controlBackground(colors).name().toStdString();
        }
    });
}
