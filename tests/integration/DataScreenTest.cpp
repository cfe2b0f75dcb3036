// The data screen over the real R: its summary and filter, the column
// inspector against R's own statistics, switching between the grid and the
// problem state, copying values back into R, and the screens.
#include "LiveWorkspace.h"
#include "QtPrinters.h"
#include "../Vesk/Screens.h"

#include "Data/ColumnInspector.h"
#include "Data/DataFormat.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataGridStyle.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "Support/ColorContrast.h"
#include "Views/DataScreen/ColumnInspectorView.h"
#include "Views/DataScreen/DataScreen.h"
#include "Views/DataScreen/HistogramChart.h"
#include "Views/DataScreen/ShareBar.h"
#include "Views/DataScreen/TopValueRow.h"
#include "Views/PaneEmptyState.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace vesk;
using vesk::test::LiveWorkspace;

namespace {

// Starts R and waits until it is idle before the first run(), so a test body can run code from its
// first line. mtcars and iris normally live in a package environment, which is why they are
// assigned to their own names here.
struct LiveScreen : LiveWorkspace {
    LiveScreen()
    {
        workspace->startR(false);
        EXPECT_TRUE(idle());
        // Views read names from the global environment only.
        run(QStringLiteral("mtcars <- mtcars; iris <- iris"));
    }
    // Runs code in the live R and returns its trimmed output. A failed run is recorded with the
    // code as its message, but the test goes on with whatever was printed. Callers print with
    // cat(), which leaves out the [1] that R's own printing puts in front.
    QString printed(const QString &code)
    {
        const ExecResult result = run(code);
        EXPECT_TRUE(result.ok) << code.toStdString();
        return result.output.trimmed();
    }
    // Opens expr with its own text as the title, then looks the document up by that exact text. An
    // item may hold no data document, so data() is tested before expr() is read. Returns null when
    // nothing matches.
    std::shared_ptr<DataDocument> open(const QString &expr)
    {
        workspace->documents().openData(expr, expr);
        for (const OpenItem &item : workspace->documents().items()) {
            if (item.data() && item.data()->expr() == expr)
                return item.data();
        }
        return nullptr;
    }
};

// A shown DataScreen over one document. The document is declared first, so it exists before the
// screen is built from it and its reference is dropped only after the screen is gone. Nothing here
// closes the tab: the store keeps the document, with its sort, filter and selection, after a
// Screen goes out of scope.
struct Screen {
    std::shared_ptr<DataDocument> document;
    std::unique_ptr<DataScreen> screen;
    Screen(LiveScreen &t, const QString &expr, QSize size = QSize(900, 520))
        : document(t.open(expr)), screen(std::make_unique<DataScreen>(*t.workspace, document))
    {
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    DataGridModel &model() const { return document->model(); }
    DataGridController &grid() const { return screen->grid(); }
    // Waits for a finished load and for the first cell to hold something other than the loading
    // placeholder. With zero filtered rows there is no first cell, so that part is skipped. A
    // timeout gives false and records no failure, hence the ASSERT_TRUE around the calls. Column
    // profiles may still be on their way when this returns true.
    bool settled() const
    {
        return test::waitUntil(
            [&] {
                return model().hasLoaded() && !model().isLoading() &&
                       (model().filteredRows() == 0 || model().cell(0, 0).kind() != CellState::Kind::Loading);
            },
            60000);
    }
    // Selects a data column, counted from 0 without the row names, and waits for the inspector,
    // which needs the column's profile from R. The pointer belongs to the screen and is good only
    // while the inspector is shown: an error or a cleared selection removes it.
    ColumnInspectorView *inspect(qint64 column) const
    {
        model().setSelectedColumn(column);
        EXPECT_TRUE(test::waitUntil([&] { return screen->inspector() != nullptr; }, 60000));
        return screen->inspector();
    }
    // Copies through the grid and waits for the clipboard to change.
    QString copied(const std::function<void()> &copy) const
    {
        // An invisible character serves as the marker. Without it, a copy that yields the text
        // already on the clipboard could not be told from a copy that has not happened yet.
        QGuiApplication::clipboard()->setText(QStringLiteral("\u2063"));
        copy();
        EXPECT_TRUE(test::waitUntil([] { return QGuiApplication::clipboard()->text() != QStringLiteral("\u2063"); }, 60000));
        return QGuiApplication::clipboard()->text();
    }
};

double number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return value;
}

} // namespace

