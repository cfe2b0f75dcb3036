#pragma once

#include "Console/HeadTailText.h"
#include "JSONValue.h"
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/RCrashReport.h"
#include "R/RArgument.h"
#include "R/RErrorInfo.h"
#include "R/RInfo.h"
#include "R/RInputRequest.h"
#include "R/RProcessEvent.h"
#include "R/RSessionError.h"
#include "R/RSessionState.h"
#include "R/SessionEvent.h"
#include "Result.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <utility>

namespace vesk {

class RDecodedEvent;
class RProcess;
struct RDecodedState;

// The one gateway between a workspace and its R process, on the main
// thread. Each piece of work becomes one line of R on R's standard input:
// executions (user-visible code, answered by an ExecResult), named requests
// (kernel functions answered by JSON) and raw lines (typed text with no
// answer). Lines go strictly one at a time: at most one execution and one
// request or raw line are in flight, and outside R's debugger at most one
// line at all. Everything R sends back is reported through the one event
// callback.
//
// A request whose work the kernel leaves to a background R (a profile, a
// sort or a filter of a big column) is answered "pending" with a ticket.
// The session then asks after the ticket every little while, each time
// behind all other work (also work queued later), until the answer is
// whole; Stop ends it, and so does the end of its context.
class RSession : public QObject {
    Q_OBJECT

public:
    class Status {
    public:
        enum class Kind { Debugging, Stopped, NotStarted, Starting, Idle, Busy, WaitingForInput };

        static Status debugging(qint64 level) { return Status(Kind::Debugging, level, QString()); }
        static Status stopped(QString reason) { return Status(Kind::Stopped, 0, std::move(reason)); }
        static Status notStarted() { return Status(Kind::NotStarted, 0, QString()); }
        static Status starting() { return Status(Kind::Starting, 0, QString()); }
        static Status idle() { return Status(Kind::Idle, 0, QString()); }
        static Status busy() { return Status(Kind::Busy, 0, QString()); }
        static Status waitingForInput() { return Status(Kind::WaitingForInput, 0, QString()); }

        Kind kind() const noexcept { return m_kind; }
        // R is up and can take code (now or after what it is doing).
        static bool isReady(Kind kind) noexcept
        {
            switch (kind) {
            case Kind::Debugging:
            case Kind::Idle:
            case Kind::Busy:
            case Kind::WaitingForInput: return true;
            case Kind::NotStarted:
            case Kind::Starting:
            case Kind::Stopped: return false;
            }
            return false;
        }
        bool isReady() const noexcept { return isReady(m_kind); }
        // R's browser level while debugging, 0 otherwise.
        qint64 level() const noexcept { return m_level; }
        // Why R stopped; empty otherwise.
        const QString &reason() const noexcept { return m_reason; }

        friend bool operator==(const Status &, const Status &) = default;
        friend void PrintTo(const Status &status, std::ostream *os);

    private:
        Status(Kind kind, qint64 level, QString reason) : m_kind(kind), m_level(level), m_reason(std::move(reason)) {}
        Kind m_kind;
        qint64 m_level;
        QString m_reason;
    };

    using EventHandler = std::function<void(const SessionEvent &)>;
    using ExecCompletion = std::function<void(const ExecResult &)>;
    using RequestCompletion = std::function<void(const Result<JSONValue> &)>;

    explicit RSession(QObject *parent = nullptr);
    // Ends R politely; the process lingers until R is gone.
    ~RSession() override;

    // Starts a new R process, replacing any running one. A launch failure
    // shows as the status stopped("Could not start R: …").
    void start(const QString &executable, const QString &workingDirectory, const QString &kernel, bool loadInitFile);
    // The kernel script a window's session sources, compiled in.
    static QString kernelURL() { return QStringLiteral(":/vesk/kernel.R"); }
    // Ends R and everything in flight; the status becomes notStarted.
    void shutDown();

    // Queues code; the completion runs exactly once (unless `context` was
    // given and is gone): with ExecResult::cancelled() when the code never
    // runs, otherwise after the execFinished event.
    void enqueueExec(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file, qint64 line,
                     QObject *context = nullptr, ExecCompletion completion = {});
    // Calls the kernel function ".vesk$" + name with the request identifier
    // first. No time-out: it ends through a reply, a prompt, R's end or a
    // shut-down. The completion runs exactly once, unless `context` was
    // given and is gone. A request with an `activity` ("Profiling big$d…")
    // is work the user waits for: while R does it, or a background R does
    // it for R, requestActivity() says so and interrupt() stops it.
    void request(const QString &name, const QList<RArgument> &positional,
                 const QList<std::pair<QString, RArgument>> &named, QObject *context, RequestCompletion completion,
                 const QString &activity = QString());
    // Text exactly as typed. Text holding line feeds goes one line each
    // time R asks for input again.
    void sendRaw(const QString &text);
    // Cancels queued executions (queuedExecutionsDiscarded tells how many),
    // interrupts what R works on, and ends the requests waiting on
    // background work (they fail with noResponse, as an interrupted request
    // does).
    void interrupt();

