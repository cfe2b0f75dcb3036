#include "Agents/AgentHub.h"
#include "Agents/AgentLaunch.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Keys/KeyBindings.h"
#include "Views/Navigator/AssistantButton.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/Window/WorkspaceToolbar.h"
#include "MCP/MCPCancellation.h"

#include "App/ProposalReview.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/PlotStore.h"
#include "Shell/ScriptHooks.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Documents/InlineAssistBar.h"
#include "Views/Documents/InlineAssistProgress.h"
#include "Views/Documents/ProposalBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "Panes/DataDocument.h"
#include "R/HoverInfo.h"
#include "Views/DataScreen/DataScreen.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Navigator/ObjectMenu.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/PaneEmptyState.h"
#include "Views/Plots/PlotsPane.h"
#include "../Data/FakeDataSource.h"

#include "../Screens.h"
#include "AgentCLIStandIn.h"
#include "AgentTestKit.h"
#include "MenuTestTarget.h"
#include "ValueAssertions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

VESK_TEST_STANDIN(agent_cli)
{
    return agentCLIStandIn(arguments);
}

namespace {

// The window's menus over a workspace whose agents run the scripted CLI:
// a message sent stays "working", since the script never ends its turn.
WorkspaceHooks scriptHooks()
{
    WorkspaceHooks hooks;
    ScriptHooks::install(hooks);
    return hooks;
}

struct AgentWindow : MenuTarget {
    AgentTestKit kit{QStringLiteral("{}"), QString(), {}, scriptHooks()};
    QMainWindow mainWindow;
    std::unique_ptr<VeskCommands> commands;

    AgentWindow()
    {
        commands = std::make_unique<VeskCommands>(*this);
        commands->install(mainWindow.menuBar());
        mainWindow.resize(900, 600);
    }
    ~AgentWindow() override { commands.reset(); }

    Workspace &workspace() override { return *kit.workspace; }
    Preferences &preferences() override { return kit.preferences; }
    QWidget *window() override { return &mainWindow; }
    void requestCloseWindow() override {}
    void requestQuit() override {}
    void openNewWindow() override {}
    void showSettings() override {}

    AgentHub &hub() { return kit.hub(); }
    QAction *action(const QString &name) const
    {
        QAction *found = mainWindow.findChild<QAction *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
};

// The selected conversation's agent and its last message with what it
// attaches: "Tutor: Explain this code step by step. [code analysis.R: x]".
QString request(const AgentThread *thread)
{
    if (!thread)
        return QStringLiteral("none");
    QString text = thread->profile().name + QStringLiteral(": ");
    for (qsizetype i = thread->entries().size() - 1; i >= 0; --i) {
        const auto *user = thread->entries()[i].get<AgentEntry::User>();
        if (!user)
            continue;
        text += user->text;
        for (const AgentAttachment &attachment : user->attachments) {
            if (const auto *code = std::get_if<AgentAttachment::Code>(&attachment.kind))
                text += QStringLiteral(" [code ") + code->source + QStringLiteral(": ") + code->code + u']';
            else if (const auto *plot = std::get_if<AgentAttachment::Plot>(&attachment.kind))
                text += QStringLiteral(" [plot ") + QString::number(plot->page) + u']';
            else if (const auto *object = std::get_if<AgentAttachment::Object>(&attachment.kind))
                text += QStringLiteral(" [object ") + object->name + u']';
            else if (const auto *error = std::get_if<AgentAttachment::Error>(&attachment.kind))
                text += QStringLiteral(" [error ") + error->info.message + QStringLiteral(": ")
                    + error->code.value_or(QStringLiteral("no code")) + u']';
        }
        return text;
    }
    return text + QStringLiteral("(no message)");
}

QString request(AgentHub &hub)
{
    return request(hub.selectedThread());
}

// The request of the last turn the CLI read, after its context block.
QString lastSent(const AgentTestKit &kit)
{
    const QList<JSONValue> inputs = kit.inputs();
    if (inputs.isEmpty())
        return QStringLiteral("<no turn>");
    const JSONValue::Array *content = inputs.last()["message"]["content"].array();
    if (!content || content->isEmpty())
        return QStringLiteral("<no content>");
    const QString text = content->last()["text"].string().value_or(QString());
    const QString end = QStringLiteral("\n</vesk_context>\n\n");
    const qsizetype at = text.indexOf(end);
    return at < 0 ? text : text.mid(at + end.size());
}

// Whether the CLI was sent a request that starts with `start`.
bool sentStartsWith(const AgentTestKit &kit, const QString &start)
{
    return waitUntil([&] { return lastSent(kit).startsWith(start); }, 30000);
}

std::optional<PaletteItem> row(Workspace &workspace, const QString &title)
{
    for (const PaletteItem &item : PaletteCommands::items(workspace)) {
        if (item.title == title)
            return item;
    }
    return std::nullopt;
}

} // namespace

// Ctrl+0, the View item, the toolbar button and the palette row switch the
// left column the same way: showing the assistant clears the attention
// flag, showing the navigator leaves it.
TEST(AssistantCommands, EverySwitchShowsTheAssistantAndClearsAttentionOnlyThen)
{
    MenuFixture f;
    f.activate();
    Workspace &workspace = f.workspace();
    AgentHub &hub = workspace.agents();
    QAction *item = f.action("toggleSidebar");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    EXPECT_EQ(item->text(), QStringLiteral("Show Assistant"));

    // Ctrl+0 twice: the assistant with the flag cleared, then the
    // navigator with the tab it had.
    workspace.viewState().setNavigatorTab(NavigatorTab::Packages);
    hub.setAttention(true);
    QTest::keyClick(&f.window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(hub.attention());
    EXPECT_EQ(item->text(), QStringLiteral("Show Navigator"));
    hub.setAttention(true);
    QTest::keyClick(&f.window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Navigator);
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Packages);
    EXPECT_TRUE(hub.attention());
    EXPECT_EQ(item->text(), QStringLiteral("Show Assistant"));

    // The action reads the mode when it runs, not the title last shown.
    workspace.viewState().setSidebarMode(SidebarMode::Assistant);
    item->trigger();
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Navigator);