// Checks the wording without R or a window. Equal counts give one number, different ones give "120
// of 12,345 rows". The noun follows the total, so a single match out of 12,345 still reads "rows".
// Row counts are grouped with commas but the column count is not, as in "10000 columns". The
// locale is passed in so that the result does not depend on the machine.
TEST(DataScreen, SummaryLines)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        qint64 total;
        qint64 filtered;
        qsizetype columns;
        const char *text;
    } cases[] = {
        {12345, 12345, 3, "12,345 rows \u00B7 3 columns"},
        {12345, 120, 3, "120 of 12,345 rows \u00B7 3 columns"},
        {1, 1, 1, "1 row \u00B7 1 column"},
        {10000000, 10000000, 1, "10,000,000 rows \u00B7 1 column"},
        {12345, 1, 2, "1 of 12,345 rows \u00B7 2 columns"},
        {5, 5, 10000, "5 rows \u00B7 10000 columns"},
        {0, 0, 0, "0 rows \u00B7 0 columns"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataScreen::summaryText(c.total, c.filtered, c.columns, english), QString::fromUtf8(c.text));
}

TEST(DataScreen, TypingInTheFilterNarrowsTheRows)
{
    LiveScreen t;
    // 12345 divides evenly by three, so each of the words falls on 4115 rows. The words occur only
    // in g: neither the digits of id nor the constant 0.5 can match "beta", so the filtered count
    // can be compared with a plain count over g.
    t.run(QStringLiteral("big <- data.frame(id = 1:12345, g = rep(c('alpha', 'beta', 'gamma'), length.out = 12345), x = 0.5)"));
    Screen s(t, QStringLiteral("big"));
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.screen->titleLabel()->text(), QStringLiteral("big"));
    // Once the profiles of the columns in view are in, the summary says
    // nothing of what R does.
    ASSERT_TRUE(test::waitUntil([&] { return s.model().waitingFor().isEmpty(); }, 60000));
    EXPECT_EQ(s.screen->summaryLabel()->text(), DataScreen::summaryText(12345, 12345, 3));
    EXPECT_EQ(s.screen->filterField()->placeholderText(), QStringLiteral("Filter rows"));
    EXPECT_LE(s.screen->filterField()->maximumWidth(), 220);

    const qint64 betas = t.printed(QStringLiteral("cat(sum(big$g == 'beta'))")).toLongLong();
    QTest::keyClicks(s.screen->filterField(), QStringLiteral("beta"));
    // The model takes the new filter during the key presses, so this needs no wait. Only the
    // matching rows come later from R.
    EXPECT_EQ(s.model().filter(), QStringLiteral("beta"));
    ASSERT_TRUE(test::waitUntil([&] { return s.model().filteredRows() == betas; }, 60000));
    // The count comes before the filtered page and its profiles; the summary
    // names that work until it is done, then only the rows.
    EXPECT_TRUE(test::waitUntil([&] { return s.model().waitingFor().isEmpty(); }, 60000));
    EXPECT_EQ(s.screen->summaryLabel()->text(), DataScreen::summaryText(12345, betas, 3));

    // The keys are added to what the field already holds, so the filter is now "betazzz", which no
    // row contains. Zero rows alone would not be enough to wait for: the grid's message is read
    // once the load has ended too.
    QTest::keyClicks(s.screen->filterField(), QStringLiteral("zzz"));
    ASSERT_TRUE(test::waitUntil([&] { return s.model().filteredRows() == 0 && !s.model().isLoading(); }, 60000));
    EXPECT_EQ(s.grid().message(), QStringLiteral("No matching rows"));
    s.screen->filterField()->clear();
    ASSERT_TRUE(test::waitUntil([&] { return s.model().filteredRows() == 12345; }, 60000));
    EXPECT_EQ(s.grid().message(), QString());

    // A filter set elsewhere shows in the field without echoing back.
    s.model().setFilter(QStringLiteral("gam"));
    EXPECT_EQ(s.screen->filterField()->text(), QStringLiteral("gam"));
    EXPECT_EQ(s.screen->reloadButton()->toolTip(), QStringLiteral("Reload"));
    // The click starts the load before it returns, so isLoading() is checked without a wait. The
    // filter "gam" is still set, so the reload brings back filtered rows.
    s.screen->reloadButton()->click();
    EXPECT_TRUE(s.model().isLoading());
    EXPECT_TRUE(s.settled());
}

