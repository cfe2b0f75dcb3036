// Completion and signature hints in an editor fed by a workspace's real R,
// keys pressed through QTest as a user presses them.
#include "../Vesk/Editor/EditorTestHost.h"

#include "Preferences/AppAppearance.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Panes/HelpModel.h"
#include "Editor/CompletionController.h"
#include "Editor/CompletionPanel.h"
#include "Editor/SignatureController.h"
#include "Editor/SignatureHintPanel.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

// One workspace with R running, shared by the tests of this file.
struct LiveR {
    // Members are destroyed in reverse order, so the folder outlives the preferences and the
    // workspace that were given paths inside it. Keep it first.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    // Held by pointer because the services it needs are only put together in the constructor's
    // body.
    std::unique_ptr<Workspace> workspace;

    LiveR()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // Replies to each alert at once with -1, so no test hangs on a question that nobody is
        // there to answer.
        services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer reply) { reply(-1); };
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->startR(false);
        EXPECT_TRUE(idle());
    }
    // The body runs before any member is destroyed, so R is shut down while the preferences and
    // the folder still exist.
    ~LiveR() { workspace->shutDown(); }

    bool idle(int timeoutMs = 60000)
    {
        return test::waitUntil([this] { return workspace->session().status() == RSession::Status::idle(); },
                               timeoutMs);
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here ends run() but not the test that called it.
    void run(const QString &code)
    {
        std::optional<ExecResult> result;
        workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
        ASSERT_TRUE(result->ok) << code.toStdString();
        // The result can arrive before the status is idle again, and a completion asked for while
        // user code runs is answered with nothing, so the next step has to wait for idle.
        idle();
    }
};

// One R for the tests of this file, ended before the application goes.
std::unique_ptr<LiveR> &sharedR()
{
    // Handed out by reference so that liveR() can fill the pointer and TearDownTestSuite() can
    // empty it.
    static std::unique_ptr<LiveR> r;
    return r;
}

LiveR &liveR()
{
    std::unique_ptr<LiveR> &r = sharedR();
    // R starts with the first test that needs it, and later tests reuse it. The data frame is made
    // only then, so tests must leave df as it is: the column cases count on alpha and beta.
    if (!r) {
        r = std::make_unique<LiveR>();
        r->run(QStringLiteral("df <- data.frame(alpha = 1:3, beta = c('a', 'b', 'c'))"));
    }
    return *r;
}

class EditorPopupsLive : public testing::Test {
protected:
    // Runs after the suite's last test. Left to static destruction, the workspace would go only
    // after main() had returned. Since the pointer is emptied, a later liveR() call would start a
    // fresh R.
    static void TearDownTestSuite() { sharedR().reset(); }
};

// An editor whose providers are the workspace's, as a script editor's are.
struct LiveEditor : EditorHost {
    int signatureRequests = 0;