    // The palette's last row only ever shows the assistant.
    const std::optional<PaletteItem> show = row(workspace, QStringLiteral("Show Assistant"));
    ASSERT_HAS_VALUE(show);
    EXPECT_EQ(show->title, PaletteCommands::items(workspace).last().title);
    EXPECT_EQ(show->shortcut, KeyBindings::text(KeyCommand::toggleSidebar));
    EXPECT_EQ(show->symbol, QStringLiteral("bubble.left.and.text.bubble.right"));
    hub.setAttention(true);
    show->action();
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(hub.attention());
    show->action();
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
}

// The badge counts the cards that wait, while the attention flag holds or
// the assistant is out of sight.
TEST(AssistantCommands, ToolbarButtonTogglesAndWearsTheBadgeWhileAttentionHolds)
{
    MenuFixture f;
    Workspace &workspace = f.workspace();
    AgentHub &hub = workspace.agents();
    WorkspaceToolbar toolbar(workspace);
    auto *button = new AssistantButton(workspace, &toolbar);
    toolbar.addLeading(button);
    toolbar.resize(420, 40);
    toolbar.show();
    EXPECT_EQ(toolbar.widgetForAction(toolbar.actions().value(0)), button);
    EXPECT_EQ(button->text(), QStringLiteral("Assistant"));
    EXPECT_EQ(button->toolTip(), KeyBindings::withShortcut(QStringLiteral("Show the assistant in the sidebar"),
                                                            KeyCommand::toggleSidebar));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    EXPECT_FALSE(button->showsBadge());
    hub.setAttention(true);
    EXPECT_FALSE(button->showsBadge()) << "no card waits";
    const QImage plain = button->grab().toImage();
    // Two conversations, three cards of another client of their servers.
    AgentThread *a = hub.newThread(AgentProfile::analyst());
    AgentThread *b = hub.newThread(AgentProfile::tutor());
    QList<QUuid> cards;
    for (AgentThread *thread : {a, b, b})
        cards << thread->approvals().request(AgentApproval::Kind::RunCode, QStringLiteral("1"), std::nullopt, nullptr,
                                             [](const std::optional<QString> &) {});
    EXPECT_EQ(button->badgeCount(), 3);
    inBothAppearances([&](const QString &suffix) {
        saveScreen(toolbar, QStringLiteral("assistant-button-badge") + suffix);
    });
    const QImage three = button->grab().toImage();
    EXPECT_NE(three, plain);
    b->approvals().decide(cards.at(1), false);
    EXPECT_EQ(button->badgeCount(), 2);
    EXPECT_NE(button->grab().toImage(), three);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(button->showsBadge());
    // Pressed in assistant mode: back to the navigator, the flag untouched.
    hub.setAttention(true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Navigator);
    EXPECT_TRUE(hub.attention());
    // The last cards withdrawn or skipped: nothing waits, no badge.
    a->approvals().cancelAll();
    EXPECT_TRUE(button->showsBadge());
    b->approvals().decide(cards.at(2), false);
    EXPECT_FALSE(hub.attention());
    EXPECT_FALSE(button->showsBadge());
}

// Two conversations, the selected one and one out of sight: the badge counts
// the cards that wait now whether the assistant shows or not, and cards
// withdrawn by their client, skipped, or ended with their conversation
// leave it at once.
TEST(AssistantCommands, BadgeCountsTheCardsThatWaitNowAcrossConversations)
{
    MenuFixture f;
    Workspace &workspace = f.workspace();
    AgentHub &hub = workspace.agents();
    WorkspaceToolbar toolbar(workspace);
    auto *button = new AssistantButton(workspace, &toolbar);
    toolbar.addLeading(button);
    toolbar.resize(420, 40);
    toolbar.show();
    AgentThread *selected = hub.newThread(AgentProfile::analyst());
    AgentThread *aside = hub.newThread(AgentProfile::tutor());
    hub.setSelectedThreadID(selected->id());
    const auto card = [](AgentThread *thread, const std::shared_ptr<MCPCancellation> &withdrawal = nullptr) {
        return thread->approvals().request(AgentApproval::Kind::RunCode, QStringLiteral("1"), std::nullopt, withdrawal,
                                           [](const std::optional<QString> &) {});
    };
    const auto click = [&](SidebarMode expected) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(workspace.viewState().sidebarMode(), expected);
    };

    // The navigator shows: a card of each; the client withdraws one, the
    // user skips the other.
    const std::shared_ptr<MCPCancellation> withdrawal = MCPCancellation::create();
    card(aside, withdrawal);
    const QUuid skipped = card(selected);
    EXPECT_EQ(button->badgeCount(), 2);
    withdrawal->cancel();
    EXPECT_TRUE(waitUntil([&] { return button->badgeCount() == 1; }));
    selected->approvals().decide(skipped, false);
    EXPECT_FALSE(button->showsBadge());
    EXPECT_FALSE(hub.attention());

    // A card the user was shown and left waiting counts again once the
    // assistant is out of sight, by the navigator or a hidden sidebar.
    card(selected);
    click(SidebarMode::Assistant);
    EXPECT_EQ(hub.selectedThread(), selected);
    EXPECT_FALSE(button->showsBadge());
    const QImage plain = button->grab().toImage();
    workspace.viewState().setShowSidebar(false);
    EXPECT_EQ(button->badgeCount(), 1);
    EXPECT_NE(button->grab().toImage(), plain) << "the badge is painted";
    workspace.viewState().setShowSidebar(true);
    EXPECT_FALSE(button->showsBadge());
    EXPECT_EQ(button->grab().toImage(), plain);
    click(SidebarMode::Navigator);
    EXPECT_FALSE(hub.attention());
    EXPECT_EQ(button->badgeCount(), 1);

    // While the assistant shows, a card out of sight is counted with the
    // one on screen, and leaves the count when its client withdraws it.
    click(SidebarMode::Assistant);
    const std::shared_ptr<MCPCancellation> later = MCPCancellation::create();
    card(aside, later);
    EXPECT_TRUE(hub.attention());
    EXPECT_EQ(button->badgeCount(), 2);
    later->cancel();
    EXPECT_TRUE(waitUntil([&] { return button->badgeCount() == 1; }));

    // The conversation whose card waits ends: the card is skipped, nothing
    // waits, no badge.
    click(SidebarMode::Navigator);
    EXPECT_EQ(button->badgeCount(), 1);
    hub.close(selected);
    EXPECT_EQ(hub.waitingCards(), 0);
    EXPECT_FALSE(button->showsBadge());
    EXPECT_FALSE(hub.attention());
}

