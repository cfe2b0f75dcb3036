// The assistant pane over a workspace whose agents run the scripted CLI:
// the header and its conversations menu, the agent gallery and the left
// column's assistant mode.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AgentCard.h"
#include "Views/Assistant/AgentGallery.h"
#include "Views/Assistant/AssistantHeader.h"
#include "Views/Assistant/AssistantPane.h"
#include "Views/Assistant/ThreadView.h"
#include "Agents/ClaudeCLI.h"
#include "Views/Assistant/AssistantActions.h"
#include "Views/Navigator/AssistantButton.h"
#include "Views/Navigator/NavigatorFilterBar.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/SymbolView.h"

#include "AgentCLIStandIn.h"
#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

VESK_TEST_STANDIN(agent_cli)
{
    return agentCLIStandIn(arguments);
}

namespace {

// Finds an open message box by scanning the application's top-level widgets. Hidden boxes are
// passed over, so one that was closed but not yet destroyed counts as gone. With two boxes open
// the first in Qt's list would win, so a test should have one open at a time. Null means that no
// box is showing.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Answers a box by the role of its buttons, not by their text. ASSERT_* needs a function returning
// void, and a failure here leaves only this helper, not the test that called it.
void answer(QMessageBox *box, bool act)
{
    ASSERT_NE(box, nullptr);
    for (QAbstractButton *button : box->buttons()) {
        // The comparison picks the button for either answer. With act false, a Cancel button in
        // RejectRole gives false == false and is clicked, while a destructive button gives true ==
        // false and is left alone. With act true it is the other way round.
        if ((box->buttonRole(button) == QMessageBox::DestructiveRole
             || box->buttonRole(button) == QMessageBox::AcceptRole) == act)
            button->click();
    }
    // Waiting until no box shows keeps a later openBox() from finding the one just answered.
    ASSERT_TRUE(waitUntil([] { return openBox() == nullptr; }));
}

// The menu as it would open: section titles, items and "-" for a line.
QStringList menuTexts(AssistantHeader &header)
{
    // The menu is rebuilt on each call, so the texts follow the hub's present state and not that
    // of the last opening.
    header.buildMenu();
    QStringList texts;
    for (QAction *action : header.menu()->actions()) {
        // QMenu represents a section title as a separator action that has text, so only a
        // separator without text is a plain line.
        if (action->isSeparator())
            texts << (action->text().isEmpty() ? QStringLiteral("-") : QStringLiteral("# ") + action->text());
        else
            texts << action->text();
        // Checked for separators as well as items, so each test that reads the menu through here
        // also proves that nothing in it is disabled.
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    return texts;
}

// Rebuilds the menu and returns the first action with exactly this text, or null. Use the action
// at once, because a further menuTexts() or menuItem() call builds the menu again. Conversations
// are listed before the profiles, so a conversation titled like a profile would be found first.
QAction *menuItem(AssistantHeader &header, const QString &text)
{
    header.buildMenu();
    for (QAction *action : header.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Keeps the hub's order, which the menu's new-conversation section is expected to follow.
QStringList profileNames(const AgentHub &hub)
{
    QStringList names;
    for (const AgentProfile &profile : hub.profiles())
        names << profile.name;
    return names;
}

QString scenario(const JSONValue::Array &turns)
{
    return JSONValue::object({{"start", JSONValue::array({L::init()})}, {"turns", turns},
                              {"interrupt", L::turn({L::result()})}})
        .serializedText();
}

// Builds a thread from a stored conversation so that a test can choose its update time, which
// hub.newThread() does not let it do. Creation and update times are equal, and each thread gets a
// fresh id. The ordering test hands these threads to menuOrder() itself and does not rely on the
// hub listing them.
AgentThread *restored(AgentHub &hub, const QString &title, const QDateTime &updated)
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = AgentProfile::analyst().id;
    stored.title = title;
    stored.created = updated;
    stored.updated = updated;
    return new AgentThread(stored, AgentProfile::analyst(), &hub, true, &hub);
}

} // namespace

TEST(AssistantHeader, FollowsTheHubState)
{
    // One scripted reply is enough, since only the send() near the end of this test talks to an
    // agent; the steps before it create and select conversations.
    AgentTestKit kit(scenario({L::turn({L::messageStart(), L::delta("Hi"), L::result()})}));
    AgentHub &hub = kit.hub();
    AssistantPane pane(*kit.workspace);
    pane.resize(360, 600);
    pane.show();
    AssistantHeader &header = *pane.header();
    const QStringList profiles = profileNames(hub);
    // The menu expectations below are built from the hub's own list. Fixing its size first keeps
    // them from passing on an empty or shortened list.
    ASSERT_EQ(profiles.size(), 5);

    // No conversations: the new ones only, and no buttons.
    EXPECT_EQ(menuTexts(header), QStringList{"# New Conversation"} + profiles);
    EXPECT_EQ(header.menuSymbol()->name(), "person.2");
    EXPECT_EQ(header.menuTitle()->text(), "Agents");
    EXPECT_TRUE(header.autoRunButton()->isHidden());
    EXPECT_TRUE(header.newButton()->isHidden());
    EXPECT_TRUE(header.closeButton()->isHidden());
    EXPECT_NE(pane.gallery(), nullptr);

    // A conversation from the menu.
    menuItem(header, "Tutor")->trigger();
    // Triggering the item creates the conversation and selects it before returning, so the header
    // can be checked without waiting.
    ASSERT_EQ(hub.threads().size(), 1);
    AgentThread *tutor = hub.threads().first();
    EXPECT_EQ(header.menuTitle()->text(), "Tutor");
    EXPECT_EQ(header.menuSymbol()->name(), AgentProfile::tutor().symbol);
    ASSERT_NE(pane.threadView(), nullptr);
    EXPECT_EQ(pane.threadView()->thread(), tutor);
    const QStringList expected = QStringList{"# Conversations", tutor->title(), "# New Conversation"} + profiles
        + QStringList{"-", "Show All Agents", "Close Conversation", "Delete Conversation\u2026", "-",
                      "Delete All Conversations\u2026"};
    EXPECT_EQ(menuTexts(header), expected);
    // The expected value comes from the profile's capabilities, so this line stays right if the
    // tutor gains or loses RunCode.
    EXPECT_EQ(header.autoRunButton()->isHidden(), !AgentProfile::tutor().has(AgentCapability::RunCode));
    EXPECT_FALSE(header.newButton()->isHidden());
    EXPECT_EQ(header.newButton()->toolTip(), "New conversation with Tutor");
    EXPECT_EQ(header.closeButton()->toolTip(), "Close this conversation");

    // The new-conversation button takes the selected conversation's agent,
    // not the one chosen last in the menu.
    menuItem(header, "Analyst")->trigger();
    hub.setSelectedThreadID(tutor->id());
    // The hub now holds a tutor and an analyst conversation, with the tutor selected. The click
    // must add a third with the tutor's profile; an implementation that remembered the last menu
    // choice would add an analyst.
    header.newButton()->click();
    ASSERT_EQ(hub.threads().size(), 3);
    EXPECT_EQ(hub.threads().last()->profile().id, AgentProfile::tutor().id);
    EXPECT_EQ(hub.selectedThread(), hub.threads().last());

    // A stale selection is no selection: the gallery, no buttons, no
    // "Show All Agents", but Delete All while there are conversations.
    hub.setSelectedThreadID(QUuid::createUuid());
    EXPECT_EQ(header.menuTitle()->text(), "Agents");
    EXPECT_TRUE(header.closeButton()->isHidden());
    EXPECT_TRUE(header.autoRunButton()->isHidden());
    // The header is checked straight after the selection changes, but the pane's content is waited
    // for, because the swap from thread to gallery may finish later.
    ASSERT_TRUE(waitUntil([&] { return pane.gallery() != nullptr && pane.threadView() == nullptr; }));
    const QStringList stale = menuTexts(header);
    EXPECT_FALSE(stale.contains("Show All Agents"));
    EXPECT_EQ(stale.last(), "Delete All Conversations\u2026");

    // "Show All Agents" leaves the conversations alone.
    hub.setSelectedThreadID(tutor->id());
    menuItem(header, "Show All Agents")->trigger();
    EXPECT_EQ(hub.selectedThreadID(), std::nullopt);
    EXPECT_EQ(hub.threads().size(), 3);

    // The close button's help follows busy.
    hub.setSelectedThreadID(tutor->id());
    tutor->send("Hello", {});
    // The thread counts as busy as soon as send() returns, so the changed help is checked before
    // any event is processed. The idle text can return only after the scripted reply has ended.
    EXPECT_EQ(header.closeButton()->toolTip(), "Stop and close this conversation");
    ASSERT_TRUE(waitUntil([&] { return !tutor->isBusy(); }, 30000));
    EXPECT_EQ(header.closeButton()->toolTip(), "Close this conversation");
    // A conversation just written to comes first.
    EXPECT_EQ(AssistantHeader::menuOrder(hub.threads()).first(), tutor);
}

// Sorts by update time, latest first, and keeps the order of the given list where times are equal.
TEST(AssistantHeader, ConversationsLatestFirstWithTiesInListOrder)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    AgentThread *a = restored(hub, "a", t);
    AgentThread *b = restored(hub, "b", t.addSecs(60));
    AgentThread *c = restored(hub, "c", t);
    AgentThread *d = restored(hub, "d", t.addSecs(60));
    AgentThread *e = restored(hub, "e", t.addSecs(-5));
    // b and d share t+60, a and c share t, and e is at t-5, which gives b, d, a, c, e.
    EXPECT_EQ(AssistantHeader::menuOrder({a, b, c, d, e}), (QList<AgentThread *>{b, d, a, c, e}));
    // The same threads in reverse swap within each tie, to d, b and c, a. That rules out a hidden
    // second key such as title or id: the sort has to be stable.
    EXPECT_EQ(AssistantHeader::menuOrder({e, d, c, b, a}), (QList<AgentThread *>{d, b, c, a, e}));
}

TEST(AssistantHeader, AutoRunTurnsOnOnlyWhenConfirmedAndOffAtOnce)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    AssistantPane pane(*kit.workspace);
    pane.show();
    AssistantHeader &header = *pane.header();