    Status status() const { return m_status; }
    // The owner may set the status itself.
    void setStatus(const Status &status);
    const std::optional<RInfo> &info() const noexcept { return m_info; }
    const std::optional<ExecOrigin> &executingOrigin() const noexcept { return m_executingOrigin; }
    // When the last execution was sent.
    const std::optional<QDateTime> &executionStarted() const noexcept { return m_executionStarted; }
    int queuedExecutions() const noexcept { return m_queuedExecutions; }
    // The code of the queued executions, next first.
    QStringList queuedCode() const;
    bool isExecuting() const noexcept { return m_isExecuting; }
    // No code of the user's runs or waits: R is idle, or busy only with a
    // kernel request of ours, which it answers at once. The editors' hints
    // ask R only then.
    bool runsNoUserCode() const noexcept;
    // What R does for the request it works on now, when that request named
    // its work; else what the first request waiting on background work
    // named; empty otherwise.
    const QString &requestActivity() const noexcept { return m_requestActivity; }
    // Whether R is at work the user waits for, the one answer that the
    // toolbar and the console input give: code running, a request that
    // names its work, or the window's own requests once they have kept R
    // busy for busyNoticeMs on end (the help server's first start, the
    // plots drawn again after a loop). Brief requests between prompts do
    // not count, so nothing flickers while the user types.
    bool isWorking() const noexcept { return m_working; }
    static constexpr int busyNoticeMs = 400;
    void setBusyNoticeDelay(int milliseconds) { m_busyNotice.setInterval(milliseconds); }
    // Requests waiting on background work, asked after or not.
    int backgroundRequests() const noexcept;
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    const EventHandler &onEvent() const { return m_onEvent; }

    // How long R may take to report ready before startupStalled.
    void setStartupWatchdogInterval(int milliseconds) { m_watchdog.setInterval(milliseconds); }

    // Why R stopped when it crashed: R's fatal-error report, its crash
    // prompt waiting, and that R ended by the session.
    static QString crashedReason() { return QStringLiteral("R crashed."); }
    // How long standard error that began like R's fatal-error report is
    // held for the rest of it before it shows as it is.
    static constexpr int crashReportWaitMs = 5000;
    // How long a crash waits for the rest of R's report once R is known to
    // be at its crash prompt.
    static constexpr int crashReportRestMs = 1000;

    static constexpr int inlineCodeLimit = 2000;
    // R cuts input lines of 4095 bytes or more.
    static constexpr int lineLimit = 4000;
    static constexpr int rawLineLimit = 4095;
    // A ticket is asked after a tenth of the time it has waited, within
    // these bounds: the wait adds at most a tenth to the work, and R is
    // asked a few times a second at most once the work is long.
    static constexpr qint64 backgroundPollMinMs = 15;
    static constexpr qint64 backgroundPollMaxMs = 200;

signals:
    void statusChanged();
    void infoChanged();
    void executingOriginChanged();
    void executionStartedChanged();
    void queuedExecutionsChanged();
    void isExecutingChanged();
    void requestActivityChanged();
    void workingChanged();
    // An interrupt, a shut-down (a restart) or R's end cancelled `count`
    // (at least one) queued executions.
    void queuedExecutionsDiscarded(int count);

private:
    struct Pending {
        enum class Kind { Exec, Request, Raw };
        QString id;
        QString line;
        Kind kind = Kind::Raw;
        std::optional<ExecOrigin> origin;
        QString code;
        QString activity;
        RequestCompletion completion;
        ExecCompletion execCompletion;
        // The request's context, to let go of background work nobody waits
        // for.
        QPointer<QObject> context;
        bool hasContext = false;
        // The kernel's ticket for the request's background work, once it
        // answered "pending"; `resume` marks the line that asks after it,
        // which waits behind all other work.
        QString ticket;
        bool resume = false;
        qint64 waitingSince = -1;
        qint64 nextPoll = 0;
        // Stop came while it was in flight: a "pending" answer ends it.
        bool stopped = false;
    };