// The palette's two ask rows: the trimmed query between typographic
// quotes, sent as it stands to the agent's selected conversation when that
// is free, else to a new one.
TEST(AssistantCommands, AskRowsSendTheTrimmedQueryToAFreeConversationOfTheirAgent)
{
    AgentWindow w;
    QWidget host;
    host.resize(1040, 700);
    CommandPalette::follow(w.workspace(), &host);
    host.show();
    const auto ask = [&](const QString &query, int row) {
        w.workspace().viewState().setShowPalette(true);
        CommandPalette *palette = CommandPalette::shown(&host);
        EXPECT_NE(palette, nullptr);
        if (!palette)
            return QList<PaletteItem>();
        QTest::keyClicks(palette->field(), query);
        const QList<PaletteItem> results = palette->results();
        if (row >= 0)
            palette->run(results.size() - 2 + row);
        else
            w.workspace().viewState().setShowPalette(false);
        return results;
    };

    const QList<PaletteItem> none = ask(QStringLiteral("xyz"), -1);
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(none[0].title, QStringLiteral("Ask the Analyst: \u201cxyz\u201d"));
    EXPECT_EQ(none[0].subtitle, QStringLiteral("Looks at your data and can run code"));
    EXPECT_EQ(none[0].symbol, QStringLiteral("chart.bar.xaxis"));
    EXPECT_EQ(none[1].title, QStringLiteral("Ask the Tutor: \u201cxyz\u201d"));
    EXPECT_EQ(none[1].subtitle, QStringLiteral("Explains without touching your session"));
    EXPECT_EQ(none[1].symbol, QStringLiteral("graduationcap"));
    EXPECT_TRUE(w.hub().threads().isEmpty());

    const QList<PaletteItem> spaced = ask(QStringLiteral("  mean of x \t"), 1);
    ASSERT_GE(spaced.size(), 2);
    EXPECT_EQ(spaced.last().title, QStringLiteral("Ask the Tutor: \u201cmean of x\u201d"));
    ASSERT_EQ(w.hub().threads().size(), 1);
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: mean of x"));
    EXPECT_EQ(w.workspace().viewState().sidebarMode(), SidebarMode::Assistant);

    // That Tutor still works: the next question starts another.
    AgentThread *first = w.hub().selectedThread();
    ASSERT_TRUE(waitUntil([&] { return first->isBusy(); }));
    ask(QStringLiteral("why"), 1);
    ASSERT_EQ(w.hub().threads().size(), 2);
    EXPECT_NE(w.hub().selectedThread(), first);
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: why"));
    EXPECT_EQ(rows(*first), QStringList{QStringLiteral("user:mean of x")});

    // A free conversation of the other agent is not reused; a free one of
    // the same agent is.
    w.hub().newThread(AgentProfile::tutor());
    ask(QStringLiteral("plot it"), 0);
    ASSERT_EQ(w.hub().threads().size(), 4);
    EXPECT_EQ(request(w.hub()), QStringLiteral("Analyst: plot it"));
    AgentThread *analyst = w.hub().newThread(AgentProfile::analyst());
    ask(QStringLiteral("again"), 0);
    EXPECT_EQ(w.hub().threads().size(), 5);
    EXPECT_EQ(w.hub().selectedThread(), analyst);
}

namespace {

// A script "analysis.R" with its editor on screen in the window, as the
// Code menu and the inline assist bar meet it.
struct ScriptWindow : AgentWindow {
    std::shared_ptr<EditorDocument> script;
    ScriptEditor *editor = nullptr;

    explicit ScriptWindow(const QString &text = QStringLiteral("x <- 1\ny <- x + 2\n"))
    {
        kit.workspace->documents().newScript(text, CodeLanguage::r, QStringLiteral("analysis.R"));
        script = kit.workspace->documents().selected()->script();
        editor = new ScriptEditor(*kit.workspace, script, &mainWindow);
        mainWindow.setCentralWidget(editor);
        mainWindow.show();
        QApplication::setActiveWindow(&mainWindow);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    }
    void select(qsizetype from, qsizetype length)
    {
        script->controller().session()->setSelection(TextRange{from, length});
    }
};

} // namespace

