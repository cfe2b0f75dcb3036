#include "R/RSession.h"

#include "Console/ANSIText.h"
#include "Logging.h"
#include "Overloaded.h"
#include "PrivateFile.h"
#include "R/KernelEvent.h"
#include "R/RDecodedState.h"
#include "R/REnvDelta.h"
#include "R/RLiteral.h"
#include "R/RProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <ostream>

namespace vesk {

namespace {

constexpr int startupWatchdogMs = 20000;

qsizetype utf8Length(const QString &text)
{
    return text.toUtf8().size();
}

// A new private file in the temporary folder; the kernel removes it after
// reading. Failures are ignored: R then reports the missing file.
QString writePrivateFile(const QString &text)
{
    const QString name = QStringLiteral("vesk-%1.R").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const Result<QString> path = PrivateFile::create(name, text.toUtf8());
    return path ? *path : QDir(QDir::tempPath()).filePath(name);
}

// The last `count` characters, without splitting a surrogate pair.
QString lastCharacters(const QString &text, qsizetype count)
{
    qsizetype start = std::max<qsizetype>(0, text.size() - count);
    if (start > 0 && start < text.size() && text[start].isLowSurrogate())
        ++start;
    return text.mid(start);
}

} // namespace

void PrintTo(const RSession::Status &status, std::ostream *os)
{
    using K = RSession::Status::Kind;
    switch (status.kind()) {
    case K::Debugging: *os << "debugging(" << status.level() << ")"; break;
    case K::Stopped: *os << "stopped(" << status.reason().toStdString() << ")"; break;
    case K::NotStarted: *os << "notStarted"; break;
    case K::Starting: *os << "starting"; break;
    case K::Idle: *os << "idle"; break;
    case K::Busy: *os << "busy"; break;
    case K::WaitingForInput: *os << "waitingForInput"; break;
    }
}

RSession::RSession(QObject *parent) : QObject(parent)
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(startupWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { startupWatchdogFired(); });
    m_busyNotice.setSingleShot(true);
    m_busyNotice.setInterval(busyNoticeMs);
    connect(&m_busyNotice, &QTimer::timeout, this, [this] { updateWorking(true); });
    m_busySettle.setSingleShot(true);
    m_busySettle.setInterval(0);
    connect(&m_busySettle, &QTimer::timeout, this, &RSession::settleWorking);
    m_crashRelease.setSingleShot(true);
    m_crashRelease.setInterval(crashReportWaitMs);
    connect(&m_crashRelease, &QTimer::timeout, this, &RSession::releaseCrashReport);
    m_backgroundPoll.setSingleShot(true);
    connect(&m_backgroundPoll, &QTimer::timeout, this, [this] { askAfterBackgroundWork(); });
    m_clock.start();
}

RSession::~RSession()
{
    m_onEvent = nullptr;
    ++m_generation;
    retireProcess();
}

// ---- Outbound ------------------------------------------------------------

bool RSession::acceptsWork() const
{
    const auto kind = m_status.kind();
    return kind != Status::Kind::NotStarted && kind != Status::Kind::Stopped;
}

QString RSession::nextIdentifier()
{
    return QStringLiteral("r%1").arg(++m_nextID);
}

void RSession::report(const SessionEvent &event)
{
    if (m_onEvent)
        m_onEvent(event);
}

void RSession::setStatus(const Status &status)
{
    if (m_status == status)
        return;
    m_status = status;
    const bool working = m_working;
    updateWorking(false);
    emit statusChanged();
    if (m_working != working)
        emit workingChanged();
}

void RSession::setExecuting(bool executing)
{
    if (m_isExecuting == executing)
        return;
    m_isExecuting = executing;
    const bool working = m_working;
    updateWorking(false);
    emit isExecutingChanged();
    if (m_working != working)
        emit workingChanged();
}

void RSession::setRequestActivity(const QString &activity)
{
    if (m_requestActivity == activity)
        return;
    m_requestActivity = activity;
    const bool working = m_working;
    updateWorking(false);
    emit requestActivityChanged();
    if (m_working != working)
        emit workingChanged();
}

void RSession::updateWorking(bool announce)
{
    if (m_status.kind() != Status::Kind::Busy) {
        // With work left, leaving is settled once the event loop turns:
        // queued work is sent at the prompt that ended the work before it.
        if (!m_queue.empty() || m_execSlot || m_requestSlot) {
            if (m_inBusySpell && !m_busySettle.isActive())
                m_busySettle.start();
            return;
        }
        m_busySettle.stop();
        m_busyNotice.stop();
        m_inBusySpell = false;
        if (m_working) {
            m_working = false;
            if (announce)
                emit workingChanged();
        }
        return;
    }
    m_busySettle.stop();
    if (!m_inBusySpell) {
        m_inBusySpell = true;
        m_busyNotice.start();
    }
    const bool working = m_isExecuting || !m_requestActivity.isEmpty() || !m_busyNotice.isActive();
    if (working == m_working)
        return;
    m_working = working;
    if (announce)
        emit workingChanged();
}