    struct ExecAccumulator {
        QString id;
        HeadTailText output{20000, 60000};
        std::optional<RErrorInfo> error;
        QStringList warnings;
        QList<qint64> plots;
        bool done = false;
        bool ok = true;
        bool interrupted = false;
        // R has begun the run (its "started" event). A SIGINT that reaches R
        // before then only redraws its prompt, and the run it was meant for
        // would go ahead uninterrupted; so it waits for this.
        bool started = false;
        bool interruptWhenStarted = false;
        // R crashed during the run: it failed, it was not interrupted.
        bool crashed = false;
    };

    bool acceptsWork() const;
    QString nextIdentifier();
    void report(const SessionEvent &event);
    void pump();
    void send(Pending pending);
    void updateQueueCount();
    void failAll();
    void resolveRequestSlot();
    void finishExec(bool forcedInterrupt);
    void sendRawLine(const QString &line);
    void sendNextRawPiece();
    void dropRawPieces();
    void retireProcess();
    std::deque<Pending>::iterator nextToSend(bool executions);
    void updateRequestActivity();
    void waitInBackground(Pending pending);
    void askAfterBackgroundWork();
    void scheduleBackgroundPoll();
    void stopBackgroundWork(const QStringList &tickets, bool retry = true);

    void handle(const RProcessEvent &event);
    void recordStartupOutput(const RProcessEvent &event);
    void handleStdout(const RStreamEvent &event);
    void handleStderr(const QString &text);
    void releaseCrashReport();
    void crash();
    void handleKernelEvent(const RDecodedEvent *decoded);
    void handleState(const RDecodedState &state);
    void requestListing();
    void scanForDebugLocation(const QString &chunk);
    void startupWatchdogFired();

    void setExecuting(bool executing);
    // Follows the status, the execution in flight and the request's
    // activity; called after each of them changes. Without `announce` the
    // caller emits workingChanged after its own signal, so that readers of
    // either see both new.
    void updateWorking(bool announce);
    void settleWorking();
    void setRequestActivity(const QString &activity);
    void setExecutingOrigin(const std::optional<ExecOrigin> &origin);

    Status m_status = Status::notStarted();
    std::optional<RInfo> m_info;
    std::optional<ExecOrigin> m_executingOrigin;
    std::optional<QDateTime> m_executionStarted;
    int m_queuedExecutions = 0;
    bool m_isExecuting = false;
    QString m_requestActivity;
    bool m_working = false;
    // R has been busy since the timer started, without a pause: a prompt
    // between two pieces of queued work, the next sent at once, is none.
    bool m_inBusySpell = false;
    QTimer m_busyNotice;
    QTimer m_busySettle;
    EventHandler m_onEvent;

    RProcess *m_process = nullptr;
    std::deque<Pending> m_queue;
    std::optional<Pending> m_execSlot;
    std::optional<Pending> m_requestSlot;
    qint64 m_nextID = 0;
    std::map<QString, Result<JSONValue>> m_responses;
    // "pending" answers by request identifier: the ticket and the process
    // id of the R that does the work.
    std::map<QString, std::pair<QString, qint64>> m_pendingReplies;
    // Requests whose background work goes on, until they are asked after.
    std::deque<Pending> m_background;
    QTimer m_backgroundPoll;
    QElapsedTimer m_clock;
    std::optional<ExecAccumulator> m_exec;
    std::optional<RInputRequest> m_inputRequest;
    qint64 m_generation = 0;
    QString m_lineBuffer;
    std::optional<std::pair<QString, qint64>> m_pendingDebugLocation;
    bool m_quitting = false;
    QString m_startupOutput;
    QTimer m_watchdog;
    // Held until R is seen waiting at its crash prompt, or the wait is over.
    RCrashReport m_crashReport;
    QTimer m_crashRelease;
    // R waits at its crash prompt: nothing more goes to it.
    bool m_crashed = false;
    // The kernel said that R is at its crash prompt, and the report held
    // has come whole.
    bool m_crashFramed = false;
    bool m_crashReportComplete = false;
    // Since the run and the request in flight were sent, for the diagnostics.
    QElapsedTimer m_execClock;
    QElapsedTimer m_requestClock;
    // The rest of raw text that held line feeds: each piece waits for R to
    // ask for input again.
    QStringList m_rawPieces;
    // The environment listing that the kernel's "state" events built, and
    // the kernel's revision of it while its changes can be applied to it.
    RSessionState m_listing;
    std::optional<qint64> m_listingRevision;
    bool m_listingRequested = false;
};

} // namespace vesk