// Each command of the menus and the palette, in its window state, and the
// agent and message it leads to.
TEST(AssistantCommands, EachCommandHandsItsAgentTheRightTask)
{
    ScriptWindow w(QStringLiteral("x <- 1\n  \ny <- x + 2\n"));
    Workspace &workspace = w.workspace();
    const QString tail = QStringLiteral("");
    struct Case {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> command;
        QString expected;
    };
    const auto menu = [&](const char *name) { return [&w, name] { w.action(QString::fromLatin1(name))->trigger(); }; };
    const auto palette = [&](const char *title) {
        return [&workspace, title] {
            for (const PaletteItem &item : PaletteCommands::items(workspace)) {
                if (item.title == QString::fromUtf8(title))
                    return item.action();
            }
            ADD_FAILURE() << title;
        };
    };
    const auto selectNothing = [&] { w.select(0, 0); };
    const Case cases[] = {
        {"Explain Selection with spaces selected sends them as they are", [&] { w.select(7, 2); },
         menu("explainSelection"), QStringLiteral("Tutor: Explain this code step by step. [code analysis.R:   ]")},
        {"Explain Selection without a selection sends the script", selectNothing, menu("explainSelection"),
         QStringLiteral("Tutor: Explain this code step by step. [code analysis.R: x <- 1\n  \ny <- x + 2\n]")},
        {"Review Script", selectNothing, menu("reviewScript"),
         QStringLiteral("Reviewer: Review this script. [code analysis.R: x <- 1\n  \ny <- x + 2\n]")},
        {"palette Review Script", selectNothing, palette("Review Script"),
         QStringLiteral("Reviewer: Review this script. [code analysis.R: x <- 1\n  \ny <- x + 2\n]")},
        {"Improve Current Plot", {}, menu("improveCurrentPlot"), QStringLiteral("Plot Designer: Improve this plot. [plot 7]")},
        {"palette Improve Current Plot", {}, palette("Improve Current Plot"),
         QStringLiteral("Plot Designer: Improve this plot. [plot 7]")},
        {"Write Session Report", {}, menu("writeSessionReport"),
         QStringLiteral("Reporter: Write an R Markdown report of what I did in this session.")},
        {"palette Write Session Report", {}, palette("Write Session Report"),
         QStringLiteral("Reporter: Write an R Markdown report of what I did in this session.")},
    };
    workspace.plots().update(7, QUrl::fromLocalFile(w.kit.folder.filePath("plot-7.png")), true, std::nullopt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each starts from a conversation of no agent of interest.
        w.hub().newThread(AgentProfile::analyst());
        if (c.setUp)
            c.setUp();
        c.command();
        EXPECT_EQ(request(w.hub()), c.expected);
        EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);
    }
    // Write or Change Code opens the bar over the script.
    w.action("inlineAssist")->trigger();
    EXPECT_TRUE(workspace.proposals().showInlineAssist());
    EXPECT_EQ(w.action("inlineAssist")->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
}