void RSession::settleWorking()
{
    if (m_status.kind() == Status::Kind::Busy)
        return;
    m_inBusySpell = false;
    m_busyNotice.stop();
    if (m_working) {
        m_working = false;
        emit workingChanged();
    }
}

void RSession::setExecutingOrigin(const std::optional<ExecOrigin> &origin)
{
    if (m_executingOrigin == origin)
        return;
    m_executingOrigin = origin;
    emit executingOriginChanged();
}

void RSession::start(const QString &executable, const QString &workingDirectory, const QString &kernel,
                     bool loadInitFile)
{
    shutDown();
    const qint64 generation = ++m_generation;
    m_quitting = false;
    setStatus(Status::starting());
    m_startupOutput.clear();
    m_lineBuffer.clear();
    m_crashReport.clear();
    m_crashRelease.stop();
    m_crashed = false;
    m_crashFramed = false;
    m_crashReportComplete = false;
    m_pendingDebugLocation.reset();
    // A new kernel starts with a whole listing.
    m_listing = RSessionState{};
    m_listingRevision.reset();
    m_listingRequested = false;
    // The last R's version must not stand for one that has not reported.
    if (m_info) {
        m_info.reset();
        emit infoChanged();
    }

    qCDebug(logR) << "starting R" << executable << "in" << workingDirectory << (loadInitFile ? "" : "without the init file");
    m_process = new RProcess(executable, workingDirectory, kernel, this);
    // Kernel events are decoded where R's output is read: a listing of
    // thousands of objects costs the main thread nothing.
    m_process->setEventDecoder(&KernelEvent::decodeFrame);
    const Result<void> started = m_process->start({}, loadInitFile);
    if (!started) {
        qCDebug(logR) << "R could not start:" << started.error().message;
        retireProcess();
        setStatus(Status::stopped(QStringLiteral("Could not start R: ") + started.error().message));
        return;
    }
    connect(m_process, &RProcess::event, this, [this, generation](const RProcessEvent &event) {
        if (generation == m_generation)
            handle(event);
    });
    m_watchdog.start();
}

void RSession::retireProcess()
{
    if (!m_process)
        return;
    RProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->terminate();
    // The process stays until R is gone, so a polite end gets its 2 s; at
    // the application's end it goes with the application.
    process->setParent(QCoreApplication::instance());
    if (!process->hasStarted() || process->hasFinished()) {
        process->deleteLater();
        return;
    }
    connect(process, &RProcess::event, process, [process](const RProcessEvent &event) {
        if (event.kind() == RProcessEvent::Kind::Exited)
            process->deleteLater();
    });
}

void RSession::shutDown()
{
    ++m_generation;
    retireProcess();
    failAll();
    m_rawPieces.clear();
    setStatus(Status::notStarted());
}

void RSession::enqueueExec(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file,
                           qint64 line, QObject *context, ExecCompletion completion)
{
    const bool hasContext = context != nullptr;
    ExecCompletion guarded;
    if (completion) {
        guarded = [guard = QPointer<QObject>(context), hasContext, completion = std::move(completion)](const ExecResult &r) {
            if (!hasContext || guard)
                completion(r);
        };
    }
    if (!acceptsWork()) {
        if (guarded)
            guarded(ExecResult::cancelled());
        return;
    }
    Pending pending;
    pending.id = nextIdentifier();
    pending.kind = Pending::Kind::Exec;
    pending.origin = origin;
    pending.code = code;
    pending.execCompletion = std::move(guarded);
    const QList<std::pair<QString, RArgument>> named{{QStringLiteral("file"), RArgument::optional(file)},
                                                     {QStringLiteral("line"), RArgument(line)}};
    if (utf8Length(code) <= inlineCodeLimit) {
        pending.line = RLiteral::call(u".vesk$exec", {RArgument(pending.id), RArgument(code)}, named);
    }
    // Quoting can make a short code's line too long for R's input buffer.
    if (pending.line.isEmpty() || utf8Length(pending.line) > lineLimit) {
        const QString path = writePrivateFile(code);
        pending.line = RLiteral::call(u".vesk$execFile", {RArgument(pending.id), RArgument(path)}, named);
    }
    m_queue.push_back(std::move(pending));
    updateQueueCount();
    pump();
}

