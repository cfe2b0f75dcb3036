// The menus on a real workspace window, installed through the window's
// hook as the application does it.
#include "Shell/VeskCommands.h"
#include "Shell/WindowMenus.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/FindBar/FindBar.h"

#include "WindowTestKit.h"
#include "../Screens.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

// The counters and callbacks are declared before the window, so they are destroyed after it, and a
// menu action that runs while the window goes still finds them.
TEST(WindowMenus, AWindowsMenuBarActsOnItsWorkspaceAndItsFlows)
{
    WindowTestKit kit;
    int quits = 0;
    int newWindows = 0;
    // An R that is found, so the window shows its editor area.
    Workspace::Services services = kit.servicesWithEndingR();
    // showSettings stays unset here, and that is why the "settings" action is expected to be
    // missing below. CommandPaletteAndSettingsReachTheirWindows sets it and expects the action.
    WindowMenus::Application application;
    application.quit = [&] { ++quits; };
    application.newWindow = [&] { ++newWindows; };
    services.hooks.installMenuBar = WindowMenus::installer(application);
    auto window = kit.window(false, &services);
    QApplication::setActiveWindow(window.get());
    // Qt matches a window's shortcuts while that window is active, so the key clicks below would
    // reach no menu action before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Workspace &workspace = window->workspace();

    QStringList titles;
    for (const QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    // QAction::text() keeps the ampersand that marks the access key, so the expected titles carry
    // it too. The comparison also fixes the order of the menus.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Code", "&Session", "&Assistant", "&Help"}));
    EXPECT_EQ(window->findChild<QAction *>("settings"), nullptr) << "no settings window to show";

    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // The callbacks run within the key click, so the counts can be read without waiting. An exact
    // 1 also rules out a shortcut that fires twice.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(newWindows, 1);

    // A new script's editor finds with the bar over it.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(workspace.documents().items().size(), 1);
    ScriptEditor *editor = nullptr;
    // The lambda stores what it finds in editor on each try. Until the view is built findChild
    // gives null, and the && keeps isVisible() from being called on it.
    ASSERT_TRUE(waitUntil([&] { return (editor = window->findChild<ScriptEditor *>()) && editor->isVisible(); }));
    // Two lines with one "mean" each give the two matches behind "1 of 2" below.
    editor->editor()->setText("mean(x)\nmean(y)\n");
    VeskTextView *view = editor->editor()->session()->textView();
    view->setFocus();
    // With Alt added, the key opens the bar with its replace part showing, which showsReplace()
    // confirms.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    FindBar *bar = editor->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->showsReplace());
    QTest::keyClicks(bar->searchField(), "mean");
    EXPECT_EQ(bar->matchCountText(), QStringLiteral("1 of 2"));
    // Showing the bar moves the editor once the pending layout events have run. Without this the
    // geometry read next could still be the old one.
    QCoreApplication::processEvents();
    // QRect::bottom() is top + height - 1: a bar at 0 with a height of 30 has its bottom at 29,
    // and an editor directly under it starts at 30.
    EXPECT_GE(editor->editor()->geometry().top(), bar->geometry().bottom()) << "the editor sits below the bar";

    // The suffix keeps the pictures of the two appearances apart. A failed ASSERT inside the
    // lambda leaves just the lambda, so the test itself would go on after it.
    test::inBothAppearances([&](const QString &suffix) {
        test::saveScreen(*window, "window-menus-find-bar" + suffix);
        QMenu *file = window->findChild<QAction *>("fileMenu")->menu();
        // popup() returns at once, where exec() would block until the menu closes and the picture
        // could not be taken from here.
        file->popup(window->mapToGlobal(QPoint(10, 24)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        test::saveScreen(*file, "window-menus-file" + suffix);
        file->hide();
    });

    QTest::keyClick(bar->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    QCoreApplication::processEvents();
    // With the bar gone the editor gets its room back and starts at the top again.
    EXPECT_EQ(editor->editor()->geometry().top(), 0);

    // Ctrl+W closes the tab, then, with none left, the window through its
    // close flow.
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return workspace.documents().items().isEmpty(); }));
    // The same action stays in the menu when no tab is left, but its text changes because it now
    // closes the window.
    EXPECT_EQ(window->findChild<QAction *>("closeTab")->text(), QStringLiteral("Close"));
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    // The window object is still held by the test at this point, so an empty registry shows that
    // the close flow itself took the window out.
    EXPECT_TRUE(kit.registry.all().isEmpty());
}

TEST(WindowMenus, CommandPaletteAndSettingsReachTheirWindows)
{
    WindowTestKit kit;
    int settings = 0;
    Workspace::Services services = kit.servicesWithEndingR();
    WindowMenus::Application application;
    // Setting this callback is what makes the "settings" action exist in this window's menus.
    application.showSettings = [&] { ++settings; };
    services.hooks.installMenuBar = WindowMenus::installer(application);
    auto window = kit.window(false, &services);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Workspace &workspace = window->workspace();

    // The object name belongs to the action that opens the menu, so the lookup goes through
    // QAction and then menu().
    QMenu *view = window->findChild<QAction *>("viewMenu")->menu();
    ASSERT_FALSE(view->actions().isEmpty());
    EXPECT_EQ(view->actions().first()->text(), QStringLiteral("Command Palette"));

    // One owner of Ctrl+K: a second action on it would make the key
    // ambiguous, and then it would do nothing.
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return workspace.viewState().showPalette(); }));
    // The open palette may have taken the focus, so the second press goes to whichever widget
    // holds it, as a real key would. The same key has to close what it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !workspace.viewState().showPalette(); }));

    QAction *settingsItem = window->findChild<QAction *>("settings");
    ASSERT_NE(settingsItem, nullptr);
    EXPECT_EQ(settingsItem->text(), QStringLiteral("Settings…"));
    settingsItem->trigger();
    EXPECT_EQ(settings, 1);
}