TEST(AssistantCommands, MenusEnableTheirItemsAsTheWindowChanges)
{
    AgentWindow w;
    Workspace &workspace = w.workspace();
    QMenu *assistant = w.action("assistantMenu")->menu();
    ASSERT_NE(assistant, nullptr);
    QStringList layout;
    for (const QAction *action : assistant->actions())
        layout << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(layout, (QStringList{"Ask the Analyst\u2026", "Explain Last Error", "Improve Current Plot",
                                   "Write Session Report", "-", "New Conversation"}));
    EXPECT_EQ(w.action("askAnalyst")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    QStringList profiles;
    for (const QAction *action : w.action("newConversationMenu")->menu()->actions())
        profiles << action->text();
    EXPECT_EQ(profiles, (QStringList{"Analyst", "Tutor", "Plot Designer", "Reviewer", "Reporter"}));

    // No script: the Code menu's agent items are off; a plot page turns
    // Improve Current Plot on, clearing the history turns it off.
    for (const char *name : {"inlineAssist", "explainSelection", "reviewScript", "explainLastError", "improveCurrentPlot"})
        EXPECT_FALSE(w.action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(w.action("writeSessionReport")->isEnabled());
    workspace.plots().update(3, QUrl::fromLocalFile(w.kit.folder.filePath("plot-3.png")), true, std::nullopt);
    EXPECT_TRUE(w.action("improveCurrentPlot")->isEnabled());
    workspace.plots().reset();
    EXPECT_FALSE(w.action("improveCurrentPlot")->isEnabled());
    w.action("improveCurrentPlot")->trigger();
    EXPECT_TRUE(w.hub().threads().isEmpty());
    workspace.documents().newScript(QString(), CodeLanguage::r, std::nullopt);
    for (const char *name : {"inlineAssist", "explainSelection", "reviewScript"})
        EXPECT_TRUE(w.action(QString::fromLatin1(name))->isEnabled()) << name;

    // New Conversation › Tutor twice: two empty Tutors, the second shown.
    QAction *tutor = w.action("newConversation.tutor");
    tutor->trigger();
    tutor->trigger();
    ASSERT_EQ(w.hub().threads().size(), 2);
    for (AgentThread *thread : w.hub().threads()) {
        EXPECT_EQ(thread->profile().id, QStringLiteral("tutor"));
        EXPECT_FALSE(thread->hasMessages());
    }
    EXPECT_EQ(w.hub().selectedThread(), w.hub().threads().last());
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);

    inBothAppearances([&](const QString &suffix) {
        assistant->popup(QPoint(20, 20));
        ASSERT_TRUE(waitUntil([&] { return assistant->isVisible(); }));
        saveScreen(*assistant, QStringLiteral("assistant-menu") + suffix);
        assistant->hide();
    });
}

// After an error in the real R: the menu item turns on, and it, the
// palette row and the error card's buttons hand the error and its code
// to their agents.
TEST(AssistantCommands, AnErrorInRGoesToTheTutorToExplainAndTheAnalystToFix)
{
    AgentWindow w;
    Workspace &workspace = w.workspace();
    workspace.startR(false);
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000));
    EXPECT_FALSE(w.action("explainLastError")->isEnabled());
    workspace.run(QStringLiteral("f <- function() stop(\"boom\")\nf()"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(waitUntil([&] { return workspace.console().lastError().has_value(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return w.action("explainLastError")->isEnabled(); }));
    const QString explained =
        QStringLiteral("Tutor: Explain this error and how to fix it. [error boom: f <- function() stop(\"boom\")\nf()]");

    w.action("explainLastError")->trigger();
    EXPECT_EQ(request(w.hub()), explained);

    const std::optional<PaletteItem> row = [&]() -> std::optional<PaletteItem> {
        for (const PaletteItem &item : PaletteCommands::items(workspace)) {
            if (item.title == QStringLiteral("Explain Last Error"))
                return item;
        }
        return std::nullopt;
    }();
    ASSERT_HAS_VALUE(row);
    EXPECT_EQ(row->subtitle, QStringLiteral("boom"));
    EXPECT_EQ(row->symbol, QStringLiteral("questionmark.bubble"));
    w.hub().newThread(AgentProfile::analyst());
    row->action();
    EXPECT_EQ(request(w.hub()), explained);

    // The card: Explain and Fix before Debug, with the cell's code.
    const RErrorInfo error = *workspace.console().lastError();
    ErrorCard card(workspace, error, QStringLiteral("f()"), 12.5);
    card.resize(560, card.heightForWidth(560));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_NE(card.explainButton(), nullptr);
    ASSERT_NE(card.fixButton(), nullptr);
    ASSERT_NE(card.debugButton(), nullptr);
    EXPECT_LT(card.explainButton()->x(), card.fixButton()->x());
    EXPECT_LT(card.fixButton()->x(), card.debugButton()->x());
    card.explainButton()->click();
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: Explain this error and how to fix it. [error boom: f()]"));
    card.fixButton()->click();
    EXPECT_EQ(request(w.hub()),
              QStringLiteral("Analyst: Fix this error. Find the cause, then run the corrected code. [error boom: f()]"));
    inBothAppearances([&](const QString &suffix) { saveScreen(card, QStringLiteral("error-card-agents") + suffix); });
    // Without code there is no Debug, and the two agents still offer help.
    ErrorCard bare(workspace, error, std::nullopt, 12.5);
    EXPECT_NE(bare.explainButton(), nullptr);
    EXPECT_EQ(bare.debugButton(), nullptr);
    bare.fixButton()->click();
    EXPECT_EQ(request(w.hub()),
              QStringLiteral("Analyst: Fix this error. Find the cause, then run the corrected code. [error boom: no code]"));

    // Clearing the console takes the row away.
    workspace.console().clear();
    for (const PaletteItem &item : PaletteCommands::items(workspace))
        EXPECT_NE(item.title, QStringLiteral("Explain Last Error"));
    workspace.shutDown();
}

// Ctrl+Shift+L turns the console to ask mode with the focus in it; Return
// sends the text as typed to the Analyst. A blank text never reaches an
// agent, also while R waits for a line.
TEST(AssistantCommands, AskModeHandsTheConsoleTextToTheAnalyst)
{
    AgentWindow w;
    Workspace &workspace = w.workspace();
    auto *central = new QWidget(&w.mainWindow);
    auto *column = new QVBoxLayout(central);
    auto *input = new ConsoleInput(workspace, 12, central);
    column->addWidget(input);
    w.mainWindow.setCentralWidget(central);
    w.mainWindow.show();
    QApplication::setActiveWindow(&w.mainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.mainWindow));

    QTest::keyClick(&w.mainWindow, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(workspace.consoleSession().askMode());
    VeskTextView *view = input->editor()->session()->textView();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));

    QTest::keyClicks(view, QStringLiteral("  what is x "));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(w.hub().threads().size(), 1);
    EXPECT_EQ(request(w.hub()), QStringLiteral("Analyst:   what is x "));
    EXPECT_EQ(workspace.consoleSession().input(), QString());
    EXPECT_TRUE(workspace.consoleHistory().history().isEmpty());

    // Questions that are not R: Return sends them all the same; Shift+Return
    // adds a line.
    struct Question {
        QStringList lines;
        QString sent;
    };
    const QList<Question> questions{
        {{"what is in df?"}, "what is in df?"},
        {{"what's in df"}, "what's in df"},
        {{"which columns", "of df are (numeric"}, "which columns\nof df are (numeric"},
    };
    for (const Question &question : questions) {
        SCOPED_TRACE(question.sent.toStdString());
        for (qsizetype i = 0; i < question.lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(view, question.lines.at(i));
        }
        EXPECT_EQ(workspace.consoleSession().input(), question.sent);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(request(w.hub()), QStringLiteral("Analyst: ") + question.sent);
        EXPECT_EQ(workspace.consoleSession().input(), QString());
    }

    const auto sentRows = [&] {
        qsizetype n = 0;
        for (AgentThread *thread : w.hub().threads())
            n += rows(*thread).size();
        return n;
    };
    const qsizetype threadsBefore = w.hub().threads().size();
    const qsizetype rowsBefore = sentRows();

    // Blank: nothing is sent and the input keeps its text, while R idles
    // and while it waits for input.
    workspace.startR(false);
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000));
    workspace.consoleSession().setAskMode(false);
    workspace.consoleSession().setInput(QStringLiteral("readline(\"name: \")"));
    workspace.submitConsole();
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status().kind() == RSession::Status::Kind::WaitingForInput; },
                          60000));
    workspace.consoleSession().setAskMode(true);
    for (const QString &blank : {QStringLiteral(""), QStringLiteral(" \t ")}) {
        workspace.consoleSession().setInput(blank);
        workspace.submitConsole();
        EXPECT_EQ(workspace.consoleSession().input(), blank);
    }
    EXPECT_EQ(w.hub().threads().size(), threadsBefore);
    EXPECT_EQ(sentRows(), rowsBefore);
    EXPECT_EQ(workspace.session().status().kind(), RSession::Status::Kind::WaitingForInput);
    workspace.shutDown();
}

namespace {

InlineAssistBar *openBar(ScriptWindow &w)
{
    VeskTextView *view = w.script->controller().session()->textView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    auto *bar = qobject_cast<InlineAssistBar *>(w.editor->inlineAssistBar());
    EXPECT_NE(bar, nullptr);
    if (bar) {
        EXPECT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); }));
        // Slid in to its place.
        EXPECT_TRUE(waitUntil([&] { return bar->y() == 10; }));
    }
    return bar;
}

QPushButton *actionButton(InlineAssistBar &bar, const QString &title)
{
    for (QPushButton *button : bar.actionButtons()) {
        if (button->text() == title)
            return button;
    }
    ADD_FAILURE() << title.toStdString();
    return nullptr;
}

bool closed(ScriptWindow &w)
{
    return !w.workspace().proposals().showInlineAssist()
        && waitUntil([&] { return w.editor->inlineAssistBar() == nullptr; });
}

} // namespace

