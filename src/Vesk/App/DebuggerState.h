#pragma once

#include "App/DebugState.h"
#include "R/ExecResult.h"
#include "R/RouteEvents.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class EditorDocument;
class RSession;
class WorkspaceViewState;

// R's debugger as the window sees it: where R's browser stands and what its
// frames hold, whether R enters the browser at an error, the browser's
// commands, the rerun of code under the debugger and the scripts'
// breakpoints. It takes R's debug events and follows the session's prompt.
// Main thread only.
class DebuggerState : public QObject {
    Q_OBJECT
public:
    // What the debugger needs of the window that holds it.
    struct Host {
        RouteEvents route;
        // Runs code in R as console code; the completion comes once.
        std::function<void(const QString &code, std::function<void(const ExecResult &)> completion)> run;
        // A note in the window's console.
        std::function<void(const QString &text)> note;
    };

    // R's debug events reach the state from construction on, and so do R's
    // start (debug-on-error is sent again) and each run's end (the browser
    // is left); entering the browser brings the navigator's Debug tab
    // forward in `view`.
    DebuggerState(RSession &session, WorkspaceViewState &view, Host host, QObject *parent = nullptr);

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
    // A line typed at the browser's prompt, on its way to R: a step or an
    // answer may move the browser, so the next prompt asks for the frames
    // again, and "Q" ends the run as the debugger's Stop does.
    void browserLineSent(const QString &line);
    // The next prompt asks for the frames again.
    void forgetLevel() { m_lastDebugLevel.reset(); }
    // The run in flight is ending because the user left the debugger with
    // Stop ("Q"), not by an error or an interrupt; until it has finished.
    bool stoppedByUser() const { return m_stoppedByUser; }

    // Inspects the frame at `index` of the call stack: it is highlighted and
    // its variables, asked of R while the browser waits, replace those
    // shown. Nothing outside the browser or for an index out of range; a
    // new prompt goes back to the browser's own frame.
    void selectFrame(qsizetype index);

    // After each of R's events: entering the browser asks R for its frames,
    // leaving it clears them.
    void syncDebugState();
    // R finished its run or ended: no browser any more.
    void clear();

    // The gutter's click on a 1-based line; R learns it now when it is idle.
    void toggleBreakpoint(int line, const std::shared_ptr<EditorDocument> &document);
    // Sends the script's breakpoints to R, naming the lines just cleared;
    // `done` runs when R has answered or failed.
    void applyBreakpoints(const std::shared_ptr<EditorDocument> &document, const QList<int> &cleared,
                          std::function<void()> done = {});

signals:
    void debugChanged();
    void debugOnErrorChanged();

private:
    void take(const SessionEvent &event);
    void setDebug(const std::optional<DebugState> &debug);

    RSession &m_session;
    WorkspaceViewState &m_view;
    Host m_host;
    std::optional<DebugState> m_debug;
    bool m_debugOnError = false;
    std::optional<qint64> m_lastDebugLevel;
    // The navigator's tab came forward for this stay in the browser.
    bool m_entered = false;
    // R is in the browser answering the frames and location asked for.
    bool m_askingState = false;
    bool m_stoppedByUser = false;
    // Raised by each report of the frames, so that a frame's variables that
    // come after a step are dropped.
    qint64 m_framesGeneration = 0;
};

} // namespace vesk
