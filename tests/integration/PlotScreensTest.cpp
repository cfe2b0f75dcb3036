// The plots in a whole workspace window with the real R, in light and dark:
// the empty pane with its suggestions (one of which is run), a page large
// with the strip of thumbnails, and the console's pictures. Saved under the
// build folder's "screens" for a person to look at.
#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/PaneEmptyState.h"
#include "Views/PaneSuggestionButton.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/WindowColumns.h"

#include "WindowTestKit.h"
#include "../Vesk/Screens.h"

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
