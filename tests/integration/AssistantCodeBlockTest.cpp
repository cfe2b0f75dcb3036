// A reply's code block in a whole window with the real R: Run goes to the
// console and its history, Insert into the selected script as one undo
// step (or into a new script beside a data tab).
#include "Views/Assistant/CodeBlock.h"
#include "Views/Assistant/MarkdownView.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/MainArea.h"

#include "WindowTestKit.h"

#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// Both conditions are needed: the session has to report idle and the workspace must have no work
// left. The result is false when that does not happen within 60 seconds, so callers assert it.
bool idle(Workspace &workspace)
{
    return waitUntil([&] { return workspace.session().status() == RSession::Status::idle() && !workspace.isBusy(); },
                     60000);
}

// The codes come in the order the history holds them, so a test can look for a run by its exact
// text.
QStringList historyCodes(Workspace &workspace)
{
    QStringList codes;
    for (const HistoryEntry &entry : workspace.consoleHistory().history())
        codes.append(entry.code);
    return codes;
}

} // namespace

TEST(AssistantCodeBlock, RunAndInsertInTheWindow)
{
    WindowTestKit kit;
    auto window = kit.window(true);
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(idle(workspace));

    // Three fences give three blocks: R code, a fence without a language that holds only spaces,
    // and Python. The view is declared after the window whose workspace it uses, so it is
    // destroyed first.
    MarkdownView reply(workspace, QStringLiteral("```r\nanswer <- 6 * 7\nanswer\n```\n\n```\n   \n```\n\n```python\nprint(1)\n```"));
    reply.resize(500, 400);
    reply.show();
    // The count is asserted before the blocks are indexed, and the casts are checked before any
    // button is used.
    ASSERT_EQ(reply.blockViews().size(), 3);
    auto *rCode = qobject_cast<CodeBlock *>(reply.blockViews()[0]);
    auto *blank = qobject_cast<CodeBlock *>(reply.blockViews()[1]);
    auto *python = qobject_cast<CodeBlock *>(reply.blockViews()[2]);
    ASSERT_TRUE(rCode && blank && python);
    EXPECT_TRUE(python->runButton()->isHidden());
    EXPECT_FALSE(python->copyButton()->isHidden());

    // Run: a console cell and a history entry, like typed code.
    const qsizetype cells = workspace.console().cells().size();
    QTest::mouseClick(rCode->runButton(), Qt::LeftButton);
    // The new cell is awaited before idle, because the session may still be idle from before the
    // click.
    ASSERT_TRUE(waitUntil([&] { return workspace.console().cells().size() == cells + 1; }, 60000));
    ASSERT_TRUE(idle(workspace));
    const ConsoleModel::Cell &cell = workspace.console().cells().last();
    EXPECT_EQ(cell.code, QStringLiteral("answer <- 6 * 7\nanswer"));
    EXPECT_EQ(cell.origin, ExecOrigin::console());
    EXPECT_TRUE(historyCodes(workspace).contains(QStringLiteral("answer <- 6 * 7\nanswer")));
    // Blank code runs nothing.
    QTest::mouseClick(blank->runButton(), Qt::LeftButton);
    // That nothing happens cannot be awaited as a condition, so events run for 200 ms to give a
    // wrongly started run time to show up in the cell count.
    test::pumpEvents(200);
    ASSERT_TRUE(idle(workspace));
    EXPECT_EQ(workspace.console().cells().size(), cells + 1);

    // Insert over the selected script's selection, as one undo step.
    DocumentStore &store = workspace.documents();
    const std::shared_ptr<EditorDocument> script =
        store.newScript(QStringLiteral("a <- 1\nOLD\nb <- 2\n"), CodeLanguage::r, std::nullopt);
    CodeEditorView *editor = nullptr;
    // The editor is looked up afresh at each poll and counts only once it is visible and has a
    // session, which the next line dereferences.
    ASSERT_TRUE(waitUntil([&] {
        ScriptEditor *shown = window->mainArea()->documentArea()->scriptEditor();
        editor = shown && shown->isVisible() ? shown->editor() : nullptr;
        return editor && editor->session();
    }));
    EditorSession &session = *editor->session();
    // The range is a start and a length: "a <- 1" and its line break take 7 characters, and the 4
    // selected are "OLD" with its line break.
    session.setSelection(TextRange{7, 4});
    QTest::mouseClick(rCode->insertButton(), Qt::LeftButton);
    session.flushPendingChanges();
    EXPECT_EQ(session.text(), QStringLiteral("a <- 1\nanswer <- 6 * 7\nanswer\nb <- 2\n"));
    // The code goes in with a line break at its end, 16 + 7 = 23 characters, so the empty
    // selection after it stands at 7 + 23 = 30.
    EXPECT_EQ(session.selection(), (TextRange{30, 0}));
    EXPECT_EQ(session.undoNames().undoName(), QStringLiteral("Insert"));
    // A single undo has to remove the inserted code and bring back the replaced line together.
    session.textView()->undo();
    session.flushPendingChanges();
    EXPECT_EQ(session.text(), QStringLiteral("a <- 1\nOLD\nb <- 2\n"));

    // With a data tab selected, a new script holds the code.
    store.openData(QStringLiteral("mtcars"), QStringLiteral("mtcars"));
    // Insert depends on which tab is selected, so the click waits until the data tab has taken
    // over from the script.
    ASSERT_TRUE(waitUntil([&] { return store.selected() && !store.selected()->isScript(); }));
    const qsizetype scripts = store.scripts().size();
    QTest::mouseClick(rCode->insertButton(), Qt::LeftButton);
    ASSERT_EQ(store.scripts().size(), scripts + 1);
    ASSERT_TRUE(store.selected() && store.selected()->isScript());
    EXPECT_EQ(store.selected()->script()->text(), QStringLiteral("answer <- 6 * 7\nanswer\n"));

    workspace.shutDown();
}