void RSession::request(const QString &name, const QList<RArgument> &positional,
                       const QList<std::pair<QString, RArgument>> &named, QObject *context,
                       RequestCompletion completion, const QString &activity)
{
    const bool hasContext = context != nullptr;
    RequestCompletion guarded = [guard = QPointer<QObject>(context), hasContext,
                                 completion = std::move(completion)](const Result<JSONValue> &r) {
        if (completion && (!hasContext || guard))
            completion(r);
    };
    if (!acceptsWork()) {
        guarded(RSessionError::notRunning().toError());
        return;
    }
    Pending pending;
    pending.id = nextIdentifier();
    pending.kind = Pending::Kind::Request;
    QList<RArgument> arguments{RArgument(pending.id)};
    arguments += positional;
    pending.line = RLiteral::call(QStringLiteral(".vesk$") + name, arguments, named);
    // Too long for one input line: the call travels in a file the kernel
    // reads, evaluates and removes.
    if (utf8Length(pending.line) > lineLimit)
        pending.line = RLiteral::call(u".vesk$evalFile", {RArgument(writePrivateFile(pending.line))});
    pending.completion = std::move(guarded);
    pending.activity = activity;
    pending.context = context;
    pending.hasContext = hasContext;
    m_queue.push_back(std::move(pending));
    updateQueueCount();
    pump();
}

void RSession::sendRaw(const QString &text)
{
    // A final line feed ends the last line; it is no empty line of its own
    // (which R's browser would take as a step).
    QStringView body(text);
    if (body.size() > 1 && body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    QStringList pieces = body.toString().split(QLatin1Char('\n'));
    const QString first = pieces.takeFirst();
    if (!pieces.isEmpty())
        m_rawPieces += pieces;
    sendRawLine(first);
}

void RSession::sendRawLine(const QString &line)
{
    if (utf8Length(line) >= rawLineLimit) {
        report(SessionEvent::Stderr{QStringLiteral(
            "Vesk did not send the line: R reads at most 4,094 bytes per line. Run long code from a script instead.\n")});
        return;
    }
    switch (m_status.kind()) {
    case Status::Kind::WaitingForInput:
        if (m_process && !m_crashed)
            m_process->send(line);
        if (!(m_inputRequest && m_inputRequest->readsSeveralLines()))
            setStatus(Status::busy());
        return;
    case Status::Kind::Debugging: {
        Pending pending;
        pending.id = nextIdentifier();
        pending.kind = Pending::Kind::Raw;
        pending.line = line;
        if (m_requestSlot) {
            m_queue.push_front(std::move(pending));
            updateQueueCount();
            return;
        }
        m_requestSlot = std::move(pending);
        setStatus(Status::busy());
        if (m_process && !m_crashed)
            m_process->send(line);
        return;
    }
    default: {
        Pending pending;
        pending.id = nextIdentifier();
        pending.kind = Pending::Kind::Raw;
        pending.line = line;
        m_queue.push_back(std::move(pending));
        updateQueueCount();
        pump();
        return;
    }
    }
}

void RSession::sendNextRawPiece()
{
    if (!m_rawPieces.isEmpty())
        sendRawLine(m_rawPieces.takeFirst());
}

void RSession::dropRawPieces()
{
    if (m_rawPieces.isEmpty())
        return;
    const qsizetype count = m_rawPieces.size();
    m_rawPieces.clear();
    report(SessionEvent::Stderr{
        count == 1 ? QStringLiteral("Vesk did not send the last line of the input: R is no longer waiting for input.\n")
                   : QStringLiteral("Vesk did not send the last %1 lines of the input: R is no longer waiting for input.\n")
                         .arg(count)});
}

void RSession::interrupt()
{
    qCDebug(logR) << "interrupting R" << (m_exec ? "during run" : "") << (m_exec ? m_exec->id : QString());
    // At its prompt R has nothing to interrupt, and the signal could reach
    // the line sent next.
    const bool rWorks = m_status.kind() != Status::Kind::Idle;
    std::deque<Pending> cancelled;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->kind == Pending::Kind::Exec) {
            cancelled.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    updateQueueCount();
    for (Pending &pending : cancelled) {
        if (pending.execCompletion)
            pending.execCompletion(ExecResult::cancelled());
    }
    if (!cancelled.empty())
        emit queuedExecutionsDiscarded(int(cancelled.size()));

    // Background work ends too: the requests waiting for it, the lines
    // queued to ask after it, and a "pending" answer to the line in flight.
    std::deque<Pending> stopped;
    std::swap(stopped, m_background);
    m_backgroundPoll.stop();
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->resume) {
            stopped.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    if (m_requestSlot)
        m_requestSlot->stopped = true;
    QStringList tickets;
    for (const Pending &pending : stopped)
        tickets.append(pending.ticket);

    if (m_exec && !m_exec->started)
        m_exec->interruptWhenStarted = true;
    else if (m_process && rWorks && !m_crashed)
        m_process->interrupt();
    stopBackgroundWork(tickets);
    updateRequestActivity();
    for (Pending &pending : stopped) {
        if (pending.completion)
            pending.completion(RSessionError::noResponse().toError());
    }
}

int RSession::backgroundRequests() const noexcept
{
    const auto resumes = std::count_if(m_queue.begin(), m_queue.end(), [](const Pending &p) { return p.resume; });
    return int(m_background.size() + resumes) + (m_requestSlot && m_requestSlot->resume ? 1 : 0);
}

// Lines that ask after background work wait behind every other line.
std::deque<RSession::Pending>::iterator RSession::nextToSend(bool executions)
{
    const auto sendable = [executions](const Pending &p) { return executions || p.kind != Pending::Kind::Exec; };
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const Pending &p) { return sendable(p) && !p.resume; });
    if (it == m_queue.end())
        it = std::find_if(m_queue.begin(), m_queue.end(), sendable);
    return it;
}

