#pragma once

#include "App/DebugState.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class SessionEvent;
class Workspace;

// R's debugger as the window sees it: where R's browser stands and what its
// frames hold, whether R enters the browser at an error, the browser's
// commands and the rerun of code under the debugger. It takes R's debug
// events and follows the session's prompt. Main thread only.
class DebuggerState : public QObject {
    Q_OBJECT
public:
    // `workspace` owns the state; its events reach it from construction on.
    explicit DebuggerState(Workspace &workspace, QObject *parent = nullptr);

    const std::optional<DebugState> &debug() const { return m_debug; }
    bool debugOnError() const { return m_debugOnError; }
    // Whether R enters its debugger at an error; sent to R at once, so it
    // reaches R before any code queued after this call.
    void setDebugOnError(bool on);
    // Sends the setting again, as a new R starts without it.
    void sendDebugOnError();
    // Runs `code` again with debug-on-error on, so R pauses where it fails;
    // the previous setting comes back once the run has ended.
    void rerunWithDebugger(const QString &code);
    // A browser command ("n", "s", "f", "c", "Q") as typed, only while R is
    // in its browser.
    void sendDebuggerCommand(const QString &command);
    // A step or an answer at the browser's prompt may move it: the next
    // prompt asks for the frames again.
    void forgetLevel() { m_lastDebugLevel.reset(); }

    // After each of R's events: entering the browser asks R for its frames,
    // leaving it clears them.
    void syncDebugState();
    // R finished its run or ended: no browser any more.
    void clear();

signals:
    void debugChanged();
    void debugOnErrorChanged();

private:
    void handle(const SessionEvent &event);
    void setDebug(const std::optional<DebugState> &debug);

    Workspace &m_workspace;
    std::optional<DebugState> m_debug;
    bool m_debugOnError = false;
    std::optional<qint64> m_lastDebugLevel;
    // R is in the browser answering the frames and location asked for.
    bool m_askingState = false;
};

} // namespace vesk
