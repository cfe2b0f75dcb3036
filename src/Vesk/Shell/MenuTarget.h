#pragma once

class QWidget;

namespace vesk {

class Preferences;
class Workspace;

// What the menu bar of one workspace window acts on: the window's
// workspace, and the flows that belong to the window and the application
// rather than to the workspace.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;

    virtual Workspace &workspace() = 0;
    virtual Preferences &preferences() = 0;
    // The window the menu bar sits on.
    virtual QWidget *window() = 0;
    // The window's closing flow: unsaved scripts are reviewed first; with
    // a sheet on the window, only a beep.
    virtual void requestCloseWindow() = 0;
    // The application's quit flow.
    virtual void requestQuit() = 0;
    // A new window with a new workspace.
    virtual void openNewWindow() = 0;
    virtual void showSettings() = 0;
    // Whether there is a settings window to show; the item is left out
    // otherwise.
    virtual bool offersSettings() const { return true; }
};

} // namespace vesk