    // A copy of the analyst without RunCode, under an id of its own so that it is not taken for
    // the built-in profile.
    AgentProfile reader = AgentProfile::analyst();
    reader.id = "reader";
    reader.capabilities.remove(AgentCapability::RunCode);
    AgentThread *quiet = hub.newThread(reader);
    // With Auto-run already on, the missing capability is the only thing left that can hide the
    // capsule.
    quiet->setAutoRun(true);
    EXPECT_TRUE(header.autoRunButton()->isHidden()) << "no capsule without runCode, even with Auto-run on";

    AgentThread *thread = hub.newThread(AgentProfile::analyst());
    QAbstractButton *capsule = header.autoRunButton();
    ASSERT_FALSE(capsule->isHidden());
    EXPECT_EQ(capsule->toolTip(), "Asks before running R code");
    // click() returns while the confirmation is still open, so the state in between can be
    // checked: neither the thread nor the button may have changed yet. A box that ran its own
    // event loop would hold the test on this line.
    capsule->click();
    EXPECT_FALSE(thread->autoRun());
    EXPECT_FALSE(capsule->isChecked());
    answer(openBox(), false);
    EXPECT_FALSE(thread->autoRun());
    EXPECT_FALSE(capsule->isChecked());

    capsule->click();
    answer(openBox(), true);
    EXPECT_TRUE(thread->autoRun());
    EXPECT_TRUE(capsule->isChecked());
    EXPECT_EQ(capsule->toolTip(), "Runs R code without asking");