void RSession::updateRequestActivity()
{
    QString activity = m_requestSlot ? m_requestSlot->activity : QString();
    for (auto it = m_background.begin(); activity.isEmpty() && it != m_background.end(); ++it)
        activity = it->activity;
    for (auto it = m_queue.begin(); activity.isEmpty() && it != m_queue.end(); ++it) {
        if (it->resume)
            activity = it->activity;
    }
    setRequestActivity(activity);
}

void RSession::waitInBackground(Pending pending)
{
    const qint64 now = m_clock.elapsed();
    if (pending.waitingSince < 0)
        pending.waitingSince = now;
    pending.nextPoll = now + std::clamp((now - pending.waitingSince) / 10, backgroundPollMinMs, backgroundPollMaxMs);
    m_background.push_back(std::move(pending));
    scheduleBackgroundPoll();
}

void RSession::scheduleBackgroundPoll()
{
    if (m_background.empty()) {
        m_backgroundPoll.stop();
        return;
    }
    qint64 due = m_background.front().nextPoll;
    for (const Pending &pending : m_background)
        due = std::min(due, pending.nextPoll);
    m_backgroundPoll.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
}

// The requests whose time has come are queued to ask after their tickets;
// those whose context is gone let go of their work instead.
void RSession::askAfterBackgroundWork()
{
    const qint64 now = m_clock.elapsed();
    QStringList abandoned;
    for (auto it = m_background.begin(); it != m_background.end();) {
        if (it->hasContext && !it->context) {
            abandoned.append(it->ticket);
            it = m_background.erase(it);
            continue;
        }
        if (it->nextPoll > now) {
            ++it;
            continue;
        }
        Pending poll = std::move(*it);
        it = m_background.erase(it);
        poll.id = nextIdentifier();
        poll.resume = true;
        poll.line = RLiteral::call(u".vesk$resume", {RArgument(poll.id), RArgument(poll.ticket)});
        m_queue.push_back(std::move(poll));
    }
    stopBackgroundWork(abandoned);
    scheduleBackgroundPoll();
    updateRequestActivity();
    pump();
}

// Tells the kernel to end the work behind `tickets`; it goes ahead of the
// queue. An interrupted attempt is made once more.
void RSession::stopBackgroundWork(const QStringList &tickets, bool retry)
{
    if (tickets.isEmpty() || !acceptsWork())
        return;
    Pending pending;
    pending.id = nextIdentifier();
    pending.kind = Pending::Kind::Request;
    pending.line = RLiteral::call(u".vesk$stopJobs", {RArgument(pending.id), RArgument(tickets)});
    if (retry) {
        pending.completion = [this, tickets](const Result<JSONValue> &reply) {
            if (!reply && reply.error().message == RSessionError::noResponse().message())
                stopBackgroundWork(tickets, false);
        };
    }
    m_queue.push_front(std::move(pending));
    pump();
}

void RSession::pump()
{
    if (!m_process || m_crashed || m_requestSlot || m_queue.empty())
        return;
    const bool debugging = m_status.kind() == Status::Kind::Debugging;
    if (!debugging && !(m_status.kind() == Status::Kind::Idle && !m_execSlot))
        return;
    // Executions stay queued while the debugger is showing.
    const auto next = nextToSend(!debugging);
    if (next == m_queue.end())
        return;
    Pending pending = std::move(*next);
    m_queue.erase(next);
    updateQueueCount();
    send(std::move(pending));
}