// Takes the expected figures from R itself instead of writing them down, and goes through three
// kinds of column: numbers with a histogram, a factor with its most frequent values, and dates
// with a range.
TEST(DataScreen, TheInspectorAgreesWithR)
{
    LiveScreen t;
    {
        Screen s(t, QStringLiteral("mtcars"));
        ASSERT_TRUE(s.settled());
        ColumnInspectorView *inspector = s.inspect(0);
        ASSERT_NE(inspector, nullptr);
        EXPECT_EQ(inspector->sectionTitles(), (QStringList{"", "Statistics", "Distribution"}));
        // Seventeen significant digits are enough to carry a double through text and back
        // unchanged, so the expected values lose nothing on the way out of R.
        const QStringList r =
            t.printed(QStringLiteral("s <- summary(mtcars$mpg); cat(sprintf('%.17g', c(s[['Min.']], s[['Max.']], "
                                     "mean(mtcars$mpg), median(mtcars$mpg), sd(mtcars$mpg))), sep = '|')"))
                .split(u'|');
        ASSERT_EQ(r.size(), 5);
        const char *labels[] = {"Minimum", "Maximum", "Mean", "Median", "Standard deviation"};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(labels[i]);
            const double expected = number(r[i]);
            EXPECT_EQ(inspector->rowValue(QString::fromLatin1(labels[i])), DataFormat::number(expected, 5));
            // The tolerance is the largest relative error that rounding to five significant digits
            // can cause. The mean, 20.090625, becomes 20.091: it is off by 0.000375, and the limit
            // here is about 0.001. This check reads the shown text back as a number, so it would
            // also catch a formatter that is wrong in the same way on both sides of the line
            // above.
            EXPECT_NEAR(number(inspector->rowValue(QString::fromLatin1(labels[i]))), expected, std::abs(expected) * 5e-5);
        }
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Values")), QStringLiteral("32"));
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Missing")), QStringLiteral("0"));
        ASSERT_NE(inspector->histogram(), nullptr);
        const ColumnProfile *profile = s.model().profile(0);
        ASSERT_NE(profile, nullptr);
        EXPECT_FALSE(profile->histogram.isEmpty());
        EXPECT_EQ(inspector->histogram()->bins().size(), profile->histogram.size());
        // These are the smallest and largest mpg, not rounded outward to neat ticks, which is also
        // why the first bar's description has to begin with 10.4.
        EXPECT_EQ(inspector->histogram()->range(), (ColumnInspector::Range{10.4, 33.9}));
        EXPECT_GE(inspector->histogram()->xTicks().size(), 3);
        // Each bar reads its bounds and its count.
        QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(inspector->histogram());
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Histogram"));
        // A screen reader walks the chart as a tree with one child for each bin. The checks below
        // go both ways, from chart to bar and from bar back to chart and index, since a bar that
        // names the wrong parent or index breaks that walk.
        ASSERT_EQ(chart->childCount(), inspector->histogram()->bins().size());
        const ColumnInspector::Bin &first = inspector->histogram()->bins().first();
        QAccessibleInterface *bar = chart->child(0);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(QAccessible::Name), HistogramChart::barDescription(first));
        EXPECT_TRUE(bar->text(QAccessible::Name).startsWith(QStringLiteral("10.4 to ")));
        EXPECT_EQ(bar->text(QAccessible::Value), DataFormat::count(first.count));
        EXPECT_EQ(chart->indexOfChild(bar), 0);
        EXPECT_EQ(bar->parent(), chart);
    }
    {
        Screen s(t, QStringLiteral("iris"));
        ASSERT_TRUE(s.settled());
        // Species is the fifth column, index 4: three levels of 50 flowers each among 150. Each
        // row therefore shows 50, and its bar fills a third of its width, give or take half a
        // pixel.
        ColumnInspectorView *inspector = s.inspect(4);
        ASSERT_NE(inspector, nullptr);
        EXPECT_TRUE(inspector->sectionTitles().contains(QStringLiteral("Most frequent")));
        EXPECT_EQ(inspector->histogram(), nullptr);
        // Lets events already posted, such as layout requests, run before the widths of the bars
        // are read.
        QCoreApplication::processEvents();
        const QList<TopValueRow *> rows = inspector->findChildren<TopValueRow *>();
        ASSERT_EQ(rows.size(), 3);
        for (TopValueRow *row : rows) {
            EXPECT_EQ(row->countLabel()->text(), QStringLiteral("50"));
            EXPECT_EQ(row->percentLabel()->text(), DataFormat::percent(50, 150));
            EXPECT_NEAR(row->shareBar()->fillWidth(), row->shareBar()->width() / 3.0, 0.5);
        }
    }
    {
        // 2024 is a leap year, so 365 days after January 1 is December 31 of the same year. The NA
        // is one value in four, which gives "1 (25%)". It must not disturb the earliest and latest
        // dates. Dates have no mean, and rowValue() answers that with an empty string.
        t.run(QStringLiteral("days <- data.frame(d = as.Date('2024-01-01') + c(0, 40, NA, 365), n = 1:4)"));
        Screen s(t, QStringLiteral("days"));
        ASSERT_TRUE(s.settled());
        ColumnInspectorView *inspector = s.inspect(0);
        ASSERT_NE(inspector, nullptr);
        EXPECT_TRUE(inspector->sectionTitles().contains(QStringLiteral("Range")));
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Earliest")), QStringLiteral("2024-01-01"));
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Latest")), QStringLiteral("2024-12-31"));
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Mean")), QString());
        EXPECT_EQ(inspector->rowValue(QStringLiteral("Missing")), QStringLiteral("1 (25%)"));
    }
}