    // Only turning Auto-run on needs consent. Turning it off must take effect within the click,
    // with no box left open.
    capsule->click();
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(thread->autoRun());
    EXPECT_FALSE(capsule->isChecked());
}

TEST(AgentGallery, CLIStatusCardsAndStarters)
{
    // Starts at zero, so the shell lookup blocks until the test releases it, which holds the
    // search in its first state long enough to check. It is declared before the kit and so
    // destroyed after it, because the lookup keeps a reference to it.
    QSemaphore shell;
    ClaudeCLI::Services services;
    // The lookup has to run off the test's thread, or acquire() would block the very code that
    // calls release(). Returning no value means that the shell knows no CLI.
    services.loginShellLookup = [&shell] {
        shell.acquire();
        return std::optional<QString>();
    };
    // The given path does not exist and the shell finds nothing, so the search ends without a CLI
    // and the gallery shows its install text.
    AgentTestKit kit(scenario({L::turn({}), L::turn({})}), QStringLiteral("/nonexistent/claude"), services);
    AssistantPane pane(*kit.workspace);
    pane.resize(360, 700);
    pane.show();
    ASSERT_NE(pane.gallery(), nullptr);
    AgentGallery &gallery = *pane.gallery();

    ASSERT_TRUE(kit.cli->isSearching());
    EXPECT_EQ(gallery.statusText(), AgentGallery::searchingText());
    shell.release();
    ASSERT_TRUE(waitUntil([&] { return !kit.cli->isSearching(); }, 30000));
    EXPECT_EQ(gallery.statusText(),
              "Agents need the Claude Code CLI. Install it, then set its path in Settings if Vesk can\u2019t find it.");
    kit.preferences.set("claudePath", standInProgram());
    ASSERT_HAS_VALUE(kit.cli->executable());
    EXPECT_EQ(gallery.statusText(), QString());

    // A card per profile, in order.
    ASSERT_EQ(gallery.cards().size(), kit.hub().profiles().size());
    for (qsizetype i = 0; i < gallery.cards().size(); ++i)
        EXPECT_EQ(gallery.cards()[i]->profile().id, kit.hub().profiles()[i].id);

    // Two clicks on a card: two conversations, nothing sent.
    AgentCard *first = gallery.cards().first();
    // Clicks the card itself near its right edge, at x = width - 10 and y = 20. The starter test
    // further down clicks the centre of a starter button instead.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 10, 20));
    ASSERT_EQ(kit.hub().threads().size(), 1);
    EXPECT_TRUE(kit.hub().threads().first()->entries().isEmpty());
    kit.hub().setSelectedThreadID(std::nullopt);
    // Showing a conversation may have replaced the gallery, so the gallery and its card are
    // fetched again here and the earlier pointers are not used.
    ASSERT_TRUE(waitUntil([&] { return pane.gallery() != nullptr; }));
    AgentCard *again = pane.gallery()->cards().first();
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(again->width() - 10, 20));
    ASSERT_EQ(kit.hub().threads().size(), 2);
    EXPECT_NE(kit.hub().threads()[0], kit.hub().threads()[1]);

    // A starter: a new conversation, shown, with exactly its text sent.
    kit.hub().setSelectedThreadID(std::nullopt);
    // The column is hidden first so that the checks below prove that a starter reveals it.
    kit.workspace->viewState().setShowSidebar(false);
    ASSERT_TRUE(waitUntil([&] { return pane.gallery() != nullptr; }));
    AgentCard *card = pane.gallery()->cards().first();
    ASSERT_FALSE(card->starters().isEmpty());
    // Read from the profile, so the test compares the sent text with the source of the button and
    // not with a copied string.
    const QString starter = card->profile().starters.first();
    QAbstractButton *button = card->starters().first();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_EQ(kit.hub().threads().size(), 3);
    AgentThread *started = kit.hub().threads().last();
    EXPECT_EQ(kit.hub().selectedThread(), started);
    EXPECT_EQ(kit.workspace->viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_TRUE(kit.workspace->viewState().showSidebar());
    ASSERT_FALSE(started->entries().isEmpty());
    // get() gives null when the first entry is of another kind, hence the assertion before its
    // text is read.
    const auto *user = started->entries().first().get<AgentEntry::User>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->text, starter);
    EXPECT_TRUE(user->attachments.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return pane.threadView() && pane.threadView()->thread() == started; }));
}

