#pragma once

#include "JSONValue.h"
#include "R/ExecAccumulator.h"
#include "R/ExecLine.h"
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/KernelLines.h"
#include "R/RArgument.h"
#include "R/RBackgroundWork.h"
#include "R/RCrashWatch.h"
#include "R/RErrorInfo.h"
#include "R/RInfo.h"
#include "R/RInputRequest.h"
#include "R/RLineQueue.h"
#include "R/RListingFollower.h"
#include "R/RProcessEvent.h"
#include "R/RSessionError.h"
#include "R/RSessionState.h"
#include "R/RSessionStatus.h"
#include "R/RStartupWatch.h"
#include "R/RWorkingNotice.h"
#include "R/RawLine.h"
#include "R/RequestLine.h"
#include "R/SessionEvent.h"
#include "Result.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vesk {

class RDecodedEvent;
class RProcess;
class RPrompt;

// The one gateway between a workspace and its R process, on the main
// thread. Each piece of work becomes one line of R on R's standard input:
// executions (user-visible code, answered by an ExecResult), named requests
// (kernel functions answered by JSON) and raw lines (typed text with no
// answer). Lines go strictly one at a time: at most one execution and one
// request or raw line are in flight, and outside R's debugger at most one
// line at all. Everything R sends back is reported through the one event
// callback.
//
// The session keeps R's process, the queue with its two slots (RLineQueue;
// the run in flight is an ExecAccumulator), raw input and the one visitor
// of the kernel's events; the rest is in parts that own their state:
// requests waiting on background work (RBackgroundWork), whether R is at
// work the user waits for (RWorkingNotice), R's crash report (RCrashWatch),
// the environment listing that state events build (RListingFollower) and
// R's start (RStartupWatch).
//
// A request whose work the kernel leaves to a background R (a profile, a
// sort or a filter of a big column) is answered "pending" with a ticket.
// The session then asks after the ticket every little while, each time
// behind all other work (also work queued later), until the answer is
// whole; Stop ends it, and so does the end of its context.
class RSession : public QObject {
    Q_OBJECT

public:
    // What R is doing, as the session reports it.
    using Status = RSessionStatus;

    using EventHandler = std::function<void(const SessionEvent &)>;
    using ExecCompletion = ExecLine::Completion;
    using RequestCompletion = RequestLine::Completion;

    explicit RSession(QObject *parent = nullptr);
    // Ends R politely; the process lingers until R is gone.
    ~RSession() override;

    // Starts a new R process, replacing any running one. A launch failure
    // shows as the status stopped("Could not start R: …") and is reported as
    // R's end (Exited, not started).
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
    QStringList queuedCode() const { return m_queue.code(); }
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
    bool isWorking() const noexcept { return m_working.isWorking(); }
    static constexpr int busyNoticeMs = RWorkingNotice::noticeMs;
    void setBusyNoticeDelay(int milliseconds) { m_working.setDelay(milliseconds); }
    // Requests waiting on background work, asked after or not.
    int backgroundRequests() const noexcept;
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    const EventHandler &onEvent() const { return m_onEvent; }

    // How long R may take to report ready before startupStalled.
    void setStartupWatchdogInterval(int milliseconds) { m_startup.setInterval(milliseconds); }

    // Why R stopped when it crashed: R's fatal-error report, its crash
    // prompt waiting, and that R ended by the session.
    static QString crashedReason() { return QStringLiteral("R crashed."); }
    // How long standard error that began like R's fatal-error report is
    // held for the rest of it before it shows as it is.
    static constexpr int crashReportWaitMs = RCrashWatch::reportWaitMs;

    static constexpr int inlineCodeLimit = KernelLines::inlineCodeLimit;
    // R cuts input lines of 4095 bytes or more.
    static constexpr int lineLimit = KernelLines::lineLimit;
    static constexpr int rawLineLimit = RawLine::limit;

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
    // The request slot holds a request or a raw line.
    using Line = RLineQueue::Line;
    using SlotLine = std::variant<RequestLine, RawLine>;

    bool acceptsWork() const;
    QString nextIdentifier();
    void report(const SessionEvent &event);
    void pump();
    void send(Line line);
    void write(const QString &line);
    void queue(Line line);
    void updateQueueCount();
    void failAll();
    void resolveRequestSlot();
    void finishExec(bool forcedInterrupt);
    void sendRawLine(const QString &line);
    void sendNextRawPiece();
    void dropRawPieces();
    void retireProcess();
    // The request in flight, when the request slot holds one: what R
    // prints meanwhile is its answer, not the console's.
    RequestLine *requestInFlight() { return m_requestSlot ? std::get_if<RequestLine>(&*m_requestSlot) : nullptr; }
    const RequestLine *requestInFlight() const
    {
        return m_requestSlot ? std::get_if<RequestLine>(&*m_requestSlot) : nullptr;
    }
    void updateRequestActivity();

    void handle(const RProcessEvent &event);
    void processExited(const RProcessEvent &event);
    void handleStdout(const RStreamEvent &event);
    void handlePrompt(const RPrompt &prompt);
    void handleStderr(const QString &text);
    void showStderr(const QString &text);
    void crash(const QString &report);
    void handleKernelEvent(const RDecodedEvent *decoded);

    void setExecuting(bool executing);
    void setRequestActivity(const QString &activity);
    void setExecutingOrigin(const std::optional<ExecOrigin> &origin);
    template<typename T, typename Signal>
    void assign(T &member, const T &value, Signal changed);

    Status m_status = Status::notStarted();
    std::optional<RInfo> m_info;
    std::optional<ExecOrigin> m_executingOrigin;
    std::optional<QDateTime> m_executionStarted;
    int m_queuedExecutions = 0;
    bool m_isExecuting = false;
    QString m_requestActivity;
    EventHandler m_onEvent;

    RProcess *m_process = nullptr;
    RLineQueue m_queue;
    // The execution slot: the run in flight.
    std::optional<ExecAccumulator> m_exec;
    std::optional<SlotLine> m_requestSlot;
    qint64 m_nextID = 0;
    std::optional<RInputRequest> m_inputRequest;
    qint64 m_generation = 0;
    bool m_quitting = false;
    // Since the run and the request in flight were sent, for the diagnostics.
    QElapsedTimer m_execClock;
    QElapsedTimer m_requestClock;
    // The rest of raw text that held line feeds: each piece waits for R to
    // ask for input again.
    QStringList m_rawPieces;
    // Where the kernel told the browser stands, reported at its prompt.
    std::optional<SessionEvent::DebugLocation> m_debugLocation;

    // The parts, each with its own state.
    RWorkingNotice m_working;
    RCrashWatch m_crashWatch;
    RBackgroundWork m_background;
    RListingFollower m_listing;
    RStartupWatch m_startup;
};

} // namespace vesk
