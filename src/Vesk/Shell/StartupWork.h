#pragma once

#include <QObject>
#include <QPointer>

namespace vesk {

class ClaudeCLI;
class Workspace;

// What the start of the application leaves for later: the work that the
// first window's first ready state does not need waits for it. At the
// first idle moment after the window's R is ready, or once R has stopped
// or cannot start at all (the wait would never end), the Claude Code CLI's
// probes are released: its login-shell lookup, which runs the user's shell
// start-up files, and its version read. Main thread only.
class StartupWork : public QObject {
    Q_OBJECT
public:
    StartupWork(Workspace &workspace, ClaudeCLI &cli, QObject *parent = nullptr);

    bool hasReachedReady() const { return m_ready; }
    bool isReleased() const { return m_released; }

signals:
    // The first ready state: R idle at its first prompt.
    void reachedReady();
    // The held work has been let go.
    void released();

private:
    void check();

    QPointer<Workspace> m_workspace;
    QPointer<ClaudeCLI> m_cli;
    bool m_ready = false;
    bool m_released = false;
};

} // namespace vesk
