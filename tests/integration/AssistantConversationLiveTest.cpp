// The assistant pane over a live conversation: the scripted CLI streams the
// reply, the official MCP client asks to run code in the real R, and the
// user decides on the cards on screen.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/ApprovalCard.h"
#include "Views/Assistant/ApprovalCodeField.h"
#include "Views/Assistant/AssistantPane.h"
#include "Views/Assistant/Composer.h"
#include "Views/Assistant/EntryView.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ThreadView.h"
#include "Views/Assistant/ToolCallRow.h"
#include "Console/ConsoleModel.h"

#include "AgentLiveRuns.h"
#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

// The thread view and its card are looked up at each call, so this can be polled while cards come
// and go. It gives null when there is no thread view or no card waits.
ApprovalCard *pendingCard(AssistantPane &pane)
{
    ThreadView *view = pane.threadView();
    return view ? view->oldestPendingCard() : nullptr;
}

} // namespace

TEST(AssistantConversationLive, RepliesToolRowsAndCardsOverTheRealSession)
{
    // A table, a code block and a closing paragraph: the three blocks counted further down.
    const QString reply = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n```r\nx <- 1\n```\nDone.");
    // One delta for each character, so the table's rows and the code fence reach the view in
    // pieces and pass through many incomplete states.
    JSONValue::Array first{L::messageStart()};
    for (const QChar c : reply)
        first.append(L::delta(QString(c)));
    // The complete message repeats the text already streamed, and it must not add a second reply
    // row. The tool use follows it.
    first << L::assistant({L::text(reply)}) << L::toolStart("t1", "mcp__vesk__list_workspace")
          << L::assistant({L::toolUse("t1", "mcp__vesk__list_workspace")});
    // The turn's own lines include no result; the result line is in the script for an interrupt,
    // which belongs to the Stop at the end.
    AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn(first)})},
                                        {"interrupt", L::turn({L::result()})}})
                         .serializedText());
    ASSERT_TRUE(startR(kit));
    // One data frame between two functions, so the menu check can tell a list of all objects from
    // a list of data frames.
    run(kit, "f <- function() 1\ncars2 <- mtcars\ng <- function() 2");

    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    AssistantPane pane(*kit.workspace);
    pane.resize(380, 700);
    pane.show();
    ASSERT_NE(pane.threadView(), nullptr);

    // The Object submenu lists every object once one is a data frame.
    Composer *composer = pane.threadView()->composer();
    // The menu is built directly, without being opened on screen. Its actions carry the object's
    // name as data, and the names are sorted so that the menu's order does not matter.
    composer->buildAttachMenu();
    QMenu *objects = nullptr;
    for (QAction *action : composer->attachMenu()->actions()) {
        if (action->text() == "Object")
            objects = action->menu();
    }
    ASSERT_NE(objects, nullptr);
    QStringList names;
    for (QAction *action : objects->actions())
        names << action->data().toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{"cars2", "f", "g"}));

    // The count is taken before sending, so that the wait sees an input that came after it.
    const qsizetype read = kit.inputs().size();
    thread->send("Hi", {});
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 1 && kit.inputs().size() > read; }, 30000));
    ThreadView *view = pane.threadView();
    // The reply, streamed a character at a time, is one row with its table
    // and code; the tool row follows.
    ASSERT_TRUE(waitUntil([&] {
        // The size is checked first, which makes the indexes safe: the reply is row 1 and the tool
        // row is row 2, after the row at 0.
        const QList<EntryView *> rows = view->rows();
        return rows.size() == 3 && rows[1]->reply() && rows[1]->reply()->text() == reply && rows[2]->toolRow();
    }, 30000));
    EXPECT_EQ(view->rows()[1]->reply()->blocks().size(), 3);

    // The config is JSON text inside the recorded start, so it is parsed a second time. Missing
    // parts become empty values instead of stopping the test here.
    const JSONValue config = JSONValue::parse(kit.starts().last()["config"].string().value_or("")).value_or(JSONValue());
    const QString url = config["mcpServers"]["vesk"]["url"].string().value_or("");
    // The header's value starts with "Bearer " and its 7 characters are cut off, since the client
    // takes the bare token.
    const QString token = config["mcpServers"]["vesk"]["headers"]["Authorization"].string().value_or("").mid(7);
    auto runCall = [](const QString &code) {
        return JSONValue::object({{"name", "run_r_code"}, {"arguments", JSONValue::object({{"code", code}})}});
    };
    QProcess node;
    // The three calls meet three different decisions below: run after an edit, skip, and stop.
    // Their differing codes tell the cards apart in the outcomes.
    node.start("/usr/bin/node", {dataPath("agent-tool-calls.mjs"), url, token,
                                 JSONValue::array({runCall("y <- 1"), runCall("file.create('skipped')"),
                                                   runCall("file.create('stopped')")})
                                     .serializedText()});

    // Run after an edit runs the edited code in the console.
    ASSERT_TRUE(waitUntil([&] { return pendingCard(pane) != nullptr; }, 60000));
    ApprovalCard *card = pendingCard(pane);
    EXPECT_EQ(card->editor()->toPlainText(), "y <- 1");
    card->editor()->setPlainText("y <- 42");
    // The id is copied before the click, so the next wait can tell a new card from this one even
    // if it is still shown as pending for a moment.
    const QUuid firstCard = card->approval().id;
    card->runButton()->click();
    // Skip shows "Skipped".
    ASSERT_TRUE(waitUntil([&] { return pendingCard(pane) && pendingCard(pane)->approval().id != firstCard; }, 60000));
    card = pendingCard(pane);
    const QUuid secondCard = card->approval().id;
    card->skipButton()->click();
    // Stop while a card waits shows "Skipped" too.
    ASSERT_TRUE(waitUntil([&] {
        return pendingCard(pane) && pendingCard(pane)->approval().id != secondCard;
    }, 60000));
    const QUuid thirdCard = pendingCard(pane)->approval().id;
    view->composer()->stopButton()->click();
    // The third card gets no click of its own, so the client can finish only if Stop settles its
    // call as well.
    ASSERT_TRUE(waitUntil([&] { return node.state() == QProcess::NotRunning; }, 90000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();

    // Each card gives its code and outcome text, as in "y <- 42 Ran in your session", which shows
    // the edited code and not the "y <- 1" asked for. A card without an outcome reads "pending"
    // and fails the comparison.
    QStringList outcomes;
    for (EntryView *row : view->rows()) {
        if (ApprovalCard *decided = row->approvalCard())
            outcomes << decided->approval().code + " " + (decided->outcome() ? decided->outcome()->text() : "pending");
    }
    EXPECT_EQ(outcomes, (QStringList{"y <- 42 Ran in your session", "file.create('skipped') Skipped",
                                     "file.create('stopped') Skipped"}));
    EXPECT_NE(thirdCard, QUuid());
    // Filtering by the agent's origin leaves out cells from other sources. A single cell then
    // shows that neither skipped call reached the console.
    QStringList agentCode;
    for (const ConsoleModel::Cell &cell : kit.workspace->console().cells()) {
        if (cell.origin == ExecOrigin::agent(AgentProfile::analyst().name))
            agentCode << cell.code.value_or(QString());
    }
    EXPECT_EQ(agentCode, QStringList{"y <- 42"});
    // Reading y back from R shows that the edited value was really assigned, beyond what the card
    // and the console display.
    EXPECT_EQ(run(kit, "cat(y)").output, "42");
}