TEST(DataScreen, ContentSwitchesBetweenGridAndProblem)
{
    LiveScreen t;
    Screen s(t, QStringLiteral("mtcars"));
    // Selected before its profile arrives: no inspector yet.
    s.model().setSelectedColumn(1);
    EXPECT_EQ(s.screen->inspector(), nullptr);
    ASSERT_TRUE(s.settled());
    ASSERT_TRUE(test::waitUntil([&] { return s.screen->inspector() != nullptr; }, 60000));
    EXPECT_EQ(s.screen->inspector()->profile().name, QStringLiteral("cyl"));

    // Sets the error straight on the model, with no failing R call behind it. The screen follows
    // within the call: the checks run at once, with no event loop in between.
    s.model().setError(QStringLiteral("Something went wrong."));
    EXPECT_FALSE(s.screen->showsGrid());
    EXPECT_EQ(s.screen->inspector(), nullptr);
    ASSERT_NE(s.screen->problemState(), nullptr);
    QStringList texts;
    for (QLabel *label : s.screen->problemState()->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Can\u2019t show this data"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Something went wrong."))) << texts.join(u'|').toStdString();

    // The selection outlived the error and the profile is already there, so the inspector comes
    // back at once, without another wait.
    s.model().setError(std::nullopt);
    EXPECT_TRUE(s.screen->showsGrid());
    EXPECT_EQ(s.screen->problemState(), nullptr);
    EXPECT_NE(s.screen->inspector(), nullptr) << "the column is still selected";

    s.model().setError(QStringLiteral("Again."));
    // The selection is dropped while the problem state covers the grid. When the grid returns, the
    // screen has to go by the current selection and not bring back the inspector it had before the
    // error.
    s.model().setSelectedColumn(std::nullopt);
    s.model().setError(std::nullopt);
    EXPECT_TRUE(s.screen->showsGrid());
    EXPECT_EQ(s.screen->inspector(), nullptr);
}