TEST(NavigatorView, ShowsTheAssistantInItsMode)
{
    AgentTestKit kit;
    Workspace &workspace = *kit.workspace;
    // The tab and filter are set before any change of mode, so the later checks can show that
    // switching to the assistant and back leaves them alone.
    workspace.viewState().setNavigatorTab(NavigatorTab::Files);
    workspace.viewState().setNavigatorFilter("abc");
    NavigatorView column(workspace);
    column.resize(320, 600);
    column.show();
    // The assistant pane is made on first use: it is null until the mode is chosen, and then
    // exists as soon as setSidebarMode() returns.
    EXPECT_EQ(column.assistant(), nullptr);
    EXPECT_FALSE(column.navigator()->isHidden());

    workspace.viewState().setSidebarMode(SidebarMode::Assistant);
    ASSERT_NE(column.assistant(), nullptr);
    EXPECT_TRUE(column.assistant()->isVisible());
    EXPECT_TRUE(column.navigator()->isHidden());
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Files);
    EXPECT_EQ(workspace.viewState().navigatorFilter(), "abc");

    // A navigator tab's View item goes back to the navigator on that tab.
    workspace.viewState().showNavigatorTab(NavigatorTab::Debug);
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Navigator);
    // Leaving the mode hides the pane but does not destroy it, so it can still be reached through
    // assistant().
    EXPECT_TRUE(column.assistant()->isHidden());
    EXPECT_FALSE(column.navigator()->isHidden());
    EXPECT_EQ(column.paneTab(), NavigatorTab::Debug);
    EXPECT_EQ(workspace.viewState().navigatorFilter(), "abc");

    // With the column hidden, the hub's reveal shows it with the pane.
    workspace.viewState().setShowSidebar(false);
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    // A new thread becomes the selected one. Clearing that here means that reveal() has to select
    // it again, as well as show the column and switch the mode.
    kit.hub().setSelectedThreadID(std::nullopt);
    kit.hub().reveal(thread);
    EXPECT_TRUE(workspace.viewState().showSidebar());
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_TRUE(column.assistant()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return column.assistant()->threadView() != nullptr; }));
    EXPECT_EQ(column.assistant()->threadView()->thread(), thread);
    // And a mode set directly shows the hidden column too.
    workspace.viewState().setSidebarMode(SidebarMode::Navigator);
    // The mode was put back to Navigator first, so the next call is a real change of mode and not
    // a repeat of the current one.
    workspace.viewState().setShowSidebar(false);
    workspace.viewState().setSidebarMode(SidebarMode::Assistant);
    EXPECT_TRUE(workspace.viewState().showSidebar());
}

