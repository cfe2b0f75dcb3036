// The workspace's plots with the real R: plot events into the store and
// the console, redrawing zoomed pages, the debounced plot size, removal,
// clearing and restarts.
#include "LiveWorkspace.h"

#include "Panes/PlotStore.h"

#include <QSignalSpy>

using namespace vesk;
using test::LiveWorkspace;
using test::waitUntil;

namespace {

// Counts, in R, the kernel's size and redraw requests as they arrive.
const char *countRequests = R"(local({
    v <- get(".vesk", envir = as.environment("vesk:kernel"))
    size <- v$setPlotSize
    render <- v$renderPlot
    .GlobalEnv$sizes <- character()
    .GlobalEnv$renders <- 0L
    assign("setPlotSize", function(id, ...) {
        .GlobalEnv$sizes <- c(.GlobalEnv$sizes, paste(c(...)[1:2], collapse = "x"))
        size(id, ...)
    }, envir = v)
    assign("renderPlot", function(id, ...) {
        .GlobalEnv$renders <- .GlobalEnv$renders + 1L
        render(id, ...)
    }, envir = v)
}))";

class WorkspacePlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        live.workspace->startR(false);
        ASSERT_TRUE(live.idle());
    }

    PlotStore &plots() { return live.workspace->plots(); }
    // What R printed for `code`.
    QString printed(const QString &code)
    {
        live.run(code);
        const QList<ConsoleModel::Cell> &cells = live.workspace->console().cells();
        QString text;
        if (!cells.isEmpty() && cells.last().code == code) {
            for (const ConsoleModel::Item &item : cells.last().items) {
                if (const auto *output = std::get_if<ConsoleModel::Item::Output>(&item.kind))
                    text += output->text;
            }
        }
        return text.trimmed();
    }
    int plotItems(const QString &code)
    {
        const ConsoleModel::Cell *cell = live.cellOf(code);
        int count = 0;
        if (cell) {
            for (const ConsoleModel::Item &item : cell->items)
                count += std::holds_alternative<ConsoleModel::Item::Plot>(item.kind);
        }
        return count;
    }

    LiveWorkspace live;
};

} // namespace

TEST_F(WorkspacePlots, EventsFillTheStoreAndTheConsole)
{
    Workspace &ws = *live.workspace;
    ws.viewState().setInspectorTab(InspectorTab::Help);
    ws.viewState().setShowInspector(false);
    live.run(QStringLiteral("for (i in 1:3) plot(i)"));
    ASSERT_EQ(plots().pages().size(), 3);
    EXPECT_EQ(plotItems(QStringLiteral("for (i in 1:3) plot(i)")), 3);
    EXPECT_EQ(plots().selectedPage(), plots().pages().last().id);
    EXPECT_FALSE(plots().pages().last().image.isNull());
    // The tab follows a new page; the column's visibility stays the user's.
    EXPECT_EQ(ws.viewState().inspectorTab(), InspectorTab::Plots);
    EXPECT_FALSE(ws.viewState().showInspector());

    // A zoomed page is drawn again at its zoom rather than replaced.
    const qint64 page = plots().pages().last().id;
    const PlotZoom zoom{{2, 4}, {2, 4}};
    plots().setZoom(zoom, page);
    const qint64 revision = plots().page(page)->revision;
    live.run(QStringLiteral("abline(h = 3)"));
    ASSERT_TRUE(waitUntil([&] { return plots().page(page)->revision > revision; }, 30000));
    ASSERT_TRUE(plots().page(page)->geometry);
    EXPECT_EQ(plots().page(page)->geometry->window(), zoom);
    EXPECT_EQ(plots().page(page)->zoom, zoom);

    // A reply for a page whose zoom changed meanwhile is dropped.
    const qint64 before = plots().page(page)->revision;
    ws.renderPlot(page);
    plots().setZoom(std::nullopt, page);
    live.run(QStringLiteral("y <- 2"));
    EXPECT_EQ(plots().page(page)->revision, before);
}

TEST_F(WorkspacePlots, PlotSizeIsRoundedFilteredAndDebounced)
{
    Workspace &ws = *live.workspace;
    live.run(QString::fromUtf8(countRequests));
    QSignalSpy sized(&ws, &Workspace::lastPlotSizeChanged);
    const struct {
        const char *name;
        QSizeF reported;
        QSizeF stored;
    } cases[] = {
        {"a side just under 120 rounds up", {119.9, 400}, {120, 400}},
        {"a side under 116 is ignored", {115, 600}, {120, 400}},
        {"not a number is ignored", {qQNaN(), 600}, {120, 400}},
        {"halves away from zero", {804, 803.9}, {808, 800}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ws.plotAreaResized(c.reported);
        EXPECT_EQ(ws.lastPlotSize(), c.stored);
    }
    EXPECT_EQ(sized.size(), 2);
    // Nothing is sent until the reports stop; with nothing selected only
    // the size goes.
    ASSERT_TRUE(waitUntil([&] { return printed(QStringLiteral("cat(sizes)")) == QStringLiteral("808x800"); }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("0"));

    // The same rounded size twice sends nothing; five quick reports send
    // one size and one redraw of the selected page.
    live.run(QStringLiteral("plot(cars)"));
    ASSERT_EQ(plots().pages().size(), 1);
    ws.plotAreaResized({807, 801});
    for (int width : {500, 504, 512, 520, 528})
        ws.plotAreaResized({double(width), 400});
    const qint64 revision = plots().pages().first().revision;
    ASSERT_TRUE(waitUntil([&] { return plots().pages().first().revision > revision; }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(sizes)")), QStringLiteral("808x800 528x400"));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("1"));
    EXPECT_EQ(plots().pages().first().imageSize(), QSizeF(528, 400));
}

TEST_F(WorkspacePlots, RemoveClearAndRestart)
{
    Workspace &ws = *live.workspace;
    live.run(QStringLiteral("plot(1); plot(2)"));
    ASSERT_EQ(plots().pages().size(), 2);
    const qint64 first = plots().pages().first().id;
    // The store changes at once, before R hears of it.
    ws.removePlot(first);
    EXPECT_EQ(plots().pages().size(), 1);
    ws.removePlot(first);
    ws.removePlot(987654);
    // Also for a page R no longer knows: R answers, and the queue goes on.
    EXPECT_EQ(printed(QStringLiteral("cat(1)")), QStringLiteral("1"));
    ws.clearPlots();
    EXPECT_TRUE(plots().pages().isEmpty());
    EXPECT_FALSE(plots().selectedPage());
    // R kept nothing either: the next page is new and the only one.
    live.run(QStringLiteral("plot(3)"));
    ASSERT_EQ(plots().pages().size(), 1);
    EXPECT_GT(plots().pages().first().id, first + 1);

    ws.restartR();
    EXPECT_TRUE(plots().pages().isEmpty());
    ASSERT_TRUE(live.idle());
}
