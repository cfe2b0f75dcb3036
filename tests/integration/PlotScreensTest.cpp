// The plots in a whole workspace window with the real R, in light and dark:
// the empty pane with its suggestions (one of which is run), a page large
// with the strip of thumbnails, the console's pictures, the pictures of
// pages a loop passed over, and a page R could not write. Saved under the
// build folder's "screens" for a person to look at.
#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/PaneEmptyState.h"
#include "Views/PaneSuggestionButton.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Plots/PlotStripThumbnail.h"
#include "Views/WindowColumns.h"

#include "WindowTestKit.h"
#include "../Vesk/Screens.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <csignal>

#include <sys/resource.h>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

bool idle(Workspace &workspace)
{
    return waitUntil([&] { return workspace.session().status() == RSession::Status::idle() && !workspace.isBusy(); },
                     60000);
}

} // namespace

TEST(PlotScreens, EmptyPlotsAndThumbnails)
{
    test::inBothAppearances([](const QString &suffix) {
        WindowTestKit kit;
        auto window = kit.window(true);
        window->resize(1280, 820);
        Workspace &workspace = window->workspace();
        ASSERT_TRUE(idle(workspace));
        auto *inspector = window->findChild<InspectorView *>();
        ASSERT_NE(inspector, nullptr);
        auto *pane = qobject_cast<PlotsPane *>(inspector->pane());
        ASSERT_NE(pane, nullptr);

        // While R runs, the empty state offers code; a click runs it as typed.
        ASSERT_TRUE(waitUntil([&] { return pane->emptyState()->suggestionButtons().size() == 3; }));
        const QList<PaneSuggestionButton *> buttons = pane->emptyState()->suggestionButtons();
        EXPECT_EQ(buttons[2]->text(), QStringLiteral("boxplot(len ~ supp, ToothGrowth)"));
        EXPECT_TRUE(buttons[2]->isCode());
        test::saveScreen(*inspector, QStringLiteral("plots-empty") + suffix);
        buttons[2]->click();
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().pages().size() == 1; }, 60000));
        ASSERT_FALSE(workspace.console().cells().isEmpty());
        EXPECT_EQ(workspace.console().cells().last().code, QStringLiteral("boxplot(len ~ supp, data = ToothGrowth)"));
        ASSERT_TRUE(idle(workspace));

        // Line plots too: the strip's thumbnails keep their curves readable.
        workspace.run(QStringLiteral("plot(cumsum(rnorm(300)), type = \"l\")\n"
                                     "matplot(apply(matrix(rnorm(600), 200), 2, cumsum), type = \"l\", lty = 1)\n"
                                     "plot(cars, pch = 19, col = \"steelblue\")\nhist(rnorm(500))"),
                      ExecOrigin::console(), std::nullopt, 1);
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().pages().size() == 5; }, 60000));
        ASSERT_TRUE(idle(workspace));
        // The pane's size reaches R, which draws the selected page to fit.
        ASSERT_TRUE(waitUntil([&] {
            const PlotStore::Page *page = workspace.plots().selected();
            return page && !workspace.plotSession().needsRedraw(page);
        }, 60000));
        // The column keeps to its limits.
        EXPECT_GE(inspector->width(), int(WindowColumns::inspectorMin));
        EXPECT_LE(inspector->width(), int(window->inspectorMaximum()));
        test::pumpEvents(400);
        test::saveScreen(*inspector, QStringLiteral("plots-pane") + suffix);
        test::saveScreen(*window, QStringLiteral("plots-window") + suffix);
        EXPECT_FALSE(window->findChildren<PlotThumbnail *>().isEmpty());

        workspace.shutDown();
    });
}