    // Connects the editor to the shared workspace, then puts the caret behind the text and gives
    // the view focus, so that keys typed by a test continue the text. Building the first
    // LiveEditor may start R, through liveR().
    explicit LiveEditor(const QString &text, EditorMode mode = EditorMode::document, QSize size = {560, 300})
        : EditorHost(text, CodeLanguage::r, mode, test::editorConfiguration(), size)
    {
        Workspace *workspace = liveR().workspace.get();
        // The reply is handed on to the workspace, which calls it when it has an answer. The
        // lambda holds a plain pointer, so an editor must not outlive the shared workspace.
        view->setCompletionProvider([workspace](const QString &line, QObject *context,
                                                EditorHooks::Reply<CompletionResult> reply) {
            workspace->complete(line, context, std::move(reply));
        });
        view->setSignatureProvider(
            [this, workspace](const QString &name, QObject *context, EditorHooks::Reply<QString> reply) {
                ++signatureRequests;
                workspace->signature(name, context, std::move(reply));
            });
        // Leaves room on the left and above for saveScreen(), which grabs 20 pixels to the left of
        // the window and 80 above it.
        view->move(120, 160);
        select({text.size(), 0});
        textView().setFocus();
        settle();
    }
    // The cast relies on ensure() returning the controller that belongs to the kind passed, so the
    // two must be changed together. The same goes for signature().
    CompletionController &completion() const
    {
        return *static_cast<CompletionController *>(session().popups().ensure(EditorPopupKind::completion));
    }
    SignatureController &signature() const
    {
        return *static_cast<SignatureController *>(session().popups().ensure(EditorPopupKind::signature));
    }
    void typeKeys(const QString &keys) { QTest::keyClicks(&textView(), keys); }
    // R answers asynchronously, so this polls for up to 20 seconds and returns as soon as the list
    // is visible. hintShown() does the same for the signature.
    bool listShown() { return QTest::qWaitFor([this] { return completion().isVisible(); }, 20000); }
    bool hintShown() { return QTest::qWaitFor([this] { return signature().isVisible(); }, 20000); }
    // Texts of the filtered items, those left after narrowing by the typed letters; items() is the
    // list to search when the filter should not matter.
    QStringList shown() const
    {
        QStringList texts;
        for (const CompletionItem &item : completion().filtered())
            texts.append(item.text);
        return texts;
    }
};

QString screensFolder()
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    // mkpath() creates missing parents and also succeeds when the folder is already there, so each
    // screenshot can call this.
    QDir().mkpath(folder);
    return folder;
}

// Every window composed, the floating panels with them; the editor's
// grab() would leave them out.
void saveScreen(const QWidget &around, const QString &name)
{
    QScreen *screen = around.screen();
    ASSERT_NE(screen, nullptr);
    // Widens the window's frame to take in panels that hang outside it, then cuts the area to the
    // screen. A frame of 560 by 300 becomes 840 by 600 before the cut.
    const QRect area = around.frameGeometry().adjusted(-20, -80, 260, 220).intersected(screen->geometry());
    // Window 0 stands for the whole screen, which is what brings in the separate panel windows.
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(image.isNull());
    // QImage picks the file format from the suffix, so name has to end in one such as .png.
    EXPECT_TRUE(image.save(screensFolder() + QLatin1Char('/') + name)) << name.toStdString();
}

} // namespace

TEST_F(EditorPopupsLive, TypingANameListsItsCompletions)
{
    LiveEditor editor(QStringLiteral("x <- "));
    editor.typeKeys(QStringLiteral("mea"));
    ASSERT_TRUE(editor.listShown());
    EXPECT_EQ(editor.completion().baseToken(), QStringLiteral("mea"));
    EXPECT_TRUE(editor.shown().contains(QStringLiteral("mean")));
    // "x <- " is five characters long, so the token being completed starts at offset 5.
    EXPECT_EQ(editor.completion().anchor(), 5);

    // Accepting a function adds its parentheses with the caret inside and
    // brings its signature.
    const qsizetype mean = editor.shown().indexOf(QStringLiteral("mean"));
    // The index comes from shown(), so it counts positions in the filtered list.
    editor.completion().accept(mean);
    EXPECT_EQ(editor.session().text(), QStringLiteral("x <- mean()"));
    // "x <- mean(" is ten characters long: a caret at 10 with length 0 lies between the
    // parentheses.
    EXPECT_EQ(editor.session().selection(), (TextRange{10, 0}));
    ASSERT_TRUE(editor.hintShown());
    EXPECT_EQ(SignatureHintPanel::existing()->text(), QStringLiteral("mean(x, ...)"));
}

