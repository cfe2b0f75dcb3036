#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Keys/KeyBindings.h"
#include "Views/Navigator/AssistantButton.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "Views/Palette/CommandPalette.h"

#include "../Screens.h"
#include "AgentCLIStandIn.h"
#include "AgentTestKit.h"
#include "MenuTestTarget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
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
struct AgentWindow : MenuTarget {
    AgentTestKit kit;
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
QString request(AgentHub &hub)
{
    AgentThread *thread = hub.selectedThread();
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
    workspace.setNavigatorTab(NavigatorTab::Packages);
    hub.setAttention(true);
    QTest::keyClick(&f.window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(hub.attention());
    EXPECT_EQ(item->text(), QStringLiteral("Show Navigator"));
    hub.setAttention(true);
    QTest::keyClick(&f.window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Navigator);
    EXPECT_EQ(workspace.navigatorTab(), NavigatorTab::Packages);
    EXPECT_TRUE(hub.attention());
    EXPECT_EQ(item->text(), QStringLiteral("Show Assistant"));

    // The action reads the mode when it runs, not the title last shown.
    workspace.setSidebarMode(SidebarMode::Assistant);
    item->trigger();
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Navigator);

    // The palette's last row only ever shows the assistant.
    const std::optional<PaletteItem> show = row(workspace, QStringLiteral("Show Assistant"));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->title, PaletteCommands::items(workspace).last().title);
    EXPECT_EQ(show->shortcut, KeyBindings::text(KeyCommand::toggleSidebar));
    EXPECT_EQ(show->symbol, QStringLiteral("bubble.left.and.text.bubble.right"));
    hub.setAttention(true);
    show->action();
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(hub.attention());
    show->action();
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Assistant);
}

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
    EXPECT_TRUE(button->showsBadge());
    inBothAppearances([&](const QString &suffix) {
        saveScreen(toolbar, QStringLiteral("assistant-button-badge") + suffix);
    });
    const QImage plain = [&] {
        hub.setAttention(false);
        return button->grab().toImage();
    }();
    hub.setAttention(true);
    EXPECT_NE(button->grab().toImage(), plain);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Assistant);
    EXPECT_FALSE(button->showsBadge());
    // Pressed in assistant mode: back to the navigator, the flag untouched.
    hub.setAttention(true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(workspace.sidebarMode(), SidebarMode::Navigator);
    EXPECT_TRUE(hub.attention());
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
    EXPECT_EQ(w.workspace().sidebarMode(), SidebarMode::Assistant);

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
