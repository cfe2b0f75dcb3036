// Screens of a whole workspace window on a small project with the real R,
// in light and dark: two tabs after a line has run, the jump bar's menu,
// the disk-change bar and a proposal. Saved under the build folder's
// "screens" for a person to look at; the checks here only guard that each
// state was reached.
#include "BuildPaths.h"
#include "Preferences/AppAppearance.h"
#include "Shell/VeskApp.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Console/TracebackFrameButton.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/JumpBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/Window/MainArea.h"

#include "WindowTestKit.h"
#include "App/ProposalReview.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// Builds the full path of a picture, so "window-two-tabs-dark" becomes
// "screens/window-two-tabs-dark.png" under the build folder. The folder is made on each call,
// which does no harm when it exists; saving a pixmap does not create missing folders, so without
// this the first save would fail.
QString screenPath(const QString &name)
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Grabs one widget with its children. Another top-level window, such as a popup menu, is not part
// of the picture and needs a call of its own. A picture of the same name is overwritten.
void save(QWidget &widget, const QString &name)
{
    // Lets pending layout, painting and short animations run first; a grab straight after a state
    // change could show it half done.
    test::pumpEvents(350);
    // A failed write is reported with the picture's name, but the test goes on to its later
    // states.
    EXPECT_TRUE(widget.grab().save(screenPath(name))) << name.toStdString();
}

class WindowScreens : public testing::TestWithParam<AppAppearance> {
protected:
    // The appearance is set for the whole process, not for one window, so it is put back for the
    // tests that follow. TearDown runs even when an ASSERT has ended the test body early.
    void TearDown() override { AppAppearances::apply(AppAppearance::Light); }
};

} // namespace

// The states are reached one after another in the same window, so each step tidies up what it
// showed (menu, disk-change bar, proposal, palette) before the next picture. A failed ASSERT skips
// the states after it.
TEST_P(WindowScreens, TypicalStates)
{
    const AppAppearance appearance = GetParam();
    // Applied before the window is built, so the window has the right colours from its first
    // paint.
    AppAppearances::apply(appearance);
    // Both appearances run the same body; without the suffix the second run would overwrite the
    // pictures of the first.
    const QString suffix = appearance == AppAppearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");

    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("penguins-study"));
    const QString analysis = kit.write(QStringLiteral("penguins-study/analysis.R"),
                                       "# Load data ----\n"
                                       "bills <- data.frame(length = c(39.1, 39.5, 40.3), depth = c(18.7, 17.4, 18))\n"
                                       "summary(bills)\n"
                                       "\n"
                                       "# Model ----\n"
                                       "fit_bills <- function(d) {\n"
                                       "  lm(depth ~ length, data = d)\n"
                                       "}\n"
                                       "\n"
                                       "## Plots ----\n"
                                       "plot(bills)\n");
    const QString report = kit.write(QStringLiteral("penguins-study/reports/report.Rmd"),
                                     "---\ntitle: \"Bills\"\n---\n\n## Overview\n\n```{r setup}\nlibrary(stats)\n```\n");
    VeskApp::Options options;
    options.services = kit.services(true);
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({project, report, analysis});
    window->resize(1280, 800);
    Workspace &workspace = window->workspace();
    // Covers the start of a real R process, hence the full minute instead of the default wait.
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return workspace.documents().items().size() == 2; }));
    const std::shared_ptr<EditorDocument> script = workspace.documents().script(QUrl::fromLocalFile(analysis));
    ASSERT_NE(script, nullptr);
    // The report was opened too, so the script is selected explicitly: the outline menu and the
    // proposal bar below belong to the document on screen.
    workspace.documents().setSelectedID(script->id());

    // Stays empty until the callback delivers a result, so has_value() means the run has ended,
    // whatever its outcome.
    std::optional<ExecResult> ran;
    workspace.run(QStringLiteral("bills <- data.frame(length = c(39.1, 39.5, 40.3), depth = c(18.7, 17.4, 18))\nsummary(bills)"),
                  ExecOrigin::editor(QStringLiteral("analysis.R")), analysis, 2,
                  [&ran](const ExecResult &result) { ran = result; });
    ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }, 60000));
    script->controller().goTo(7, 5);
    save(*window, QStringLiteral("window-two-tabs") + suffix);

    // The jump bar's menu is its own window: grabbed by itself.
    DocumentArea &area = *window->mainArea()->documentArea();
    JumpBar *jump = area.jumpBar();
    ASSERT_NE(jump, nullptr);
    QMenu *menu = jump->outlineMenu();
    // popup() returns at once, whereas exec() would block in its own event loop and leave no
    // chance to grab. Mapping the point (0, button height) to the screen puts the menu directly
    // under the button.
    menu->popup(jump->outlineButton()->mapToGlobal(QPoint(0, jump->outlineButton()->height())));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    save(*menu, QStringLiteral("window-jump-menu") + suffix);
    menu->hide();

    // Edits, then the file changes on disk.
    script->storeEditedText(script->text() + QStringLiteral("coef(fit_bills(bills))\n"));
    {
        QFile out(analysis);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
        // The 20 added bytes change the file's size, so it differs from what was opened by more
        // than its time.
        out.write("# changed elsewhere\n");
        out.close();
        QFile(analysis).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    // Asks for the check directly, so the test does not depend on when a file watcher would
    // notice.
    workspace.documents().checkDisk();
    ASSERT_TRUE(waitUntil([&] { return area.diskChangeBar() != nullptr; }));
    save(*window, QStringLiteral("window-disk-change") + suffix);
    workspace.documents().keepMine(*script);

    // The proposed text would replace the whole script. It is only displayed and then rejected, so
    // bills.csv need not exist.
    ScriptProposal proposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument,
                            QStringLiteral("# Load data ----\nbills <- read.csv(\"bills.csv\")\nsummary(bills)\n"),
                            std::nullopt, QStringLiteral("Reads the measurements from the CSV file instead of typing them in."));
    ASSERT_TRUE(workspace.proposals().propose(proposal));
    // The editor is tested for null before its bar is asked for, since both may appear only after
    // some events.
    ASSERT_TRUE(waitUntil([&] { return area.scriptEditor() && area.scriptEditor()->proposalBar(); }));
    save(*window, QStringLiteral("window-proposal") + suffix);
    workspace.proposals().rejectProposal();

    // The command palette over it all, with an object, files and help.
    workspace.viewState().setShowPalette(true);
    CommandPalette *palette = CommandPalette::shown(window);
    ASSERT_NE(palette, nullptr);
    // Help topics and project files are waited for before typing, so both can take part in the
    // search.
    ASSERT_TRUE(waitUntil([&] { return palette->hasTopics() && palette->hasListedFiles(); }, 60000));
    QTest::keyClicks(palette->field(), QStringLiteral("re"));
    ASSERT_TRUE(waitUntil([&] { return !palette->headers().isEmpty(); }));
    save(*window, QStringLiteral("window-palette") + suffix);
    workspace.viewState().setShowPalette(false);
}