// Pages a loop passed over get their pictures in the strip and the
// console once R is free, drawn small for the ones in view; and a page
// whose picture cannot be written (R may write files of 2 KB at most, as a
// full disk stops a write) says so on its card, its tile and its picture.
TEST(PlotScreens, PassedOverPagesGetPicturesAndAFailedOneSaysSo)
{
    std::signal(SIGXFSZ, SIG_IGN);
    test::inBothAppearances([](const QString &suffix) {
        WindowTestKit kit;
        auto window = kit.window(true);
        window->resize(1280, 820);
        Workspace &workspace = window->workspace();
        ASSERT_TRUE(idle(workspace));
        auto *pane = qobject_cast<PlotsPane *>(window->findChild<InspectorView *>()->pane());
        ASSERT_NE(pane, nullptr);
        workspace.run(QStringLiteral("for (i in 1:12) plot(sin(seq(0, i, length.out = 200)), type = \"l\", main = i)"),
                      ExecOrigin::console(), std::nullopt, 1);
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().pages().size() == 12; }, 60000));
        ASSERT_TRUE(idle(workspace));
        const auto inStrip = [&](const PlotStripThumbnail *tile) {
            const QRect shown(tile->mapTo(pane->strip()->viewport(), QPoint(0, 0)), tile->rect().size());
            return pane->strip()->viewport()->rect().intersects(shown);
        };
        // Every tile in view, and every picture in the console, gets its
        // small drawing; tiles out of view wait.
        ASSERT_TRUE(waitUntil([&] {
            for (const PlotStripThumbnail *tile : pane->thumbnails()) {
                if (inStrip(tile) && !workspace.plots().page(tile->page())->hasThumbnail())
                    return false;
            }
            for (const PlotThumbnail *picture : window->findChildren<PlotThumbnail *>()) {
                if (picture->isVisible() && !picture->visibleRegion().isEmpty() &&
                    !workspace.plots().page(picture->page())->hasThumbnail())
                    return false;
            }
            return true;
        }, 60000));
        EXPECT_TRUE(inStrip(pane->thumbnails().last())) << "the strip shows the current page";
        test::pumpEvents(300);
        test::saveScreen(*window, QStringLiteral("plots-passed-over") + suffix);

        std::optional<ExecResult> asked;
        workspace.run(QStringLiteral("cat(Sys.getpid())"), ExecOrigin::console(), std::nullopt, 1,
                      [&](const ExecResult &result) { asked = result; });
        ASSERT_TRUE(waitUntil([&] { return asked.has_value(); }, 60000));
        const pid_t pid = pid_t(asked->output.trimmed().toLongLong());
        ASSERT_GT(pid, 0);
        rlimit old{};
        ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &old), 0);
        const rlimit small{2048, old.rlim_max};
        ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &small, nullptr), 0);
        workspace.run(QStringLiteral("plot(1:10)"), ExecOrigin::console(), std::nullopt, 1);
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().pages().size() == 13; }, 60000));
        const qint64 failed = workspace.plots().pages().last().id;
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().page(failed)->problem.has_value(); }, 60000));
        EXPECT_EQ(pane->spinner(), nullptr) << "no spinner for good";
        ASSERT_NE(pane->problemNote(), nullptr);
        EXPECT_TRUE(pane->problemNote()->text().startsWith(QStringLiteral("Plot %1 could not be drawn.").arg(failed)));
        EXPECT_TRUE(pane->problemNote()->text().contains(QStringLiteral("temporary folder")));
        EXPECT_TRUE(pane->thumbnails().last()->toolTip().startsWith(QStringLiteral("Plot %1 could not be drawn: ").arg(failed)));
        test::pumpEvents(300);
        test::saveScreen(*window, QStringLiteral("plots-not-drawn") + suffix);
        ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &old, nullptr), 0);
        workspace.shutDown();
    });
    std::signal(SIGXFSZ, SIG_DFL);
}