void RSession::send(Pending pending)
{
    const QString line = pending.line;
    if (pending.kind == Pending::Kind::Exec) {
        const QString id = pending.id;
        const QString code = pending.code;
        const ExecOrigin origin = *pending.origin;
        m_execSlot = std::move(pending);
        setExecuting(true);
        m_exec = ExecAccumulator{};
        m_exec->id = id;
        setExecutingOrigin(origin);
        m_executionStarted = QDateTime::currentDateTime();
        emit executionStartedChanged();
        m_execClock.start();
        // The code itself is the user's: only its size is told.
        qCDebug(logKernel) << "run" << id << "sent:" << utf8Length(code) << "bytes from" << int(origin.kind());
        report(SessionEvent::ExecStarted{id, code, origin});
    } else {
        m_requestClock.start();
        // A request's name, never its arguments; a raw line is the user's input.
        if (pending.kind == Pending::Kind::Request)
            qCDebug(logKernel) << "request" << pending.id << "sent:" << QStringView(line).left(line.indexOf(u'('));
        else
            qCDebug(logKernel) << "raw line" << pending.id << "sent";
        m_requestSlot = std::move(pending);
        updateRequestActivity();
    }
    setStatus(Status::busy());
    if (m_process && !m_crashed)
        m_process->send(line);
}

QStringList RSession::queuedCode() const
{
    QStringList out;
    for (const Pending &pending : m_queue) {
        if (pending.kind == Pending::Kind::Exec)
            out.append(pending.code);
    }
    return out;
}

void RSession::updateQueueCount()
{
    const int count = int(std::count_if(m_queue.begin(), m_queue.end(),
                                        [](const Pending &p) { return p.kind == Pending::Kind::Exec; }));
    if (count == m_queuedExecutions)
        return;
    m_queuedExecutions = count;
    emit queuedExecutionsChanged();
}

void RSession::resolveRequestSlot()
{
    if (!m_requestSlot)
        return;
    Pending pending = std::move(*m_requestSlot);
    m_requestSlot.reset();
    std::optional<Result<JSONValue>> reply;
    if (auto it = m_responses.find(pending.id); it != m_responses.end())
        reply = it->second;
    m_responses.clear();
    std::optional<std::pair<QString, qint64>> waiting;
    if (auto it = m_pendingReplies.find(pending.id); it != m_pendingReplies.end())
        waiting = it->second;
    m_pendingReplies.clear();
    if (pending.kind == Pending::Kind::Request && waiting && !reply) {
        pending.ticket = waiting->first;
        qCDebug(logKernel) << "request" << pending.id << "waits on background work after"
                           << m_requestClock.elapsed() << "ms";
        // Again with each answer: a resumed request may have started another.
        if (m_process)
            m_process->adoptHelper(waiting->second);
        if (pending.stopped) {
            stopBackgroundWork({pending.ticket});
            updateRequestActivity();
            if (pending.completion)
                pending.completion(RSessionError::noResponse().toError());
        } else {
            waitInBackground(std::move(pending));
            updateRequestActivity();
        }
        return;
    }
    // Stopped while asking after its ticket: what it waited for ends too.
    if (pending.resume && pending.stopped && !reply)
        stopBackgroundWork({pending.ticket});
    updateRequestActivity();
    qCDebug(logKernel) << "request" << pending.id
                       << (!reply ? "got no answer" : reply->has_value() ? "answered" : "failed in R") << "after"
                       << m_requestClock.elapsed() << "ms";
    if (pending.kind == Pending::Kind::Request && pending.completion)
        pending.completion(reply ? *reply : Result<JSONValue>(RSessionError::noResponse().toError()));
}

void RSession::failAll()
{
    if (m_requestSlot) {
        Pending pending = std::move(*m_requestSlot);
        m_requestSlot.reset();
        updateRequestActivity();
        if (pending.kind == Pending::Kind::Request && pending.completion)
            pending.completion(RSessionError::notRunning().toError());
    }
    if (m_execSlot)
        finishExec(!m_quitting);
    std::deque<Pending> queue;
    queue.swap(m_queue);
    // R's background work ended with R.
    for (Pending &pending : m_background)
        queue.push_back(std::move(pending));
    m_background.clear();
    m_backgroundPoll.stop();
    updateQueueCount();
    updateRequestActivity();
    m_responses.clear();
    m_pendingReplies.clear();
    m_inputRequest.reset();
    int discarded = 0;
    for (Pending &pending : queue) {
        if (pending.kind == Pending::Kind::Exec)
            ++discarded;
        if (pending.kind == Pending::Kind::Request && pending.completion)
            pending.completion(RSessionError::notRunning().toError());
        else if (pending.kind == Pending::Kind::Exec && pending.execCompletion)
            pending.execCompletion(ExecResult::cancelled());
    }
    // Code dropped by a restart or R's end is accounted for as Stop's is.
    if (!queue.empty())
        qCDebug(logKernel) << "dropped" << queue.size() << "queued, of which" << discarded << "runs";
    if (discarded > 0)
        emit queuedExecutionsDiscarded(discarded);
}