// The key, the toolbar button and the menu item switch one value, viewState().showInspector().
// After a change through one of them the test reads the others, since a switch with a state of its
// own would fall behind.
TEST(WindowMenus, TheInspectorsSwitchesFollowOneAnother)
{
    WindowTestKit kit;
    Workspace::Services services = kit.servicesWithEndingR();
    WindowMenus::Application application;
    services.hooks.installMenuBar = WindowMenus::installer(application);
    auto window = kit.window(false, &services);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Workspace &workspace = window->workspace();

    QMenu *view = window->findChild<QAction *>("viewMenu")->menu();
    QStringList titles;
    for (const QAction *action : view->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Just the first seven entries are compared, so what follows the second separator may change
    // freely. "Hide Inspector" is expected because the inspector starts out shown.
    EXPECT_EQ(titles.mid(0, 7), (QStringList{"Command Palette", "Hide Inspector", "-", "Plots", "Help", "Viewer", "-"}));

    auto *button = window->findChild<QToolButton *>("inspectorButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show or hide plots, help and viewer (Ctrl+Alt+0)"));
    QAction *toggle = window->findChild<QAction *>("toggleInspector");
    ASSERT_TRUE(workspace.viewState().showInspector());
    EXPECT_TRUE(button->isChecked());

    // The state runs shown, hidden by the key, shown by the button, hidden by the menu item. The
    // item's text names what the next trigger does, so it reads "Show Inspector" while the column
    // is hidden.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(workspace.viewState().showInspector());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Inspector"));
    button->click();
    EXPECT_TRUE(workspace.viewState().showInspector());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Inspector"));
    toggle->trigger();
    EXPECT_FALSE(button->isChecked());

    // A tab's key shows the column on that tab.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    // The trigger above left the inspector hidden, so this one key had to do two things: show the
    // column and select Help, the second of Plots, Help and Viewer.
    EXPECT_TRUE(workspace.viewState().showInspector());
    EXPECT_EQ(workspace.viewState().inspectorTab(), InspectorTab::Help);
}