// demo(graphics) records its pages one after another in one input, of
// every kind (pies, images, contours, perspectives, filled contours): once
// R is free each tile and each console picture gets its drawing as it
// comes into view, from the newest down to the first, in both appearances.
TEST(PlotScreens, EveryPageOfTheGraphicsDemoGetsItsPicture)
{
    test::inBothAppearances([](const QString &suffix) {
        WindowTestKit kit;
        auto window = kit.window(true);
        window->resize(1280, 820);
        Workspace &workspace = window->workspace();
        ASSERT_TRUE(idle(workspace));
        auto *pane = qobject_cast<PlotsPane *>(window->findChild<InspectorView *>()->pane());
        ASSERT_NE(pane, nullptr);
        auto *console = window->findChild<ConsolePane *>();
        ASSERT_NE(console, nullptr);
        workspace.run(QStringLiteral("demo(graphics, ask = FALSE)"), ExecOrigin::console(), std::nullopt, 1);
        ASSERT_TRUE(waitUntil([&] { return workspace.plots().pages().size() >= 10; }, 60000));
        ASSERT_TRUE(idle(workspace));
        const qsizetype pages = workspace.plots().pages().size();
        ASSERT_EQ(pane->thumbnails().size(), pages);
        EXPECT_EQ(workspace.plots().selected(), &workspace.plots().pages().last());

        const auto inStrip = [&](const PlotStripThumbnail *tile) {
            const QRect shown(tile->mapTo(pane->strip()->viewport(), QPoint(0, 0)), tile->rect().size());
            return pane->strip()->viewport()->rect().intersects(shown);
        };
        const auto drawnInView = [&] {
            int tiles = 0;
            for (const PlotStripThumbnail *tile : pane->thumbnails()) {
                if (!inStrip(tile))
                    continue;
                if (!workspace.plots().page(tile->page())->hasThumbnail())
                    return false;
                ++tiles;
            }
            for (const PlotThumbnail *picture : console->findChildren<PlotThumbnail *>()) {
                if (picture->isVisible() && !picture->visibleRegion().isEmpty() &&
                    !workspace.plots().page(picture->page())->hasThumbnail())
                    return false;
            }
            return tiles > 0;
        };
        ASSERT_TRUE(waitUntil(drawnInView, 60000));
        EXPECT_TRUE(inStrip(pane->thumbnails().last())) << "the strip shows the current page";
        test::pumpEvents(300);
        test::saveScreen(*pane, QStringLiteral("plots-demo-strip-end") + suffix);
        test::saveScreen(*console, QStringLiteral("plots-demo-console-end") + suffix);

        // Back to the first pages, a screenful at a time, in the strip and
        // then in the console: each comes into view and gets its picture.
        QScrollBar *strip = pane->strip()->horizontalScrollBar()->maximum() > 0
                                ? pane->strip()->horizontalScrollBar()
                                : pane->strip()->verticalScrollBar();
        for (int at = strip->value(); at > 0;) {
            at = std::max(0, at - strip->pageStep());
            strip->setValue(at);
            test::pumpEvents(50);
            ASSERT_TRUE(waitUntil(drawnInView, 60000)) << "strip at " << at;
        }
        EXPECT_TRUE(inStrip(pane->thumbnails().first()));
        for (const PlotStore::Page &page : workspace.plots().pages())
            EXPECT_TRUE(page.hasThumbnail()) << "page " << page.id;
        test::pumpEvents(300);
        test::saveScreen(*pane, QStringLiteral("plots-demo-strip-start") + suffix);
        QScrollBar *transcript = console->transcript()->verticalScrollBar();
        for (int at = transcript->value(); at > 0;) {
            at = std::max(0, at - transcript->pageStep());
            transcript->setValue(at);
            test::pumpEvents(50);
            ASSERT_TRUE(waitUntil(drawnInView, 60000)) << "console at " << at;
            if (at <= transcript->maximum() / 2 && at + transcript->pageStep() > transcript->maximum() / 2)
                test::saveScreen(*console, QStringLiteral("plots-demo-console-middle") + suffix);
        }
        workspace.shutDown();
    });
}

TEST(PlotScreens, SmallestWindowKeepsTheColumnsLimits)
{
    WindowTestKit kit;
    auto window = kit.window(false);
    window->resize(1040, 700);
    test::pumpEvents(50);
    auto *inspector = window->findChild<InspectorView *>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_GE(inspector->width(), int(WindowColumns::inspectorMin));
    EXPECT_LE(inspector->width(), int(window->inspectorMaximum()));
    EXPECT_LE(inspector->width(), int(WindowColumns::inspectorIdeal));
    EXPECT_EQ(inspector->maximumWidth(), int(window->inspectorMaximum()));
    window->workspace().viewState().setShowInspector(false);
    EXPECT_FALSE(inspector->isVisible());
}