void RSession::finishExec(bool forcedInterrupt)
{
    if (!m_execSlot || !m_exec)
        return;
    Pending pending = std::move(*m_execSlot);
    m_execSlot.reset();
    ExecAccumulator acc = std::move(*m_exec);
    m_exec.reset();
    setExecuting(false);
    setExecutingOrigin(std::nullopt);
    if (acc.crashed)
        forcedInterrupt = false;
    if (!acc.interrupted && !acc.done && !acc.crashed)
        report(SessionEvent::Interrupted{});
    ExecResult result;
    result.interrupted = acc.interrupted || forcedInterrupt || (!acc.done && !acc.crashed);
    result.ok = acc.ok && acc.done && !result.interrupted;
    // Read outside the console (the agents, the viewer): the colour the
    // console shows is left out.
    result.output = ANSIText::strip(acc.output.text());
    result.error = acc.error;
    for (const QString &warning : std::as_const(acc.warnings))
        result.warnings.append(ANSIText::strip(warning));
    result.plots = acc.plots;
    qCDebug(logKernel) << "run" << pending.id << (result.interrupted ? "interrupted" : result.ok ? "done" : "failed")
                       << "after" << m_execClock.elapsed() << "ms";
    report(SessionEvent::ExecFinished{pending.id, result});
    if (pending.execCompletion)
        pending.execCompletion(result);
}

// ---- Inbound -------------------------------------------------------------

void RSession::handle(const RProcessEvent &event)
{
    if (m_status.kind() == Status::Kind::Starting)
        recordStartupOutput(event);
    switch (event.kind()) {
    case RProcessEvent::Kind::Stdout:
        handleStdout(event.stream());
        break;
    case RProcessEvent::Kind::Stderr:
        handleStderr(event.text());
        break;
    case RProcessEvent::Kind::Exited: {
        const qint64 generation = m_generation;
        m_crashRelease.stop();
        if (!m_crashed)
            releaseCrashReport();
        failAll();
        if (generation != m_generation)
            return;
        m_rawPieces.clear();
        m_watchdog.stop();
        RProcess *process = m_process;
        m_process = nullptr;
        if (process) {
            process->disconnect(this);
            process->deleteLater();
        }
        qCDebug(logR) << "R ended with status" << event.status() << event.text() << (m_quitting ? "(quitting)" : "");
        // The session ended the crashed R: the crash is why it stopped.
        const QString reason = m_crashed ? crashedReason() : event.text();
        setStatus(Status::stopped(reason));
        report(SessionEvent::Exited{reason, !m_crashed && (m_quitting || event.status() == 0)});
        break;
    }
    }
}

void RSession::recordStartupOutput(const RProcessEvent &event)
{
    if (event.kind() == RProcessEvent::Kind::Stderr) {
        m_startupOutput += event.text();
    } else if (event.kind() == RProcessEvent::Kind::Stdout) {
        const RStreamEvent &stream = event.stream();
        if (stream.kind() == RStreamEvent::Kind::Text)
            m_startupOutput += stream.text();
        else if (stream.kind() == RStreamEvent::Kind::Echo)
            m_startupOutput += stream.text() + QLatin1Char('\n');
        else
            return;
    } else {
        return;
    }
    if (utf8Length(m_startupOutput) > 6000)
        m_startupOutput = lastCharacters(m_startupOutput, 4000);
}

// R's fatal-error report becomes the run's error once R waits at its
// crash prompt; until then it is held.
void RSession::handleStderr(const QString &text)
{
    if (m_crashed)
        return;
    const bool wasHolding = m_crashReport.isHolding();
    const RCrashReport::Read read = m_crashReport.read(text);
    if (!wasHolding && m_crashReport.isHolding())
        m_crashRelease.start();
    if (!read.shown.isEmpty() && !(m_requestSlot && m_requestSlot->kind == Pending::Kind::Request))
        report(SessionEvent::Stderr{read.shown});
    // Only R at its crash prompt (the kernel's "crashed" frame) crashed: a
    // report that code printed, or a child R that shares R's standard
    // error, is text.
    if (read.complete) {
        m_crashReportComplete = true;
        if (m_crashFramed)
            crash();
    }
}

// Not R's report after all: it shows as the standard error it is.
void RSession::releaseCrashReport()
{
    if (m_crashFramed && !m_crashed) {
        crash();
        return;
    }
    if (!m_crashReport.isHolding() || m_crashed)
        return;
    m_crashRelease.stop();
    const QString text = m_crashReport.release();
    if (!(m_requestSlot && m_requestSlot->kind == Pending::Kind::Request))
        report(SessionEvent::Stderr{text});
}

