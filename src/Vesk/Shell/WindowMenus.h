#pragma once

#include "Shell/MenuTarget.h"

#include <QObject>

#include <functional>

class QMainWindow;

namespace vesk {

class VeskCommands;

// The menu bar of one workspace window as the application installs it: the
// menus over the window's workspace, with the window's close flow and the
// application’s own flows. Owned by the menu bar, which the window ends
// before its workspace.
class WindowMenus : public QObject, public MenuTarget {
    Q_OBJECT
public:
    // What belongs to the application rather than to one window.
    struct Application {
        std::function<void()> quit;
        std::function<void()> newWindow;
        std::function<void()> showSettings;
    };

    // Builds the window's menu bar.
    static WindowMenus *install(QMainWindow &window, Workspace &workspace, Application application);
    // The window hook that gives each workspace window its menu bar.
    static std::function<void(QWidget &window, Workspace &)> installer(Application application);

    VeskCommands &commands() const { return *m_commands; }

    Workspace &workspace() override { return m_workspace; }
    Preferences &preferences() override;
    QWidget *window() override;
    void requestCloseWindow() override;
    void requestQuit() override;
    void openNewWindow() override;
    void showSettings() override;
    bool offersSettings() const override { return bool(m_application.showSettings); }

private:
    WindowMenus(QMainWindow &window, Workspace &workspace, Application application);

    QMainWindow &m_window;
    Workspace &m_workspace;
    Application m_application;
    VeskCommands *m_commands = nullptr;
};

} // namespace vesk
