#pragma once

#include "App/Workspace.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>

class QSplitter;

namespace vesk {

class EditedStateTracker;
class MainArea;
class Preferences;
class WindowLifecycle;
class WorkspaceToolbar;

// One workspace window: it makes the window's Workspace and keeps it for
// its whole life, lays out the toolbar over the main area between the side
// columns, carries the project's name as its title with the edited mark,
// and ties the workspace's life to its own: the first start when it is
// first shown (once, not again after being minimised), the project's
// changes, the close flow when it is asked to close, and the end when it
// has gone. Files and folders dropped on it, or handed to it, open in it.
class WorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1440, 900};
    static constexpr QSize minimumWindowSize{1040, 620};
    // What a window manager's frame may add around the window: its size is
    // known only once the window is shown, and a window taller than the
    // screen hides the console's input row.
    static constexpr QSize frameAllowance{8, 40};

    WorkspaceWindow(Preferences &preferences, Workspace::Services services, WindowLifecycle &lifecycle,
                    QWidget *parent = nullptr);
    ~WorkspaceWindow() override;

    Workspace &workspace() { return *m_workspace; }
    MainArea *mainArea() const { return m_main; }
    WorkspaceToolbar *toolbar() const { return m_toolbar; }
    bool hasStarted() const { return m_started; }
    bool unsaved() const;

    // Opens the folder as the project or the file as a document: now, or
    // right after the first start when that has not run yet.
    void openURL(const QUrl &url);
    // Paths handed over together, as WindowLifecycle::openURLs takes them.
    void openURLs(const QList<QUrl> &urls);
    // The side columns, brought by later views; none leaves the column out.
    void setNavigator(QWidget *navigator);
    void setInspector(QWidget *inspector);
    // The widest each side column may be now.
    double sidebarMaximum() const;
    double inspectorMaximum() const;
    // The size a new window opens at on this screen.
    static QSize openingSize(const QRect &available);

signals:
    // The window became the active one.
    void activated();
    // The first start has run.
    void started();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void firstStart();
    void updateTitle();
    void updateColumns();
    void disappear();

    WindowLifecycle &m_lifecycle;
    std::unique_ptr<Workspace> m_workspace;
    WorkspaceToolbar *m_toolbar = nullptr;
    QSplitter *m_columns = nullptr;
    MainArea *m_main = nullptr;
    QPointer<QWidget> m_navigator;
    QPointer<QWidget> m_inspector;
    EditedStateTracker *m_edited = nullptr;
    // Each hand-off kept whole until the first start.
    QList<QList<QUrl>> m_pendingURLs;
    bool m_started = false;
    bool m_startScheduled = false;
    bool m_gone = false;
};

} // namespace vesk