void RSession::crash()
{
    m_crashed = true;
    m_crashRelease.stop();
    RErrorInfo error;
    error.message = m_crashReport.take().trimmed();
    qCDebug(logR) << "R crashed" << (m_exec ? "during run" : "") << (m_exec ? m_exec->id : QString());
    if (m_exec) {
        m_exec->error = error;
        m_exec->ok = false;
        m_exec->crashed = true;
    }
    report(SessionEvent::Error{error});
    // R's crash prompt gets no answer: R is ended, and its end (the
    // "exited" event) settles what was in flight and queued.
    if (m_process)
        m_process->kill();
}

void RSession::handleStdout(const RStreamEvent &event)
{
    if (m_crashed)
        return;
    switch (event.kind()) {
    case RStreamEvent::Kind::Text:
        // R asks for its choice after the report it writes: not output.
        if (m_crashReport.isHolding() && event.text().trimmed() == QStringLiteral("Selection:"))
            return;
        if (m_status.kind() == Status::Kind::Starting)
            return;
        if (m_requestSlot && m_requestSlot->kind == Pending::Kind::Request)
            return;
        if (m_exec)
            m_exec->output.append(event.text());
        report(SessionEvent::Output{event.text()});
        scanForDebugLocation(event.text());
        return;
    case RStreamEvent::Kind::Event:
        handleKernelEvent(event.decoded().get());
        return;
    case RStreamEvent::Kind::Prompt: {
        const qint64 generation = m_generation;
        // R prompts again: it did not crash.
        releaseCrashReport();
        m_inputRequest.reset();
        resolveRequestSlot();
        if (generation != m_generation)
            return;
        const auto location = m_pendingDebugLocation;
        m_pendingDebugLocation.reset();
        const RPrompt prompt = event.prompt();
        switch (prompt.kind()) {
        case RPrompt::Kind::Browser:
            setStatus(Status::debugging(prompt.level()));
            if (location)
                report(SessionEvent::DebugLocation{location->first, location->second});
            break;
        case RPrompt::Kind::Continuation:
            setStatus(Status::waitingForInput());
            break;
        case RPrompt::Kind::Ready:
            if (m_execSlot)
                finishExec(false);
            if (generation != m_generation)
                return;
            setStatus(Status::idle());
            break;
        }
        if (generation != m_generation)
            return;
        report(SessionEvent::Prompted{});
        if (generation != m_generation)
            return;
        // Raw text that held line feeds goes on only when R asks for more
        // input; back at its ready prompt it would run as new top-level code.
        if (prompt.kind() == RPrompt::Kind::Ready)
            dropRawPieces();
        else
            sendNextRawPiece();
        pump();
        return;
    }
    case RStreamEvent::Kind::Echo:
        report(SessionEvent::Echo{event.text()});
        return;
    case RStreamEvent::Kind::Malformed:
        return;
    }
}

void RSession::handleKernelEvent(const RDecodedEvent *decoded)
{
    // The process's decoder made it; a frame it did not decode is no event
    // of the kernel's.
    const auto *event = dynamic_cast<const KernelEvent *>(decoded);
    if (!event)
        return;
    using E = SessionEvent;
    using K = KernelEvent;
    std::visit(Overloaded{
                   [this](const E::Ready &ready) {
                       qCDebug(logR) << "R is ready:" << ready.info.version << "process" << ready.info.pid;
                       if (m_info != ready.info) {
                           m_info = ready.info;
                           emit infoChanged();
                       }
                       setStatus(Status::busy());
                       report(ready);
                   },
                   [this](const K::Response &response) {
                       if (!m_requestSlot || m_requestSlot->id != response.id)
                           return;
                       if (response.ticket)
                           m_pendingReplies.insert_or_assign(response.id, std::pair(*response.ticket, response.helper));
                       else
                           m_responses.insert_or_assign(response.id, response.reply);
                   },
                   [this](const E::Message &message) {
                       if (m_exec)
                           m_exec->output.append(message.text);
                       report(message);
                   },
                   [this](const E::Warning &warning) {
                       if (m_exec)
                           m_exec->warnings.append(warning.text);
                       report(warning);
                   },
                   [this](const E::Error &error) {
                       if (m_exec) {
                           m_exec->error = error.error;
                           m_exec->ok = false;
                       }
                       report(error);
                   },
                   [this](const E::Interrupted &interrupted) {
                       if (m_exec)
                           m_exec->interrupted = true;
                       report(interrupted);
                   },
                   [this](const E::Plot &plot) {
                       if (m_exec && !m_exec->plots.contains(plot.page))
                           m_exec->plots.append(plot.page);
                       report(plot);
                   },
                   [this](const K::State &state) { handleState(state.state); },
                   [this](const K::Started &) {
                       if (m_exec && !m_exec->started) {
                           m_exec->started = true;
                           if (m_exec->interruptWhenStarted && m_process)
                               m_process->interrupt();
                       }
                   },
                   [this](const K::Done &done) {
                       if (m_exec) {
                           m_exec->done = true;
                           if (!done.ok)
                               m_exec->ok = false;
                       }
                   },
                   [this](const OneOf<E::View, E::OpenFile, E::Browse, E::Viewer> auto &shown) { report(shown); },
                   [this](const K::Quit &) {
                       m_quitting = true;
                       if (m_exec)
                           m_exec->done = true;
                   },
                   [this](const K::Input &input) {
                       m_inputRequest = input.request;
                       if (m_status.kind() == Status::Kind::Busy)
                           setStatus(Status::waitingForInput());
                       sendNextRawPiece();
                   },
                   [this](const K::Crashed &) {
                       // The report on standard error may still be on its way.
                       m_crashFramed = true;
                       if (m_crashReportComplete || !m_crashReport.isHolding())
                           crash();
                       else
                           m_crashRelease.start(crashReportRestMs);
                   },
                   [this](const K::InputDone &) {
                       m_inputRequest.reset();
                       if (m_status.kind() == Status::Kind::WaitingForInput)
                           setStatus(Status::busy());
                   },
                   [this](const K::Debug &debug) {
                       if (debug.location)
                           report(*debug.location);
                       report(debug.stop);
                   },
               },
               event->value());
}

