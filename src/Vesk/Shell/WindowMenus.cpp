/*
 * Ties one window's menu commands to its workspace and the application's callbacks. install()
 * creates the object, then has its commands fill the window's menu bar. Requests come back through
 * the MenuTarget overrides: closing goes to the workspace, the rest to the callbacks.
 */
#include "Shell/WindowMenus.h"

#include "Shell/VeskCommands.h"
#include "App/Workspace.h"

#include <QMainWindow>
#include <QMenuBar>

namespace vesk {

WindowMenus *WindowMenus::install(QMainWindow &window, Workspace &workspace, Application application)
{
    auto *menus = new WindowMenus(window, workspace, std::move(application));
    menus->m_commands->install(window.menuBar());
    return menus;
}

std::function<void(QWidget &, Workspace &)> WindowMenus::installer(Application application)
{
    return [application](QWidget &window, Workspace &workspace) {
        if (auto *main = qobject_cast<QMainWindow *>(&window))
            install(*main, workspace, application);
    };
}

// Parented to the menu bar, which deletes it. m_commands is initialised last, so the *this it
// receives already has its references and callbacks.
WindowMenus::WindowMenus(QMainWindow &window, Workspace &workspace, Application application)
    : QObject(window.menuBar()), m_window(window), m_workspace(workspace), m_application(std::move(application)),
      m_commands(new VeskCommands(*this, this))
{
}

Preferences &WindowMenus::preferences()
{
    return m_workspace.preferences();
}

QWidget *WindowMenus::window()
{
    return &m_window;
}

void WindowMenus::requestCloseWindow()
{
    m_workspace.requestCloseWindow();
}

void WindowMenus::requestQuit()
{
    // Calling an empty std::function would throw, so an unset callback does nothing.
    if (m_application.quit)
        m_application.quit();
}

void WindowMenus::openNewWindow()
{
    if (m_application.newWindow)
        m_application.newWindow();
}

void WindowMenus::showSettings()
{
    if (m_application.showSettings)
        m_application.showSettings();
}

} // namespace vesk