TEST_F(EditorPopupsLive, ColumnsNamespacesPackagesAndArguments)
{
    // token is the part of typed that is being completed: "st" in "library(st", but empty right
    // after $, :: or an opening parenthesis. listed is one entry that must be offered, not the
    // whole list.
    struct Case {
        const char *name;
        QString typed;
        QString token;
        QString listed;
        CompletionItem::Kind kind;
    };
    const Case cases[] = {
        {"the columns after $", QStringLiteral("df$"), QString(), QStringLiteral("alpha"), CompletionItem::Kind::column},
        {"a namespace's exports", QStringLiteral("stats::"), QString(), QStringLiteral("sd"),
         CompletionItem::Kind::function},
        {"installed packages", QStringLiteral("library(st"), QStringLiteral("st"), QStringLiteral("stats"),
         CompletionItem::Kind::namespace_},
        {"a call's arguments", QStringLiteral("mean("), QString(), QStringLiteral("trim = "),
         CompletionItem::Kind::argument},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The braces matter: with parentheses, this line would declare a function named editor
        // instead of making one.
        LiveEditor editor{QString()};
        editor.typeKeys(c.typed);
        // Asks for the list explicitly, so no case depends on typing alone to open it.
        QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
        ASSERT_TRUE(editor.listShown()) << editor.session().text().toStdString();
        EXPECT_EQ(editor.completion().baseToken(), c.token);
        const QList<CompletionItem> &items = editor.completion().items();
        // Searches the unfiltered items for an exact text; an argument's entry carries its equals
        // sign, as in "trim = ".
        const auto found = std::find_if(items.cbegin(), items.cend(),
                                        [&](const CompletionItem &item) { return item.text == c.listed; });
        ASSERT_NE(found, items.cend()) << editor.shown().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(found->kind, c.kind);
    }

    // The list narrows on the column's first letters and Escape closes it.
    LiveEditor editor(QStringLiteral("df$"));
    QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(editor.listShown());
    editor.typeKeys(QStringLiteral("b"));
    // Of the columns alpha and beta, only beta starts with b, so the whole filtered list can be
    // compared.
    EXPECT_EQ(editor.shown(), QStringList{QStringLiteral("beta")});
    QTest::keyClick(&editor.textView(), Qt::Key_Escape);
    EXPECT_FALSE(editor.completion().isVisible());
    // The controller's state and the actual panel window are checked separately, as one could be
    // hidden without the other.
    EXPECT_FALSE(CompletionPanel::existing()->isVisible());
}

TEST_F(EditorPopupsLive, TheSignatureStaysInTheCallAndGoesAfterIt)
{
    LiveEditor editor(QStringLiteral("y <- "));
    editor.typeKeys(QStringLiteral("mean("));
    ASSERT_TRUE(editor.hintShown());
    EXPECT_EQ(SignatureHintPanel::existing()->text(), QStringLiteral("mean(x, ...)"));
    // Above the call's line.
    EXPECT_LT(SignatureHintPanel::existing()->geometry().bottom(), editor.session().popups().screenRect({5, 5})->top());
    // The caret stays inside the call while the arguments and the comma are typed, so the hint has
    // to stay as well.
    editor.typeKeys(QStringLiteral("1:10, trim = 0.1"));
    EXPECT_TRUE(editor.signature().isVisible());
    // No closing parenthesis is typed in this test; the check relies on the editor having added
    // it. Home leaves the call at the front, and End lands behind that parenthesis.
    QTest::keyClick(&editor.textView(), Qt::Key_Home);
    QTest::keyClick(&editor.textView(), Qt::Key_End);
    EditorHost::settle();
    EXPECT_FALSE(editor.signature().isVisible()) << "after the matching )";
    // One step left puts the caret before the closing parenthesis, inside the call again. Once
    // dismissed, the hint must not return just because the caret does.
    QTest::keyClick(&editor.textView(), Qt::Key_Left);
    EditorHost::settle();
    EXPECT_FALSE(editor.signature().isVisible()) << "does not come back";
}