// Two ways of copying are checked by feeding the clipboard back to R: one column as an R
// expression, and the whole table as tab-separated text.
TEST(DataScreen, CopiedValuesReadBackIntoR)
{
    LiveScreen t;
    // Each column has a missing value plus something that is easy to lose: an exponent, integers
    // that must not turn into doubles, factor levels, a leap day and the epoch. The backslashes
    // pass through C++ and then R, so the texts in R hold a quote, a single backslash and a real
    // line feed.
    t.run(QStringLiteral("kinds <- data.frame(num = c(1.5, -2.25, 1e10, NA), int = c(3L, NA, -7L, 0L), "
                         "fac = factor(c('b', 'a', NA, 'b')), day = as.Date(c('2024-02-29', NA, '1970-01-01', '2000-12-31')), "
                         "txt = c('say \"hi\"', 'back\\\\slash', 'line\\nfeed', NA), stringsAsFactors = FALSE)"));
    Screen s(t, QStringLiteral("kinds"));
    ASSERT_TRUE(s.settled());
    const QList<qint64> all{0, 1, 2, 3};
    const QStringList names{"num", "int", "fac", "day", "txt"};
    for (qsizetype column = 0; column < names.size(); ++column) {
        SCOPED_TRACE(names[column].toStdString());
        const QString vector = s.copied([&] { s.grid().copyVector(all, column); });
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        // identical() compares types and attributes as well as values, so 3 in place of 3L, or a
        // factor with other levels, prints FALSE. The copied text is pasted into the call as code,
        // which means it must be a complete R expression.
        EXPECT_EQ(t.printed(QStringLiteral("cat(identical(%1, kinds$%2))").arg(vector, names[column])), QStringLiteral("TRUE"))
            << vector.toStdString();
    }

    t.run(QStringLiteral("plain <- data.frame(a = c(1.5, NA, 3), b = c(1L, 2L, NA), c = c('x', NA, 'z y'), stringsAsFactors = FALSE)"));
    Screen rows(t, QStringLiteral("plain"));
    ASSERT_TRUE(rows.settled());
    rows.grid().tableView()->selectAll();
    const QString tsv = rows.copied([&] { rows.grid().tableView()->copy(); });
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/tab-separated-values"))), data->text());
    QFile file(t.folder.filePath(QStringLiteral("rows.tsv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tsv.toUtf8());
    file.close();
    // read.delim takes the first line as column names and turns NA back into a missing value. An
    // empty field in the text column c would come back as an empty string, so its missing value
    // has to be written as NA. On a difference all.equal returns a description instead of FALSE,
    // hence isTRUE around it.
    EXPECT_EQ(t.printed(QStringLiteral("cat(isTRUE(all.equal(read.delim('%1', stringsAsFactors = FALSE), plain)))")
                            .arg(file.fileName())),
              QStringLiteral("TRUE"))
        << tsv.toStdString();
}

// A data tab open while the appearance changes keeps every column's
// width, the fitted ones and the user's, and its dates whole.
TEST(DataScreen, ColumnWidthsOutlastAnAppearanceChange)
{
    LiveScreen t;
    // Starts from a known appearance, so that the first step of the loop, to Dark, is a real
    // change.
    AppAppearances::apply(AppAppearance::Light);
    t.run(QStringLiteral("set.seed(2); visits <- data.frame(when = as.Date('2025-08-01') + 0:399, "
                         "who = sample(c('ana', 'bo'), 400, TRUE), n = 1:400)"));
    Screen s(t, QStringLiteral("visits"));
    ASSERT_TRUE(s.settled());
    // The fitting to content has to be over before the widths are recorded, or a late fit would
    // look like a change caused by the appearance.
    ASSERT_TRUE(test::waitUntil([&] { return !s.grid().needsContentSizing(); }, 60000));
    DataHeaderView &header = *s.grid().headerView();
    // Section 0 holds the row numbers, so section 3 is n and section 1, checked below, is the date
    // column. The width set here stands for one dragged by the user.
    header.resizeSection(3, 150);
    const auto widths = [&] {
        QList<int> out;
        for (int i = 0; i < header.count(); ++i)
            out.append(header.sectionSize(i));
        return out;
    };
    const QList<int> before = widths();
    const int date = QFontMetrics(DataGridStyle::valueFont()).horizontalAdvance(QStringLiteral("2025-08-01"));
    EXPECT_GT(before[1], date);
    for (const AppAppearance appearance : {AppAppearance::Dark, AppAppearance::Light}) {
        SCOPED_TRACE(AppAppearances::rawValue(appearance).toStdString());
        AppAppearances::apply(appearance);
        // Leaves time for deferred work, so that a refit queued by the change would show up in the
        // widths.
        test::pumpEvents(300);
        EXPECT_EQ(widths(), before);
        test::saveScreen(*s.screen, QStringLiteral("data-screen-after-appearance-") + AppAppearances::rawValue(appearance));
    }
}

TEST(DataScreen, Screens)
{
    LiveScreen t;
    // The fixed seed gives the same rows on each run, so the saved pictures can be compared. The
    // kind column mixes empty strings with NA, which puts both in the picture of the text column.
    t.run(QStringLiteral("set.seed(1); events <- data.frame(when = as.Date('2023-03-01') + sample(0:700, 400, TRUE), "
                         "kind = sample(c('visit', 'call', '', NA), 400, TRUE), amount = round(rlnorm(400, 3), 2))"));
    test::inBothAppearances([&](const QString &suffix) {
        {
            Screen s(t, QStringLiteral("mtcars"), QSize(900, 660));
            ASSERT_TRUE(s.settled());
            ASSERT_NE(s.inspect(0), nullptr);
            test::saveScreen(*s.screen, QStringLiteral("data-screen-mtcars-mpg") + suffix);
            {
                // The filter field's border stands out from the bar around it.
                const QImage shot = s.screen->grab().toImage();
                const QRect field(s.screen->filterField()->mapTo(s.screen.get(), QPoint(0, 0)),
                                  s.screen->filterField()->size());
                // Widget positions are in logical pixels and the grabbed image is in device
                // pixels. At a ratio of 2, a field whose top is at 10 has its border on image row
                // 20. The sample is taken mid-width, away from the corners, and compared with a
                // point three logical pixels higher.
                const qreal scale = shot.devicePixelRatio();
                const QColor edge = shot.pixelColor(int(field.center().x() * scale), int(field.top() * scale));
                const QColor outside = shot.pixelColor(int(field.center().x() * scale), int((field.top() - 3) * scale));
                EXPECT_GE(ColorContrast::ratio(edge, outside), 3.0) << edge.name().toStdString() << " on "
                                                                        << outside.name().toStdString();
            }

            // The caller owns the menus that the grid returns. Each is declared after s, so it is
            // destroyed before the screen.
            std::unique_ptr<QMenu> header(s.grid().headerMenu(1));
            header->popup(s.screen->mapToGlobal(QPoint(200, 80)));
            test::saveScreen(*header, QStringLiteral("data-screen-header-menu") + suffix);
            header->hide();
            s.grid().tableClicked(2, 3);
            std::unique_ptr<QMenu> cells(s.grid().cellMenu(2, 3));
            ASSERT_NE(cells, nullptr);
            cells->popup(s.screen->mapToGlobal(QPoint(200, 80)));
            test::saveScreen(*cells, QStringLiteral("data-screen-cell-menu") + suffix);
            cells->hide();
        }
        {
            Screen s(t, QStringLiteral("iris"));
            ASSERT_TRUE(s.settled());
            ASSERT_NE(s.inspect(4), nullptr);
            test::saveScreen(*s.screen, QStringLiteral("data-screen-iris-species") + suffix);
        }
        {
            Screen s(t, QStringLiteral("events"));
            ASSERT_TRUE(s.settled());
            ASSERT_NE(s.inspect(0), nullptr);
            test::saveScreen(*s.screen, QStringLiteral("data-screen-dates") + suffix);
            ASSERT_NE(s.inspect(1), nullptr);
            test::saveScreen(*s.screen, QStringLiteral("data-screen-text") + suffix);
            s.model().setSelectedColumn(std::nullopt);
            QTest::keyClicks(s.screen->filterField(), QStringLiteral("call"));
            // The number of "call" rows depends on the random sample, so the test waits only for
            // fewer than the full 400.
            ASSERT_TRUE(test::waitUntil([&] { return s.model().filteredRows() < 400 && !s.model().isLoading(); }, 60000));
            ASSERT_TRUE(s.settled());
            test::saveScreen(*s.screen, QStringLiteral("data-screen-filtered") + suffix);
            // The document stays open for the second appearance, so clearing the field also leaves
            // it unfiltered for that pass.
            s.screen->filterField()->clear();
            s.grid().containerView()->showNote(QStringLiteral("The data changed while copying. Copy again."));
            test::saveScreen(*s.screen, QStringLiteral("data-screen-copy-note") + suffix);
        }
        {
            Screen s(t, QStringLiteral("no_such_frame"));
            ASSERT_TRUE(test::waitUntil([&] { return s.model().error().has_value(); }, 60000));
            test::saveScreen(*s.screen, QStringLiteral("data-screen-problem") + suffix);
        }
    });
}