// A waiting approval is found: opening the pane shows a conversation that
// waits unless the shown one does, and the menu marks every one that waits.
TEST(AssistantPane, OpeningShowsAConversationThatWaitsAndTheMenuMarksEach)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    Workspace &workspace = *kit.workspace;
    AgentThread *first = hub.newThread(AgentProfile::analyst());
    // Sits between the two analysts in the hub, so picking the first waiting thread differs from
    // picking the neighbour of the selected one.
    AgentThread *plain = hub.newThread(AgentProfile::tutor());
    AgentThread *last = hub.newThread(AgentProfile::analyst());
    QList<QUuid> approvals;
    for (AgentThread *thread : {first, last}) {
        // The approval is requested on the thread directly, so no agent has to run. The callback
        // ignores the answer because only the waiting state matters here.
        thread->approvals().request(AgentApproval::Kind::RunCode, QStringLiteral("x <- 1"), std::nullopt, nullptr,
                                [](const std::optional<QString> &) {});
        // The request adds its entry at the end. Ids are collected in loop order, so approvals[0]
        // belongs to first and approvals[1] to last.
        approvals << thread->entries().last().get<AgentEntry::Approval>()->approval.id;
    }
    EXPECT_EQ(hub.waitingThreads(), (QList<AgentThread *>{first, last}));

    AssistantButton toolbar(workspace);
    AssistantPane pane(workspace);
    pane.resize(360, 600);
    pane.show();

    // The menu: the waiting ones carry the mark, in words, and the two of
    // one title are told apart.
    const QList<AgentThread *> order = AssistantHeader::menuOrder(hub.threads());
    QStringList texts = menuTexts(*pane.header());
    ASSERT_EQ(texts.value(0), "# Conversations");
    // Drops the section title and keeps the three conversations, so texts[i] is the label of
    // order[i].
    texts = texts.mid(1, 3);
    for (qsizetype i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(texts.value(i).toStdString());
        EXPECT_TRUE(texts.value(i).startsWith(order.at(i)->title()));
        // Compares two truth values: the suffix must be there for the analysts and absent for
        // plain, so a missing mark and an extra one both fail.
        EXPECT_EQ(texts.value(i).endsWith(AssistantHeader::waitingSuffix()), order.at(i) != plain);
    }
    EXPECT_EQ(first->title(), last->title());
    // The titles are equal but the labels are not, so the menu must add something to tell the two
    // apart.
    EXPECT_NE(texts.value(order.indexOf(first)), texts.value(order.indexOf(last)));
    EXPECT_EQ(texts.value(order.indexOf(plain)), plain->title()) << "a title of its own stands alone";

    // From the toolbar, with a conversation shown that does not wait: the
    // first one that waits comes up.
    hub.setSelectedThreadID(plain->id());
    workspace.viewState().setSidebarMode(SidebarMode::Navigator);
    // The button and the pane share only the workspace, so the click reaches the pane through the
    // view state and the hub's selection.
    toolbar.click();
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_EQ(hub.selectedThread(), first);
    ASSERT_TRUE(waitUntil([&] { return pane.threadView() && pane.threadView()->thread() == first; }));
    EXPECT_TRUE(pane.threadView()->hasPendingApproval());

    // The gallery instead of a conversation counts as not waiting; one shown
    // that waits stays.
    for (const std::optional<QUuid> &shown : {std::optional<QUuid>(), std::optional<QUuid>(last->id())}) {
        hub.setSelectedThreadID(shown);
        workspace.viewState().setSidebarMode(SidebarMode::Navigator);
        AssistantActions::showAssistant(workspace);
        // In the first round nothing is selected and first is chosen. In the second last is
        // selected and stays, although first waits as well and comes earlier.
        EXPECT_EQ(hub.selectedThread(), shown ? last : first);
    }

    // Once nothing waits the selection is left alone, and the menu marks
    // nothing.
    first->approvals().decide(approvals[0], false);
    last->approvals().decide(approvals[1], false);
    EXPECT_TRUE(hub.waitingThreads().isEmpty());
    // Deciding an approval, even with a refusal, ends the waiting. With none left, opening the
    // pane must keep plain selected.
    hub.setSelectedThreadID(plain->id());
    workspace.viewState().setSidebarMode(SidebarMode::Navigator);
    AssistantActions::showAssistant(workspace);
    EXPECT_EQ(hub.selectedThread(), plain);
    for (const QString &text : menuTexts(*pane.header()))
        EXPECT_FALSE(text.endsWith(AssistantHeader::waitingSuffix())) << text.toStdString();

    // A conversation whose agent is at work is marked too.
    plain->send(QStringLiteral("Hello"), {});
    ASSERT_TRUE(plain->isBusy());
    const QStringList busy = menuTexts(*pane.header());
    // Row 0 of the menu is the section title, so a conversation's row is its place in the order
    // plus one.
    const qsizetype at = AssistantHeader::menuOrder(hub.threads()).indexOf(plain) + 1;
    // The first message has become the conversation's title, which is why the label starts with
    // the text just sent.
    EXPECT_EQ(busy.value(at), QStringLiteral("Hello") + AssistantHeader::busySuffix());
    // Ends the turn started above, so it is not left running when the test returns.
    plain->stop();
}