TEST_F(EditorPopupsLive, NothingGoesToRWhileItIsBusy)
{
    LiveR &r = liveR();
    // Made before the sleep begins: in a run of this test alone, liveR() above has just started R,
    // and the editor should be settled before R becomes busy.
    LiveEditor editor(QStringLiteral("x <- mea"));
    std::optional<ExecResult> slept;
    r.workspace->run(QStringLiteral("Sys.sleep(2)"), ExecOrigin::console(), std::nullopt, 1,
                     [&](const ExecResult &result) { slept = result; });
    // Without this wait, the requests below could go out while the status still reads idle, and
    // they would be sent to R.
    ASSERT_TRUE(test::waitUntil([&] { return r.workspace->session().status() != RSession::Status::idle(); }));

    // Answered at once, with nothing, so nothing waits for R.
    bool completed = false;
    // The callback has to run before complete() returns, hence the check of completed without a
    // wait. An empty optional means no answer at all, which is not the same as an empty list.
    r.workspace->complete(QStringLiteral("mea"), nullptr, [&](std::optional<CompletionResult> answer) {
        completed = true;
        EXPECT_FALSE(answer.has_value());
    });
    EXPECT_TRUE(completed);
    // The trailing underscore is needed because signed is a C++ keyword.
    bool signed_ = false;
    r.workspace->signature(QStringLiteral("mean"), nullptr, [&](std::optional<QString> answer) {
        signed_ = true;
        EXPECT_FALSE(answer.has_value());
    });
    EXPECT_TRUE(signed_);

    // The same rule seen through the editor: Ctrl+Space asks for a list, and "n(" turns "mea" into
    // the call "mean(", which would otherwise bring up a signature.
    QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
    editor.typeKeys(QStringLiteral("n("));
    EditorHost::settle();
    // Here the timeout is the pass: for 300 ms, well within the two-second sleep, neither popup
    // may show.
    EXPECT_FALSE(QTest::qWaitFor([&] { return editor.completion().isVisible() || editor.signature().isVisible(); }, 300));
    // R is shared, so the sleep must end and the status return to idle before the next test. The
    // callback also writes to the local slept, which has to exist until then.
    ASSERT_TRUE(test::waitUntil([&] { return slept.has_value(); }, 30000));
    r.idle();
}

TEST_F(EditorPopupsLive, AKernelRequestInFlightDoesNotCountAsBusy)
{
    LiveR &r = liveR();
    std::optional<HelpModel::Topics> topics;
    // Sent first to occupy R with a request of the application's own instead of user code. The
    // status is expected to be busy as soon as the call returns.
    r.workspace->help().topics(nullptr, [&](const HelpModel::Topics &answer) { topics = answer; });
    // R's status reads busy while it answers; completion waits its turn.
    EXPECT_EQ(r.workspace->session().status(), RSession::Status::busy());
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // result. A single optional could not tell "still waiting" from "refused".
    std::optional<std::optional<CompletionResult>> completed;
    r.workspace->complete(QStringLiteral("mea"), nullptr,
                          [&](std::optional<CompletionResult> answer) { completed = answer; });
    // The opposite of the Sys.sleep() case, where the callback has already run with nothing by
    // this point.
    EXPECT_FALSE(completed.has_value()) << "sent to R";
    ASSERT_TRUE(test::waitUntil([&] { return completed.has_value() && topics.has_value(); }, 30000));
    ASSERT_HAS_VALUE(*completed);
    EXPECT_EQ((*completed)->token, QStringLiteral("mea"));

    // The topics are kept for the session.
    EXPECT_TRUE(topics->value(QStringLiteral("stats")).contains(QStringLiteral("sd")));
    ASSERT_HAS_VALUE(r.workspace->help().topicsCache());
    bool again = false;
    // The second request calls back before topics() returns, which a trip to R could not do, and
    // must give equal topics.
    r.workspace->help().topics(nullptr, [&](const HelpModel::Topics &answer) {
        again = true;
        EXPECT_EQ(answer, *topics);
    });
    EXPECT_TRUE(again) << "answered from the cache";
}