// The error card with its traceback open.
TEST_P(WindowScreens, TracebackAndDebugger)
{
    const AppAppearance appearance = GetParam();
    AppAppearances::apply(appearance);
    const QString suffix = appearance == AppAppearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");

    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("study"));
    // Calling f(1) reaches g(1), where w becomes 2 and stop() raises "w is too small: 2". The
    // error therefore comes from a nested call, which gives the traceback frames to show.
    const QString errors = kit.write(QStringLiteral("study/errors.R"), "f <- function(x) {\n"
                                                                        "  y <- g(x)\n"
                                                                        "  y + 1\n"
                                                                        "}\n"
                                                                        "g <- function(v) {\n"
                                                                        "  w <- v * 2\n"
                                                                        "  stop(\"w is too small: \", w)\n"
                                                                        "}\n"
                                                                        "f(1)\n");
    const QString steps = kit.write(QStringLiteral("study/steps.R"), "g <- function(v) {\n"
                                                                      "  w <- v * 2\n"
                                                                      "  w + 1\n"
                                                                      "}\n"
                                                                      "f <- function(x) g(x) + 1\n"
                                                                      "a <- 1\n"
                                                                      "b <- f(a)\n");
    VeskApp::Options options;
    options.services = kit.services(true);
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({project, errors, steps});
    window->resize(1280, 800);
    Workspace &workspace = window->workspace();
    // Returns the outcome instead of asserting, because a fatal gtest assertion cannot be used in
    // a lambda that returns a value. Callers wrap it in ASSERT_TRUE.
    const auto idle = [&] {
        return waitUntil(
            [&] { return workspace.session().status() == RSession::Status::idle() && !workspace.session().isExecuting(); },
            60000);
    };
    ASSERT_TRUE(idle());
    ASSERT_TRUE(waitUntil([&] { return workspace.documents().items().size() == 2; }));
    const std::shared_ptr<EditorDocument> failing = workspace.documents().script(QUrl::fromLocalFile(errors));
    const std::shared_ptr<EditorDocument> stepping = workspace.documents().script(QUrl::fromLocalFile(steps));
    ASSERT_TRUE(failing && stepping);

    workspace.documents().setSelectedID(failing->id());
    workspace.source(failing);
    ASSERT_TRUE(idle());
    // R being idle does not prove that the card has been built, so the card is waited for
    // separately. This also makes the last() below valid, as it must not be called on an empty
    // list.
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<ErrorCard *>().isEmpty(); }));
    ErrorCard *card = window->findChildren<ErrorCard *>().last();
    ASSERT_NE(card->traceToggle(), nullptr);
    card->traceToggle()->click();
    // The opened frames need a layout pass before their visibility and the card's height mean
    // anything.
    test::pumpEvents(200);
    EXPECT_TRUE(card->frameButtons().last()->isVisible());
    // A widget can count as visible and still be clipped. The card must be at least as tall as its
    // content needs at its present width, or the lower frames would be cut off.
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    save(*window, QStringLiteral("window-traceback-open") + suffix);

    ASSERT_TRUE(idle());
}

// Runs both tests once per appearance, four runs in all, with names ending in "/Light" or "/Dark"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Appearances, WindowScreens, testing::Values(AppAppearance::Light, AppAppearance::Dark),
                         [](const testing::TestParamInfo<AppAppearance> &info) {
                             // Test names must be unique within the suite. A third appearance
                             // would also fall through to "Light" here, so it needs a name of its
                             // own.
                             return info.param == AppAppearance::Dark ? std::string("Dark") : std::string("Light");
                         });
