/*
 * Gives the menu tests a window that counts close, quit, new-window and settings requests instead
 * of acting on them, and run hooks that log their calls as strings. MenuFixture joins the two: its
 * constructor hands the log to the documents' workspace, then installs the menu bar, after which
 * tests look items up by object name and read the counters and the log.
 */
#pragma once

// A workspace window as the menu bar meets it: a plain main window with a
// menu bar built by VeskCommands, the window's flows counted here.
#include "Shell/MenuTarget.h"
#include "Shell/VeskCommands.h"
#include "App/WorkspaceHooks.h"
#include "Panes/EditorDocument.h"

#include "../Panes/DocumentFixture.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace vesk::test {

struct MenuTestTarget : MenuTarget {
    DocumentFixture &fixture;
    QMainWindow mainWindow;
    int closeRequests = 0;
    int quitRequests = 0;
    int newWindows = 0;
    int settingsShown = 0;

    explicit MenuTestTarget(DocumentFixture &documents) : fixture(documents) {}

    Workspace &workspace() override { return *fixture.workspace; }
    Preferences &preferences() override { return fixture.preferences; }
    QWidget *window() override { return &mainWindow; }
    void requestCloseWindow() override { ++closeRequests; }
    void requestQuit() override { ++quitRequests; }
    void openNewWindow() override { ++newWindows; }
    void showSettings() override { ++settingsShown; }
};

// The run hooks' calls: "runAll report.Rmd", "source analysis.R".
inline WorkspaceHooks recordingRunHooks(const std::shared_ptr<QStringList> &calls)
{
    WorkspaceHooks hooks;
    // The log is captured by value, so the hook's own shared pointer keeps the list alive.
    hooks.perform = [calls](Workspace &, EditorCommand command, EditorDocument &document) {
        calls->append(QString::fromStdString(testing::PrintToString(command)) + u' ' + document.title());
    };
    hooks.source = [calls](Workspace &, EditorDocument &document) {
        calls->append(QStringLiteral("source ") + document.title());
    };
    return hooks;
}

// Members are built in this order and destroyed in reverse: the log must exist before the hooks
// capture it, and the commands refer to the target, which refers to the documents.
struct MenuFixture {
    std::shared_ptr<QStringList> runs = std::make_shared<QStringList>();
    DocumentFixture documents;
    MenuTestTarget target{documents};
    VeskCommands commands{target};

    explicit MenuFixture(bool withR = false) : documents(withR, {}, recordingRunHooks(runs))
    {
        commands.install(target.mainWindow.menuBar());
        target.mainWindow.resize(900, 600);
    }

    Workspace &workspace() { return *documents.workspace; }
    QMainWindow &window() { return target.mainWindow; }
    QAction *action(const QString &name) const
    {
        QAction *found = target.mainWindow.findChild<QAction *>(name);
        // EXPECT_NE only records the failure and null is still returned, so a caller that
        // dereferences at once relies on the name existing.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Shown and active, so the menu bar's keys reach their items.
    void activate()
    {
        window().show();
        QApplication::setActiveWindow(&window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
};

} // namespace vesk::test