TEST_F(EditorPopupsLive, HelpTopicsBeforeRRunsAreEmptyAndAskedAgain)
{
    // Needs a workspace of its own, because the shared one has R running. startR() is never called
    // on this one.
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("preferences.json")));
    preferences.registerDefaults();
    Workspace::Services services;
    services.historyFolder = folder.filePath(QStringLiteral("History"));
    Workspace workspace(preferences, services);
    // Optional so that an empty answer can be told from none yet: the callback must come even
    // without R.
    std::optional<HelpModel::Topics> topics;
    workspace.help().topics(nullptr, [&](const HelpModel::Topics &answer) { topics = answer; });
    ASSERT_TRUE(test::waitUntil([&] { return topics.has_value(); }));
    EXPECT_TRUE(topics->isEmpty());
    // The empty answer must not be cached; otherwise it would still be served once R runs.
    EXPECT_FALSE(workspace.help().topicsCache().has_value());
}

TEST_F(EditorPopupsLive, Screens)
{
    // A desktop behind the editors, so every pixel of a grab belongs to a
    // window.
    QWidget desktop;
    // Keeps the backdrop from taking activation when it is shown.
    desktop.setAttribute(Qt::WA_ShowWithoutActivating);
    desktop.setAutoFillBackground(true);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    // Shown after the editor's window, a panel stacks above it in the
    // offscreen composition as it does on a desktop.
    auto freshPanels = [] {
        // existing() may give null, which delete accepts. Deleting the panels makes the next popup
        // create new windows, on top of the editor shown in between.
        delete CompletionPanel::existing();
        delete SignatureHintPanel::existing();
    };
    auto repaintPanels = [] {
        // The casts give both pointers the one type that the list in braces needs. Missing or
        // hidden panels are skipped.
        for (QWidget *panel : {static_cast<QWidget *>(CompletionPanel::existing()),
                               static_cast<QWidget *>(SignatureHintPanel::existing())}) {
            if (panel && panel->isVisible())
                panel->repaint();
        }
    };
    for (AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
        // Applied before the editors of this round are built, so that they are created under the
        // appearance being pictured.
        AppAppearances::apply(appearance);
        QPalette backdrop = desktop.palette();
        backdrop.setColor(QPalette::Window, appearance == AppAppearance::Dark ? QColor(0x3a3a3c) : QColor(0xd8d8dc));
        desktop.setPalette(backdrop);
        const QString suffix = AppAppearances::rawValue(appearance) + QStringLiteral(".png");
        {
            // Has to come before the editor is built: a panel left from an earlier editor would be
            // older than the new window. The braces around each scene destroy its editor before
            // the next scene begins.
            freshPanels();
            LiveEditor editor(QStringLiteral("summary_by <- function(data, column) {\n"
                                             "  values <- data[[column]]\n"
                                             "  c(mean = "));
            editor.typeKeys(QStringLiteral("me"));
            QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
            ASSERT_TRUE(editor.listShown());
            QTest::keyClick(&editor.textView(), Qt::Key_Down);
            EditorHost::settle();
            // repaint() draws at once, while update() would wait for the event loop, and the
            // screen is grabbed straight after.
            repaintPanels();
            saveScreen(*editor.view, QStringLiteral("completion-") + suffix);
        }
        {
            freshPanels();
            LiveEditor editor(QStringLiteral("fit <- lm(mpg ~ wt, data = mtcars)\n"
                                             "\n"
                                             "smooth <- "));
            editor.typeKeys(QStringLiteral("stats::loess("));
            ASSERT_TRUE(editor.hintShown());
            // The list of loess's arguments comes too; Escape closes it
            // and leaves the hint.
            ASSERT_TRUE(editor.listShown());
            // With both popups open, Escape must close only the list, so the picture shows the
            // hint alone.
            QTest::keyClick(&editor.textView(), Qt::Key_Escape);
            EditorHost::settle();
            ASSERT_TRUE(editor.signature().isVisible());
            repaintPanels();
            saveScreen(*editor.view, QStringLiteral("signature-") + suffix);
        }
    }
    // The appearance belongs to the application and not to this test, so light is put back for
    // whatever runs next.
    AppAppearances::apply(AppAppearance::Light);
}
