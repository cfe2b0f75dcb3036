#pragma once

#include "Agents/AgentStreamEvent.h"
#include "Agents/ClaudeCodeConfiguration.h"
#include "ChildProcessThread.h"
#include "Result.h"

#include <QObject>

#include <memory>

namespace vesk {

namespace detail {
class ClaudeCodeWorker;
}

// How one run of the CLI ended: the terminal signal's record.
struct ClaudeCodeRunResult {
    enum class Outcome {
        Exited,        // the child ran and ended; `status` holds its termination status
        FailedToStart, // no child ran; `errorMessage` says why
    };
    Outcome outcome = Outcome::FailedToStart;
    // The exit code, or the number of the signal that ended the child.
    qint32 status = 0;
    QString errorMessage;

    friend bool operator==(const ClaudeCodeRunResult &, const ClaudeCodeRunResult &) = default;
};

// One Claude Code CLI child in its stream-JSON mode. The child, its pipes,
// the line splitting and the event parsing live on a thread of their own
// ("vesk.claude"); events reach the owner's thread by queued signals, in
// the order the child produced them. Text (or thinking) deltas that arrive
// in a row before the owner takes them come as one delta holding their
// text, so a fast child never floods the owner's event queue.
//
// States: created -> start() -> starting -> running -> ended. Each start()
// ends with exactly one finished(): after the last eventReceived() (whose
// event is then `Exited`) when the child ran, or alone when it could not be
// started. The private MCP configuration file exists only while the child
// runs.
class ClaudeCodeProcess : public QObject {
    Q_OBJECT
public:
    // How long the CLI lets one MCP tool call take, in milliseconds: a week.
    // A call waits for the user's approval and then for R, either of which
    // may take any time; the CLI's own limit (a minute) would answer the
    // agent "timed out" while the card still waits or R still runs. Kept
    // under 2^31 ms, past which the CLI's timers fire at once.
    static constexpr qint64 toolCallLimitMs = 7LL * 24 * 60 * 60 * 1000;

    explicit ClaudeCodeProcess(ClaudeCodeConfiguration configuration, QObject *parent = nullptr);
    // Kills a child that still runs.
    ~ClaudeCodeProcess() override;

    const ClaudeCodeConfiguration &configuration() const noexcept { return m_configuration; }

    // Writes the MCP configuration file, then launches the child. Only the
    // first call does anything; failures arrive through finished().
    void start();
    bool isRunning() const noexcept;

    // One user turn of the given content blocks. Dropped while no child runs.
    void send(const JSONValue::Array &content);
    void send(const QString &text);
    // Asks the CLI to stop the current turn; dropped while no child runs.
    void interrupt();
    // Closes the child's standard input, sends it SIGTERM when it runs (and
    // SIGKILL a second later if it still runs) and removes the
    // configuration file. Safe in any state, more than once.
    void terminate();

    // State shared with the worker thread.
    struct Shared;

signals:
    void eventReceived(const vesk::AgentStreamEvent &event);
    void finished(const vesk::ClaudeCodeRunResult &result);

private:

    void writeLine(const JSONValue &value);

    ClaudeCodeConfiguration m_configuration;
    std::shared_ptr<Shared> m_shared;
    ChildProcessThread m_thread{QStringLiteral("vesk.claude")};
    detail::ClaudeCodeWorker *m_worker = nullptr; // Lives on m_thread, which owns it.
    bool m_started = false;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::ClaudeCodeRunResult)
