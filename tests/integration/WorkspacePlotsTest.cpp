// The workspace's plots with the real R: plot events into the store and
// the console, drawing the page on screen and zoomed pages, the debounced
// plot size, what R is asked to draw and when, the store's memory,
// exports, removal, clearing and restarts.
#include "LiveWorkspace.h"

#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "ValueAssertions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

using namespace vesk;
using test::LiveWorkspace;
using test::waitUntil;

namespace {

// Counts, in R, the kernel's size and redraw requests as they arrive.
const char *countRequests = R"(local({
    v <- .vesk
    size <- v$setPlotSize
    render <- v$renderPlot
    .GlobalEnv$sizes <- character()
    .GlobalEnv$renders <- 0L
    .GlobalEnv$log <- character()
    assign("setPlotSize", function(id, ...) {
        .GlobalEnv$sizes <- c(.GlobalEnv$sizes, paste(c(...)[1:2], collapse = "x"))
        size(id, ...)
    }, envir = v)
    assign("renderPlot", function(id, page, ...) {
        .GlobalEnv$renders <- .GlobalEnv$renders + 1L
        .GlobalEnv$log <- c(.GlobalEnv$log, paste0("render:", page))
        render(id, page, ...)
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
    static void pumpFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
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
    // The pages R has replayed onto a PNG since it started.
    int drawings() { return printed(QStringLiteral("cat(.vesk$state$plotDrawings)")).toInt(); }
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
    EXPECT_FALSE(plots().pages().last().hasImage()) << "R draws no page that is not on screen";
    // The tab follows a new page; the column's visibility stays the user's.
    EXPECT_EQ(ws.viewState().inspectorTab(), InspectorTab::Plots);
    EXPECT_FALSE(ws.viewState().showInspector());

    // A zoomed page on screen that R reports again is drawn again at its
    // zoom. The area's size settles first: the page is drawn for it.
    const QSizeF shown(720, 544);
    ws.plotSession().plotAreaResized(shown);
    const qint64 page = plots().pages().last().id;
    ASSERT_TRUE(waitUntil([&] { return plots().page(page)->imageSize() == shown; }, 20000));
    const PlotZoom zoom{{2, 4}, {2, 4}};
    plots().setZoom(zoom, page);
    live.run(QStringLiteral("abline(h = 3)"));
    ASSERT_TRUE(waitUntil([&] { return plots().page(page)->geometry && plots().page(page)->geometry->window() == zoom; },
                          30000));
    EXPECT_EQ(plots().page(page)->zoom, zoom);

    // A reply for a page whose zoom changed meanwhile is taken, and the page
    // still wants drawing at its new zoom.
    const qint64 before = plots().page(page)->revision;
    ws.plotSession().renderPlot(page);
    plots().setZoom(std::nullopt, page);
    live.run(QStringLiteral("y <- 2"));
    EXPECT_EQ(plots().page(page)->revision, before + 1);
    EXPECT_TRUE(ws.plotSession().needsRedraw(plots().page(page)));
}

TEST_F(WorkspacePlots, AfterALoopROnlyDrawsThePageOnScreen)
{
    Workspace &ws = *live.workspace;
    PlotSession &session = ws.plotSession();
    live.run(QString::fromUtf8(countRequests));
    session.plotAreaResized({400, 304});
    ASSERT_TRUE(waitUntil([&] { return printed(QStringLiteral("cat(sizes)")) == QStringLiteral("400x304"); }, 20000));

    // The pane changes size while the loop runs: every page arrives
    // recorded, undrawn, and each becomes the selected one in turn.
    std::optional<ExecResult> loop;
    ws.run(QStringLiteral("for (i in 1:10) { plot(rnorm(1000)); Sys.sleep(0.06) }"), ExecOrigin::console(),
           std::nullopt, 1, [&](const ExecResult &r) { loop = r; });
    session.plotAreaResized({512, 400});
    ASSERT_TRUE(waitUntil([&] { return loop.has_value(); }, 60000));
    ASSERT_EQ(plots().pages().size(), 10);
    const qint64 last = plots().pages().last().id;
    EXPECT_EQ(plots().selectedPage(), last);
    ASSERT_TRUE(waitUntil([&] { return plots().page(last)->imageSize() == QSizeF(512, 400); }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(log)")), QStringLiteral("render:") + QString::number(last))
        << "no page that was passed over is drawn again";
    // The earlier pages wait to be looked at.
    EXPECT_FALSE(plots().pages().first().hasImage());
    EXPECT_EQ(plots().pages().first().revision, 0);

    // Off screen, a new size or a selection draws nothing; back on
    // screen, the selected page is drawn for it.
    session.plotAreaHidden();
    session.plotAreaResized({600, 400});
    session.plotAreaHidden();
    plots().setSelectedPage(plots().pages().first().id);
    live.run(QStringLiteral("Sys.sleep(0.4)"));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("1"));
    session.plotAreaResized({600, 400});
    ASSERT_TRUE(waitUntil([&] { return plots().pages().first().imageSize() == QSizeF(600, 400); }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("2"));
}

TEST_F(WorkspacePlots, ALoopOfTenPlotsHasROnlyDrawThePagesLookedAt)
{
    Workspace &ws = *live.workspace;
    PlotSession &session = ws.plotSession();
    live.run(QString::fromUtf8(countRequests));
    session.plotAreaResized({400, 304});
    ASSERT_TRUE(waitUntil([&] { return printed(QStringLiteral("cat(sizes)")) == QStringLiteral("400x304"); }, 20000));
    const int before = drawings();

    // A line typed while the loop runs goes before any drawing.
    std::optional<ExecResult> loop;
    std::optional<ExecResult> typed;
    ws.run(QStringLiteral("for (i in 1:10) plot(i * 1:5)"), ExecOrigin::console(), std::nullopt, 1,
           [&](const ExecResult &r) { loop = r; });
    ws.run(QStringLiteral("log <- c(log, \"code\")"), ExecOrigin::console(), std::nullopt, 1,
           [&](const ExecResult &r) { typed = r; });
    ASSERT_TRUE(waitUntil([&] { return typed.has_value(); }, 60000));
    ASSERT_TRUE(loop && loop->ok);
    ASSERT_EQ(plots().pages().size(), 10);
    const qint64 last = plots().pages().last().id;
    // Wanted at once as well (as an agent's run wants its last page):
    // before, while or after R draws it for the pane, it is one drawing.
    std::optional<bool> wanted;
    session.drawNow(last, nullptr, [&](bool drawn) { wanted = drawn; });
    ASSERT_TRUE(waitUntil([&] { return wanted.has_value(); }, 20000));
    EXPECT_TRUE(*wanted);
    ASSERT_TRUE(waitUntil([&] { return plots().page(last)->imageSize() == QSizeF(400, 304); }, 20000));
    pumpFor(300);
    EXPECT_EQ(printed(QStringLiteral("cat(log)")), QStringLiteral("code render:") + QString::number(last));
    EXPECT_EQ(drawings() - before, 1) << "one page of ten drawn";
    for (qsizetype i = 0; i < 9; ++i)
        EXPECT_FALSE(plots().pages()[i].hasImage()) << i;

    // A page opened later is drawn then, once, from its own recording.
    const qint64 third = plots().pages()[2].id;
    plots().setSelectedPage(third);
    ASSERT_TRUE(waitUntil([&] { return plots().page(third)->imageSize() == QSizeF(400, 304); }, 20000));
    pumpFor(300);
    EXPECT_EQ(drawings() - before, 2);
    ASSERT_HAS_VALUE(plots().page(third)->geometry);
    EXPECT_EQ(plots().page(third)->geometry->points().first().y, 3);

    // A page never drawn exports from its recording.
    const qint64 fifth = plots().pages()[4].id;
    const QString path = live.folder.filePath(QStringLiteral("fifth.png"));
    std::optional<bool> exported;
    session.exportPlot(fifth, path, QStringLiteral("png"), {300, 200}, 2, nullptr,
                       [&](const Result<JSONValue> &reply) { exported = reply.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return exported.has_value(); }, 20000));
    EXPECT_TRUE(*exported);
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_FALSE(plots().page(fifth)->hasImage());
}

TEST_F(WorkspacePlots, APendingRedrawYieldsToTheUsersCode)
{
    Workspace &ws = *live.workspace;
    PlotSession &session = ws.plotSession();
    live.run(QString::fromUtf8(countRequests));
    session.plotAreaResized({400, 304});
    live.run(QStringLiteral("plot(1:10)"));
    ASSERT_TRUE(waitUntil([&] { return plots().selected() && plots().selected()->imageSize() == QSizeF(400, 304); },
                          20000));
    live.run(QStringLiteral("log <- character()"));

    // The size settles while R runs the user's code; then more code comes.
    std::optional<ExecResult> busy;
    ws.run(QStringLiteral("Sys.sleep(0.8)"), ExecOrigin::console(), std::nullopt, 1,
           [&](const ExecResult &r) { busy = r; });
    session.plotAreaResized({512, 400});
    pumpFor(PlotSession::resizeDelayMs + 200);
    ASSERT_FALSE(busy.has_value());
    live.run(QStringLiteral("log <- c(log, \"code\")"));
    ASSERT_TRUE(waitUntil([&] { return plots().selected()->imageSize() == QSizeF(512, 400); }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(log)")),
              QStringLiteral("code render:") + QString::number(*plots().selectedPage()));
}

// R keeps only a page's latest drawings, so the store must follow every
// file R reports, or a page comes back empty once its file is gone.
TEST_F(WorkspacePlots, TheStoreAlwaysNamesAFileThatExists)
{
    Workspace &ws = *live.workspace;
    PlotSession &session = ws.plotSession();
    live.run(QString::fromUtf8(countRequests));
    session.plotAreaResized({720, 544});
    live.run(QStringLiteral("plot(1:10)"));
    ASSERT_EQ(plots().pages().size(), 1);
    const qint64 page = plots().pages().first().id;
    const auto fileExists = [&] {
        const PlotStore::Page *found = plots().page(page);
        return found && !PlotStore::readImage(found->file).isNull();
    };
    ASSERT_TRUE(waitUntil(fileExists, 20000));

    // Zoomed and drawn on twice while off screen: the picture R drew stays,
    // known to be behind.
    session.plotAreaHidden();
    const PlotZoom zoom{{2, 5}, {3, 6}};
    session.zoomPlot(page, zoom);
    live.run(QStringLiteral("abline(h = 4)"));
    live.run(QStringLiteral("abline(h = 5)"));
    EXPECT_TRUE(fileExists());
    EXPECT_TRUE(plots().page(page)->outdated);
    EXPECT_TRUE(session.needsRedraw(plots().page(page)));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("1"));

    // On screen it is drawn at its zoom, and again after each change.
    session.plotAreaResized({720, 544});
    ASSERT_TRUE(waitUntil([&] { return plots().page(page)->geometry && plots().page(page)->geometry->window() == zoom; },
                          20000));
    for (const char *code : {"abline(v = 4)", "abline(v = 5)"}) {
        live.run(QString::fromUtf8(code));
        ASSERT_TRUE(waitUntil([&] { return !session.needsRedraw(plots().page(page)); }, 20000)) << code;
    }
    EXPECT_TRUE(fileExists());
    ASSERT_HAS_VALUE(plots().page(page)->geometry);
    EXPECT_EQ(plots().page(page)->geometry->window(), zoom);
    EXPECT_FALSE(session.needsRedraw(plots().page(page)));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("4"));

    // Two drawings whose zoom changed before R answered, off screen.
    session.plotAreaHidden();
    session.renderPlot(page);
    session.renderPlot(page);
    plots().setZoom(std::nullopt, page);
    live.run(QStringLiteral("invisible(0)"));
    EXPECT_TRUE(fileExists());
    EXPECT_TRUE(session.needsRedraw(plots().page(page)));
}

TEST_F(WorkspacePlots, TheStoresMemoryStaysUnderItsBound)
{
    Workspace &ws = *live.workspace;
    ws.plotSession().plotAreaResized({720, 544});
    live.run(QStringLiteral("for (i in 1:300) plot(i, main = i)"));
    ASSERT_EQ(plots().pages().size(), 300);
    // Every page drawn, looked at large and as a thumbnail, as a user
    // paging through them all would.
    for (const PlotStore::Page &page : plots().pages()) {
        std::optional<bool> drawn;
        ws.plotSession().drawNow(page.id, nullptr, [&](bool ok) { drawn = ok; });
        ASSERT_TRUE(waitUntil([&] { return drawn.has_value(); }, 20000));
        ASSERT_TRUE(*drawn);
        ASSERT_FALSE(plots().image(page.id).isNull());
        ASSERT_FALSE(plots().thumbnail(page.id, QSize(240, 180), 1).isNull());
        ASSERT_LE(plots().cachedBytes(), PlotStore::cacheLimit);
    }
    EXPECT_GT(plots().cachedBytes(), 0);
    // Each page keeps its file on disk, a compressed drawing.
    qint64 disk = 0;
    for (const PlotStore::Page &page : plots().pages())
        disk += QFileInfo(page.file.toLocalFile()).size();
    EXPECT_LT(disk / 300, 300 * 1024);
}

TEST_F(WorkspacePlots, PlotSizeIsRoundedFilteredAndDebounced)
{
    Workspace &ws = *live.workspace;
    live.run(QString::fromUtf8(countRequests));
    QSignalSpy sized(&ws.plotSession(), &PlotSession::lastPlotSizeChanged);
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
        ws.plotSession().plotAreaResized(c.reported);
        EXPECT_EQ(ws.plotSession().lastPlotSize(), c.stored);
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
    // The new page on screen is drawn at the size R has.
    ASSERT_TRUE(waitUntil([&] { return plots().pages().first().imageSize() == QSizeF(808, 800); }, 20000));
    ws.plotSession().plotAreaResized({807, 801});
    for (int width : {500, 504, 512, 520, 528})
        ws.plotSession().plotAreaResized({double(width), 400});
    const qint64 revision = plots().pages().first().revision;
    ASSERT_TRUE(waitUntil([&] { return plots().pages().first().revision > revision; }, 20000));
    EXPECT_EQ(printed(QStringLiteral("cat(sizes)")), QStringLiteral("808x800 528x400"));
    EXPECT_EQ(printed(QStringLiteral("cat(renders)")), QStringLiteral("2"));
    EXPECT_EQ(plots().pages().first().imageSize(), QSizeF(528, 400));
}

TEST_F(WorkspacePlots, RemoveClearAndRestart)
{
    Workspace &ws = *live.workspace;
    live.run(QStringLiteral("plot(1); plot(2)"));
    ASSERT_EQ(plots().pages().size(), 2);
    const qint64 first = plots().pages().first().id;
    // The store changes at once, before R hears of it.
    ws.plotSession().removePlot(first);
    EXPECT_EQ(plots().pages().size(), 1);
    ws.plotSession().removePlot(first);
    ws.plotSession().removePlot(987654);
    // Also for a page R no longer knows: R answers, and the queue goes on.
    EXPECT_EQ(printed(QStringLiteral("cat(1)")), QStringLiteral("1"));
    ws.plotSession().clearPlots();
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