// The bar through the keys a user presses: what the request acts on
// follows the selection, and a pending proposal holds back changes but
// not explanations.
TEST(InlineAssistBar, KeysAndActionsAskForTheChangeTheSelectionCalls)
{
    ScriptWindow w(QStringLiteral("x <- 1\ny <- x + 2\n"));
    Workspace &workspace = w.workspace();
    const QString script = QStringLiteral("x <- 1\ny <- x + 2\n");

    InlineAssistBar *bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->scopeText(), QStringLiteral("Whole script"));
    EXPECT_EQ(bar->symbolName(), QStringLiteral("text.insert"));
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Describe the code to write here"));
    QStringList titles;
    for (QPushButton *button : bar->actionButtons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{"Explain", "Document", "Fix", "Tidy"}));
    inBothAppearances([&](const QString &suffix) { saveScreen(w.mainWindow, QStringLiteral("inline-assist-bar") + suffix); });

    // Spaces only: nothing to send.
    QTest::keyClicks(bar->field(), QStringLiteral("  \t "));
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_TRUE(workspace.proposals().showInlineAssist());
    EXPECT_TRUE(w.hub().threads().isEmpty());

    // A typed instruction without a selection: new code at the cursor.
    bar->field()->clear();
    QTest::keyClicks(bar->field(), QStringLiteral(" add a plot "));
    EXPECT_TRUE(bar->sendButton()->isEnabled());
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_TRUE(closed(w));
    AgentThread *typed = workspace.agents().inlineAssistThread();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->profile().id, QStringLiteral("inline"));
    // The row holds the user's words; the instructions reach the CLI only.
    EXPECT_EQ(request(typed), QStringLiteral("Inline: add a plot"));
    EXPECT_TRUE(sentStartsWith(
        w.kit, QStringLiteral("Write R code for this, to be inserted at the cursor (line 1) of the active script: add a plot\n")))
        << lastSent(w.kit).toStdString();
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Navigator);
    EXPECT_EQ(w.hub().selectedThread(), nullptr) << "the sidebar keeps what it showed";

    // Tidy without a selection: the whole script.
    bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->field()->text(), QString());
    QTest::mouseClick(actionButton(*bar, QStringLiteral("Tidy")), Qt::LeftButton);
    EXPECT_TRUE(closed(w));
    EXPECT_TRUE(request(workspace.agents().inlineAssistThread()).startsWith(QStringLiteral("Inline: Tidy the code:")));
    EXPECT_TRUE(request(workspace.agents().inlineAssistThread()).endsWith(QStringLiteral("[code analysis.R: ") + script + u']'));
    EXPECT_TRUE(sentStartsWith(w.kit, QStringLiteral("Rewrite the whole active script: Tidy the code:")));

    // Document with a selection: that selection.
    w.select(7, 10);
    bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->scopeText(), QStringLiteral("Selection"));
    EXPECT_EQ(bar->symbolName(), QStringLiteral("pencil.line"));
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("How should the selected code change?"));
    inBothAppearances(
        [&](const QString &suffix) { saveScreen(w.mainWindow, QStringLiteral("inline-assist-bar-selection") + suffix); });
    QTest::mouseClick(actionButton(*bar, QStringLiteral("Document")), Qt::LeftButton);
    EXPECT_TRUE(closed(w));
    EXPECT_TRUE(request(workspace.agents().inlineAssistThread()).startsWith(QStringLiteral("Inline: Add concise comments")));
    EXPECT_TRUE(request(workspace.agents().inlineAssistThread()).endsWith(QStringLiteral("[code analysis.R: y <- x + 2]")));
    EXPECT_TRUE(sentStartsWith(w.kit, QStringLiteral("Rewrite the selected code: Add concise comments")));
    EXPECT_EQ(w.hub().selectedThread(), nullptr);

    // Explain: the selection, else the whole script, in a Tutor conversation.
    bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(actionButton(*bar, QStringLiteral("Explain")), Qt::LeftButton);
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: Explain this code step by step. [code analysis.R: y <- x + 2]"));
    EXPECT_EQ(workspace.viewState().sidebarMode(), SidebarMode::Assistant);

    // A proposal arrives while the bar is open: changes wait for review,
    // an explanation does not, and Escape leaves the proposal in place.
    w.select(0, 0);
    bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    const qsizetype before = w.hub().threads().size();
    ASSERT_TRUE(workspace.proposals().propose(
        ScriptProposal(QStringLiteral("Inline"), ScriptProposal::Mode::replaceDocument, QStringLiteral("z <- 3\n"))));
    ASSERT_NE(w.editor->proposalBar(), nullptr);
    QTest::keyClicks(bar->field(), QStringLiteral("again"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    for (const QString &title : {QStringLiteral("Document"), QStringLiteral("Fix"), QStringLiteral("Tidy")})
        QTest::mouseClick(actionButton(*bar, title), Qt::LeftButton);
    EXPECT_TRUE(workspace.proposals().showInlineAssist());
    EXPECT_EQ(bar->field()->text(), QStringLiteral("again"));
    EXPECT_EQ(w.hub().threads().size(), before);
    ASSERT_NE(w.editor->proposalBar(), nullptr);
    EXPECT_EQ(w.editor->proposalBar()->detail(), QStringLiteral("Accept or discard it before asking for another change."));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_TRUE(closed(w));
    EXPECT_HAS_VALUE(workspace.proposals().proposal());
    workspace.proposals().setShowInlineAssist(true);
    bar = qobject_cast<InlineAssistBar *>(w.editor->inlineAssistBar());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(actionButton(*bar, QStringLiteral("Explain")), Qt::LeftButton);
    EXPECT_TRUE(closed(w));
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: Explain this code step by step. [code analysis.R: z <- 3\n]"));
    EXPECT_HAS_VALUE(workspace.proposals().proposal());
    // Cancel closes it too.
    workspace.proposals().setShowInlineAssist(true);
    bar = qobject_cast<InlineAssistBar *>(w.editor->inlineAssistBar());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(closed(w));
    EXPECT_HAS_VALUE(workspace.proposals().proposal());
    workspace.proposals().rejectProposal();
}

// Escape discards the proposal that the bar's request brought, wherever
// the request left the focus: a bar or a capsule that goes hands it back
// to the editor, which keeps it after the proposal is discarded.
TEST(InlineAssistBar, EscapeDiscardsTheProposalWhereverTheRequestLeftTheFocus)
{
    ScriptWindow w(QStringLiteral("x <- 1\n"));
    // Another pane of the window, next in the focus chain after whatever
    // holds the focus: a bar going with the focus would hand it there.
    auto *console = new QLineEdit;
    w.mainWindow.addToolBar(QStringLiteral("Console"))->addWidget(console);
    const auto nextIsConsole = [console](QWidget *focused) { QWidget::setTabOrder(focused, console); };
    Workspace &workspace = w.workspace();
    VeskTextView *text = w.script->controller().session()->textView();
    const auto sendFromTheBar = [&](bool chip) {
        InlineAssistBar *bar = openBar(w);
        ASSERT_NE(bar, nullptr);
        nextIsConsole(bar->field());
        if (chip) {
            QTest::mouseClick(actionButton(*bar, QStringLiteral("Tidy")), Qt::LeftButton);
        } else {
            QTest::keyClicks(bar->field(), QStringLiteral("tidy it"));
            QTest::keyClick(bar->field(), Qt::Key_Return);
        }
        EXPECT_TRUE(closed(w));
        EXPECT_TRUE(text->hasFocus());
    };
    struct Case {
        const char *name;
        std::function<void()> beforeProposal;
        std::function<void()> afterProposal;
    };
    const Case cases[] = {
        {"a chip sent it", [&] { sendFromTheBar(true); }, {}},
        {"the field sent it", [&] { sendFromTheBar(false); }, {}},
        {"on the proposal's button", {}, [&] {
             QPushButton *accept = w.editor->proposalBar()->acceptButton();
             accept->setFocus();
             nextIsConsole(accept);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        text->setFocus();
        if (c.beforeProposal)
            c.beforeProposal();
        ASSERT_TRUE(workspace.proposals().propose(
            ScriptProposal(QStringLiteral("Inline"), ScriptProposal::Mode::replaceDocument, QStringLiteral("x <- 2\n"))));
        ASSERT_NE(w.editor->proposalBar(), nullptr);
        if (c.afterProposal)
            c.afterProposal();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(workspace.proposals().proposal().has_value());
        EXPECT_EQ(w.script->text(), QStringLiteral("x <- 1\n"));
        EXPECT_TRUE(waitUntil([&] { return w.editor->proposalBar() == nullptr; }));
        EXPECT_TRUE(text->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        w.hub().endInlineAssist();
    }
}

// The capsule follows the inline conversation from the moment the bar
// sends: it stands where the bar stood, gives way to this script's
// proposal, accepting clears the conversation, Stop ends it, and a failure
// stays on it until it is closed.
TEST(InlineAssistBar, ProgressStandsWhereTheBarStoodUntilTheProposalOrAFailure)
{
    ScriptWindow w(QStringLiteral("x <- 1\n"));
    Workspace &workspace = w.workspace();
    InlineAssistBar *bar = openBar(w);
    ASSERT_NE(bar, nullptr);
    const int barTop = bar->y();
    QTest::keyClicks(bar->field(), QStringLiteral("tidy it"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_TRUE(closed(w));
    AgentThread *thread = workspace.agents().inlineAssistThread();
    ASSERT_NE(thread, nullptr);
    // At once, in the bar's place, inside the editor.
    InlineAssistProgress *progress = w.editor->inlineAssistProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->y(), barTop);
    EXPECT_TRUE(w.editor->rect().contains(progress->geometry())) << progress->geometry().x();
    // What the conversation is doing, "Working" when it does not say.
    ASSERT_HAS_VALUE(thread->activity());
    EXPECT_EQ(progress->text(), *thread->activity());
    EXPECT_EQ(progress->stopButton()->text(), QStringLiteral("Stop"));
    InlineAssistProgress quiet(*w.hub().newThread(AgentProfile::analyst()), {});
    EXPECT_EQ(quiet.text(), QStringLiteral("Working"));
    inBothAppearances(
        [&](const QString &suffix) { saveScreen(w.mainWindow, QStringLiteral("inline-assist-progress") + suffix); });

    // The proposal takes the capsule's place; accepting ends the assist.
    ASSERT_TRUE(workspace.proposals().propose(
        ScriptProposal(QStringLiteral("Inline"), ScriptProposal::Mode::replaceDocument, QStringLiteral("x <- 2\n"))));
    EXPECT_NE(w.editor->proposalBar(), nullptr);
    EXPECT_EQ(w.editor->inlineAssistProgress(), nullptr);
    workspace.proposals().acceptProposal();
    EXPECT_EQ(workspace.agents().inlineAssistThread(), nullptr);
    EXPECT_EQ(w.editor->inlineAssistProgress(), nullptr);

    // Stop stops the conversation and the capsule goes at once.
    w.hub().inlineAssist(QStringLiteral("again"), *w.script, true);
    ASSERT_TRUE(waitUntil([&] { return w.editor->inlineAssistProgress() != nullptr; }));
    AgentThread *second = workspace.agents().inlineAssistThread();
    QTest::mouseClick(w.editor->inlineAssistProgress()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(workspace.agents().inlineAssistThread(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return w.editor->inlineAssistProgress() == nullptr; }));
    EXPECT_NE(second, nullptr);

    // Without the CLI the request fails: the failure stays, in words, until
    // Close.
    w.kit.preferences.set(QStringLiteral("claudePath"), QStringLiteral("/nonexistent/claude"));
    ASSERT_TRUE(waitUntil([&] { return !w.kit.cli->isSearching() && !w.kit.cli->executable(); }, 30000));
    w.hub().inlineAssist(QStringLiteral("once more"), *w.script, true);
    ASSERT_TRUE(waitUntil([&] {
        return w.editor->inlineAssistProgress() && w.editor->inlineAssistProgress()->showsFailure();
    }, 30000));
    progress = w.editor->inlineAssistProgress();
    EXPECT_EQ(progress->text(), AgentLaunch::notFoundMessage());
    EXPECT_EQ(progress->stopButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(w.editor->rect().contains(progress->geometry()));
    QTest::qWait(200);
    EXPECT_NE(w.editor->inlineAssistProgress(), nullptr);
    inBothAppearances(
        [&](const QString &suffix) { saveScreen(w.mainWindow, QStringLiteral("inline-assist-failure") + suffix); });
    QTest::mouseClick(w.editor->inlineAssistProgress()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(workspace.agents().inlineAssistThread(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return w.editor->inlineAssistProgress() == nullptr; }));
}

namespace {

void press(HoverCard &card, const QString &title)
{
    for (QPushButton *button : card.buttons()) {
        if (button->text() == title)
            return button->click();
    }
    ADD_FAILURE() << title.toStdString();
}

} // namespace

// The agent items of the plots pane, the object menu, the data screen and
// the hover card: each hands its agent the object it stands for.
TEST(AssistantCommands, OtherViewsHandTheirObjectToTheirAgent)
{
    AgentWindow w;
    Workspace &workspace = w.workspace();
    workspace.startR(false);
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000));
    workspace.run(QStringLiteral("f <- function() 1\nsales <- data.frame(x = 1:3)"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(waitUntil([&] { return workspace.environment().objects().size() == 2; }, 60000));
    const REnvObject sales = workspace.environment().objects()[1].name == u"sales" ? workspace.environment().objects()[1]
                                                                          : workspace.environment().objects()[0];
    ASSERT_EQ(sales.kind, REnvObject::Kind::Data);

    PlotsPane plots(workspace);
    ASSERT_FALSE(plots.suggestions().isEmpty());
    const PaneEmptyState::Suggestion chart = plots.suggestions().first();
    EXPECT_EQ(chart.title, QStringLiteral("Chart \u201csales\u201d with the Plot Designer"));
    EXPECT_EQ(chart.symbol, QStringLiteral("paintbrush.pointed"));
    chart.action();
    EXPECT_EQ(request(w.hub()),
              QStringLiteral("Plot Designer: Pick the most useful chart for the data frame `sales` and draw it."));

    workspace.plots().update(4, QUrl::fromLocalFile(w.kit.folder.filePath("plot-4.png")), true, std::nullopt);
    w.hub().newThread(AgentProfile::analyst());
    plots.improveButton()->click();
    EXPECT_EQ(request(w.hub()), QStringLiteral("Plot Designer: Improve this plot. [plot 4]"));
    EXPECT_EQ(plots.improveButton()->toolTip(), QStringLiteral("Ask the Plot Designer to improve this plot"));
    std::unique_ptr<QMenu> menu(plots.plotMenu(4, nullptr));
    const auto trigger = [](QMenu &in, const QString &title) {
        for (QAction *action : in.actions()) {
            if (action->text() == title)
                return action->trigger();
        }
        ADD_FAILURE() << title.toStdString();
    };
    w.hub().newThread(AgentProfile::analyst());
    trigger(*menu, QStringLiteral("Improve with Plot Designer"));
    EXPECT_EQ(request(w.hub()), QStringLiteral("Plot Designer: Improve this plot. [plot 4]"));
    trigger(*menu, QStringLiteral("Explain This Plot"));
    EXPECT_EQ(request(w.hub()),
              QStringLiteral("Tutor: What does this plot show? Point out anything notable or misleading. [plot 4]"));

    // The object menu: Describe sends, Ask About This only attaches, to a
    // free Analyst conversation.
    ObjectMenu objectMenu(workspace, sales);
    w.hub().newThread(AgentProfile::tutor());
    trigger(objectMenu, QStringLiteral("Describe with Analyst"));
    EXPECT_TRUE(request(w.hub()).startsWith(QStringLiteral("Analyst: Give me a quick profile of `sales`")));
    EXPECT_TRUE(request(w.hub()).endsWith(QStringLiteral("[object sales]")));
    AgentThread *idle = w.hub().newThread(AgentProfile::analyst());
    trigger(objectMenu, QStringLiteral("Ask About This\u2026"));
    trigger(objectMenu, QStringLiteral("Ask About This\u2026"));
    EXPECT_EQ(w.hub().selectedThread(), idle);
    EXPECT_FALSE(idle->hasMessages());
    ASSERT_EQ(idle->attachments().size(), 2);
    EXPECT_NE(idle->attachments()[0].id, idle->attachments()[1].id);
    EXPECT_EQ(idle->attachments()[1].kind, (AgentAttachment::Kind{AgentAttachment::Object{QStringLiteral("sales")}}));

    // The data screen's Describe, between the filter and Reload.
    FakeDataSource source;
    auto data = std::make_shared<DataDocument>(QStringLiteral("sales"), QStringLiteral("sales"), source);
    DataScreen screen(workspace, data);
    ASSERT_NE(screen.describeButton(), nullptr);
    EXPECT_EQ(screen.describeButton()->text(), QStringLiteral("Describe"));
    w.hub().newThread(AgentProfile::tutor());
    screen.describeButton()->click();
    EXPECT_TRUE(request(w.hub()).startsWith(QStringLiteral("Analyst: Give me a quick profile of `sales`")));

    // The hover card: Ask Analyst for an object, Explain for a function.
    HoverInfo object;
    object.kind = HoverInfo::Kind::object;
    object.title = QStringLiteral("sales");
    EXPECT_EQ(HoverCard::buttonTitles(object), (QStringList{"View", "Print", "Ask Analyst"}));
    HoverCard card(workspace, object, std::nullopt, {});
    w.hub().newThread(AgentProfile::tutor());
    press(card, QStringLiteral("Ask Analyst"));
    EXPECT_TRUE(request(w.hub()).startsWith(QStringLiteral("Analyst: Give me a quick profile of `sales`")));
    HoverInfo function;
    function.kind = HoverInfo::Kind::function;
    function.title = QStringLiteral("lm");
    EXPECT_EQ(HoverCard::buttonTitles(function), (QStringList{"Open Help", "Explain"}));
    HoverCard explain(workspace, function, std::nullopt, {});
    press(explain, QStringLiteral("Explain"));
    EXPECT_EQ(request(w.hub()), QStringLiteral("Tutor: Explain the R function `lm` with a small example."));
    workspace.shutDown();
}
