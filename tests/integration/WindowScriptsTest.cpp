// A script in the application's window on the real R, with the hooks the
// application installs: the run keys pressed in its editor, the toolbar's
// Run, the gutter's breakpoints and the syntax marks reach R and come back.
#include "BuildPaths.h"
#include "Shell/ScriptHooks.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/RunControls.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "RunHelpers.h"
#include "WindowTestKit.h"

#include <QDir>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::ask;
using test::cellCodes;
using test::settled;
using test::WindowTestKit;

TEST(WindowScripts, RunKeysToolbarRunBreakpointsAndMarksReachR)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("project"));
    const QString file = kit.write(QStringLiteral("project/f.R"),
                                   "f <- function(x) {\n"
                                   "  y <- x + 1\n"
                                   "  y * 2\n"
                                   "}\n");
    Workspace::Services services = kit.services(true);
    ScriptHooks::install(services.hooks);
    // On the project from the start, as a launch opens it: the session is
    // the project's own, never the test location's "no-project" one.
    auto window = std::make_unique<WorkspaceWindow>(kit.preferences, services, kit.lifecycle);
    window->workspace().setProject(QUrl::fromLocalFile(project));
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->hasStarted(); }));
    Workspace &workspace = window->workspace();
    window->openURL(QUrl::fromLocalFile(file));
    ASSERT_TRUE(settled(workspace));
    const std::shared_ptr<EditorDocument> script = workspace.documents().script(QUrl::fromLocalFile(file));
    ASSERT_TRUE(script);
    CodeEditorView *editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        ScriptEditor *shown = window->mainArea()->documentArea()->scriptEditor();
        editor = shown && shown->isVisible() ? shown->editor() : nullptr;
        return editor && editor->session();
    }));
    EditorSession &session = *editor->session();
    VeskTextView *text = session.textView();
    text->setFocus();

    // Ctrl+Return on the function's first line runs the whole definition.
    session.setSelection({0, 0});
    qsizetype before = cellCodes(workspace).size();
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(settled(workspace));
    EXPECT_EQ(cellCodes(workspace).mid(before),
              QStringList{QStringLiteral("f <- function(x) {\n  y <- x + 1\n  y * 2\n}")});

    // The toolbar's Run sources the file, as Ctrl+Shift+S does.
    QToolButton *run = window->toolbar()->runControls()->runButton();
    ASSERT_TRUE(run->isVisible());
    const QString source = QStringLiteral("source(\"%1\", encoding = \"UTF-8\")").arg(file);
    before = cellCodes(workspace).size();
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_TRUE(settled(workspace));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(settled(workspace));
    EXPECT_EQ(cellCodes(workspace).mid(before), (QStringList{source, source}));

    // A gutter click with R idle reaches R at once.
    LineNumberGutter *gutter = session.gutter();
    const QRectF band = text->lineRect(1).value();
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(gutter->width() / 2, int(band.center().y())));
    EXPECT_EQ(script->breakpoints(), QSet<int>{2});
    ASSERT_TRUE(test::waitUntil([&] {
        return ask(workspace, QStringLiteral("cat(inherits(f, \"functionWithTrace\"))")) == QLatin1String("TRUE");
    }));

    // Marks after the pause, gone with the setting.
    session.setSelection({qint64(session.text().size()), 0});
    QTest::keyClicks(text, QStringLiteral("x <- (1 + "));
    ASSERT_TRUE(test::waitUntil([&] { return !session.marks().diagnostics().isEmpty(); }));
    EXPECT_EQ(session.marks().diagnostics().keys(), QList<qint64>{5});
    const QString screens = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(screens);
    EXPECT_TRUE(window->grab().save(screens + QStringLiteral("/window-script-breakpoint-and-mark.png")));
    kit.preferences.set(QStringLiteral("showSyntaxErrors"), false);
    EXPECT_TRUE(script->diagnostics().lines.isEmpty());
    EXPECT_TRUE(session.marks().diagnostics().isEmpty());
}