// A whole listing replaces the one held; changes apply to the listing of
// their base revision only. Changes that cannot be applied leave the
// listing unusable until the whole listing, asked for, arrives.
void RSession::handleState(const RDecodedState &state)
{
    if (state.whole) {
        if (!state.listing)
            return;
        m_listing = *state.listing;
        m_listingRevision = state.revision;
        m_listingRequested = false;
        report(SessionEvent::State{m_listing, std::nullopt});
        return;
    }
    const std::optional<REnvDelta> &delta = state.delta;
    if (!delta || !state.wd || !state.attached || !state.loaded || !state.revision || m_listingRevision != delta->base) {
        m_listingRevision.reset();
        requestListing();
        return;
    }
    Result<QList<REnvChange>> changes = delta->applyTo(m_listing.env);
    if (!changes) {
        m_listingRevision.reset();
        requestListing();
        return;
    }
    m_listing.wd = *state.wd;
    m_listing.attached = *state.attached;
    m_listing.loaded = *state.loaded;
    m_listingRevision = state.revision;
    report(SessionEvent::State{m_listing, std::move(*changes)});
}

// The kernel answers with a whole listing in a "state" event of its own.
void RSession::requestListing()
{
    if (m_listingRequested)
        return;
    m_listingRequested = true;
    request(QStringLiteral("listing"), {}, {}, this, [this](const Result<JSONValue> &) { m_listingRequested = false; });
}

void RSession::scanForDebugLocation(const QString &chunk)
{
    static const QString marker = QStringLiteral("debug at ");
    m_lineBuffer += chunk;
    if (!m_lineBuffer.contains(marker)) {
        const qsizetype lf = m_lineBuffer.lastIndexOf(QLatin1Char('\n'));
        if (lf >= 0)
            m_lineBuffer = m_lineBuffer.mid(lf + 1);
        if (utf8Length(m_lineBuffer) > 4000)
            m_lineBuffer.clear();
        return;
    }
    if (!m_lineBuffer.contains(QLatin1Char('\n'))) {
        if (utf8Length(m_lineBuffer) > 4000)
            m_lineBuffer.clear();
        return;
    }
    QStringList lines = m_lineBuffer.split(QLatin1Char('\n'));
    m_lineBuffer = lines.takeLast();
    for (const QString &line : lines) {
        if (!line.startsWith(marker))
            continue;
        // The last "#" with digits after it: a comment in the code that
        // follows ("x <- 1 # note") is no line number.
        const QString rest = line.mid(marker.size());
        for (qsizetype hash = rest.lastIndexOf(QLatin1Char('#')); hash >= 0;
             hash = hash > 0 ? rest.lastIndexOf(QLatin1Char('#'), hash - 1) : -1) {
            qsizetype end = hash + 1;
            while (end < rest.size() && rest[end].isDigit())
                ++end;
            bool ok = false;
            const qint64 number = rest.mid(hash + 1, end - hash - 1).toLongLong(&ok);
            if (!ok)
                continue;
            m_pendingDebugLocation = std::pair(rest.left(hash), number);
            break;
        }
    }
}

void RSession::startupWatchdogFired()
{
    if (m_status.kind() == Status::Kind::Starting) {
        qCDebug(logR) << "R has not become ready within" << m_watchdog.interval() << "ms";
        report(SessionEvent::StartupStalled{m_startupOutput});
    }
}

bool RSession::runsNoUserCode() const noexcept
{
    switch (m_status.kind()) {
    case Status::Kind::Idle: return true;
    case Status::Kind::Busy: return !m_isExecuting && queuedExecutions() == 0;
    default: return false;
    }
}

} // namespace vesk
