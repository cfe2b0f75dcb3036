/*
 * Runs one R process at a time and talks to it line by line. Work goes through m_queue, pump(),
 * send() and write(); R's output comes back through handle(). A run stays in m_exec, and a request
 * or raw line in m_requestSlot, until a prompt shows that R is done with it, and then pump() may
 * send the next. Signals, reports and completions can call back into the session and even restart
 * it, so the inbound handlers compare m_generation after such calls and stop when it has changed.
 */
#include "R/RSession.h"

#include "Logging.h"
#include "Overloaded.h"
#include "R/KernelEvent.h"
#include "R/RDecodedState.h"
#include "R/RProcess.h"
#include "Support/AssignProperty.h"

namespace vesk {

namespace {

using KernelLines::utf8Length;

// Runs `completion` unless `context` was given and is gone.
template<typename Completion>
Completion guardedBy(QObject *context, Completion completion)
{
    // An empty completion stays empty, so callers can still test for it before calling.
    if (!completion)
        return {};
    // hasContext is kept separately because a null QPointer alone cannot tell "no context was
    // given" from "the context is gone".
    return [guard = QPointer<QObject>(context), hasContext = context != nullptr,
            completion = std::move(completion)](const auto &result) {
        if (!hasContext || guard)
            completion(result);
    };
}

} // namespace

// The helpers reach the session only through the lambdas passed here, which read its members at
// the time of the call. What they do with the queue and the process therefore follows the same
// rules as the session's own work.
RSession::RSession(QObject *parent)
    : QObject(parent),
      m_working(
          [this] {
              // The last value covers work in flight as well as waiting: a queued line, a run, or
              // an occupied request slot.
              return RWorkingNotice::Inputs{m_status.kind() == Status::Kind::Busy, m_isExecuting,
                                            !m_requestActivity.isEmpty(),
                                            !m_queue.isEmpty() || m_exec || m_requestSlot};
          }),
      m_background(RBackgroundWork::Host{[this] { return nextIdentifier(); },
                                         [this](RequestLine line, bool first) {
                                             first ? m_queue.pushFront(std::move(line)) : m_queue.push(std::move(line));
                                         },
                                         [this] { return acceptsWork(); },
                                         [this](qint64 pid) {
                                             if (m_process)
                                                 m_process->adoptHelper(pid);
                                         },
                                         [this] {
                                             updateRequestActivity();
                                             pump();
                                         }}),
      m_listing([this](std::function<void()> answered) {
          // The result is ignored because the listing itself comes in a "state" event. `answered`
          // runs for a failed request too, so the follower can ask again later.
          request(QStringLiteral("listing"), {}, {}, this,
                  [answered = std::move(answered)](const Result<JSONValue> &) { answered(); });
      }),
      m_startup(
          [this](const QString &output, bool readingKernel) {
              // A report that comes after the start-up is over has nothing left to say.
              if (m_status.kind() != Status::Kind::Starting)
                  return;
              qCDebug(logR) << "R has not become ready within" << m_startup.interval() << "ms"
                            << (readingKernel ? "(reading the kernel)" : "(in its own start-up)");
              report(SessionEvent::StartupStalled{output, readingKernel});
          })
{
    connect(&m_working, &RWorkingNotice::workingChanged, this, &RSession::workingChanged);
    connect(&m_crashWatch, &RCrashWatch::released, this, &RSession::showStderr);
    connect(&m_crashWatch, &RCrashWatch::crashed, this, &RSession::crash);
}

RSession::~RSession()
{
    // Cleared first so that nothing is reported to the owner during destruction. Unlike
    // shutDown(), this does not call failAll(), so no completion is run from here.
    m_onEvent = nullptr;
    ++m_generation;
    retireProcess();
}

// ---- Outbound ------------------------------------------------------------

bool RSession::acceptsWork() const
{
    // Starting counts as accepting: lines queued then wait, because pump() sends only when R is
    // idle or in its debugger.
    const auto kind = m_status.kind();
    return kind != Status::Kind::NotStarted && kind != Status::Kind::Stopped;
}

QString RSession::nextIdentifier()
{
    // start() does not reset the counter, so an answer cannot match a request made to an earlier R
    // by a reused id.
    return QStringLiteral("r%1").arg(++m_nextID);
}

void RSession::report(const SessionEvent &event)
{
    if (m_onEvent)
        m_onEvent(event);
}

// The working notice follows each change; readers of either signal see
// both values new.
template<typename T, typename Signal>
void RSession::assign(T &member, const T &value, Signal changed)
{
    // Setting the same value again emits nothing.
    if (member == value)
        return;
    member = value;
    const bool workingChanged = m_working.follow();
    // Slots connected directly run inside this call and may change the session, so code after a
    // setter cannot assume that the state is as it left it.
    emit(this->*changed)();
    if (workingChanged)
        emit this->workingChanged();
}

void RSession::setStatus(const Status &status) { assign(m_status, status, &RSession::statusChanged); }
void RSession::setExecuting(bool executing) { assign(m_isExecuting, executing, &RSession::isExecutingChanged); }
void RSession::setRequestActivity(const QString &activity)
{
    assign(m_requestActivity, activity, &RSession::requestActivityChanged);
}

void RSession::setExecutingOrigin(const std::optional<ExecOrigin> &origin)
{
    assign(m_executingOrigin, origin, &RSession::executingOriginChanged);
}

void RSession::start(const QString &executable, const QString &workingDirectory, const QString &kernel,
                     bool loadInitFile)
{
    // Ends the R that is running and settles its work first. m_quitting is cleared only
    // afterwards, because failAll() still reads the old R's value to decide how its run ended.
    shutDown();
    const qint64 generation = ++m_generation;
    m_quitting = false;
    setStatus(Status::starting());
    m_debugLocation.reset();
    m_crashWatch.reset();
    m_listing.reset();
    // The last R's version must not stand for one that has not reported.
    assignProperty(this, m_info, std::nullopt, &RSession::infoChanged);

    qCDebug(logR) << "starting R" << executable << "in" << workingDirectory << (loadInitFile ? "" : "without the init file");
    m_process = new RProcess(executable, workingDirectory, kernel, this);
    // Kernel events are decoded where R's output is read: a listing of
    // thousands of objects costs the main thread nothing.
    m_process->setEventDecoder(&KernelEvent::decodeFrame);
    const Result<void> started = m_process->start({}, loadInitFile);
    if (!started) {
        qCDebug(logR) << "R could not start:" << started.error().message;
        // The process is dropped and the status set before the report, so a listener that calls
        // start() again from the event finds the failed attempt cleared away.
        retireProcess();
        const QString reason = QStringLiteral("Could not start R: ") + started.error().message;
        setStatus(Status::stopped(reason));
        report(SessionEvent::Exited{reason, false, false});
        return;
    }
    // The lambda keeps the generation of this start; an event from an R that has since been
    // replaced no longer matches and is dropped.
    connect(m_process, &RProcess::event, this, [this, generation](const RProcessEvent &event) {
        if (generation == m_generation)
            handle(event);
    });
    m_startup.begin();
}

void RSession::retireProcess()
{
    // m_process is emptied before anything else happens, so a second call does nothing and pump()
    // finds no process to send to.
    if (RProcess *process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        process->retire();
    }
}

void RSession::shutDown()
{
    // Raised first, so that a handler further up the call stack sees the change and stops. The
    // process goes before failAll(), so that completions which queue new work cannot make pump()
    // send it to the R being ended.
    ++m_generation;
    retireProcess();
    failAll();
    m_rawPieces.clear();
    setStatus(Status::notStarted());
}

void RSession::enqueueExec(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file,
                           qint64 line, QObject *context, ExecCompletion completion)
{
    ExecCompletion guarded = guardedBy(context, std::move(completion));
    // A refused run is completed inside this call, so the caller's completion may run before
    // enqueueExec() returns. request() does the same with an error.
    if (!acceptsWork()) {
        if (guarded)
            guarded(ExecResult::cancelled());
        return;
    }
    const QString id = nextIdentifier();
    queue(ExecLine{id, KernelLines::exec(id, code, file, line, origin.kind() == ExecOrigin::Kind::Agent), origin,
                   code, std::move(guarded)});
}

void RSession::request(const QString &name, const QList<RArgument> &positional,
                       const QList<std::pair<QString, RArgument>> &named, QObject *context,
                       RequestCompletion completion, const QString &activity)
{
    RequestCompletion guarded = guardedBy(context, std::move(completion));
    if (!acceptsWork()) {
        if (guarded)
            guarded(RSessionError::notRunning().toError());
        return;
    }
    RequestLine pending;
    pending.id = nextIdentifier();
    pending.line = KernelLines::request(pending.id, name, positional, named);
    pending.activity = activity;
    pending.completion = std::move(guarded);
    pending.context = context;
    // Keeps whether there was a context at all, the distinction that guardedBy() makes for the
    // completion.
    pending.hasContext = context != nullptr;
    queue(std::move(pending));
}

void RSession::queue(Line line)
{
    m_queue.push(std::move(line));
    // The count is told before pump() may take the line out again: a run queued while R is idle
    // moves it from 0 to 1 and, once sent, back to 0.
    updateQueueCount();
    pump();
}

void RSession::sendRaw(const QString &text)
{
    // Of three pieces the first goes now and two wait in m_rawPieces, each for the next time R
    // asks for input. takeFirst() needs at least one piece.
    QStringList pieces = RawLine::lines(text);
    const QString first = pieces.takeFirst();
    m_rawPieces += pieces;
    sendRawLine(first);
}

void RSession::sendRawLine(const QString &line)
{
    // A line that does not fit is refused with a notice and is neither queued nor cut.
    if (!RawLine::fits(line)) {
        report(SessionEvent::Stderr{RawLine::tooLongNotice()});
        return;
    }
    switch (m_status.kind()) {
    // R is reading at this moment, so the line is its answer and skips the queue. The status stays
    // as it is when the input request reads several lines, since R then goes on reading.
    case Status::Kind::WaitingForInput:
        write(line);
        if (!(m_inputRequest && m_inputRequest->readsSeveralLines()))
            setStatus(Status::busy());
        return;
    case Status::Kind::Debugging: {
        RawLine raw{nextIdentifier(), line};
        // R is still working on an earlier line, so this one waits, but ahead of everything else
        // in the queue.
        if (m_requestSlot) {
            m_queue.pushFront(std::move(raw));
            return;
        }
        // Filled before the status changes, so that a pump() started from a statusChanged slot
        // finds the slot taken. handlePrompt() frees it.
        m_requestSlot = std::move(raw);
        setStatus(Status::busy());
        write(line);
        return;
    }
    default: queue(RawLine{nextIdentifier(), line}); return;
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
    // The pieces are taken out before the report, so a listener that sends raw text from it starts
    // with an empty list.
    report(SessionEvent::Stderr{RawLine::droppedNotice(std::exchange(m_rawPieces, {}).size())});
}

void RSession::interrupt()
{
    qCDebug(logR) << "interrupting R" << (m_exec ? "during run" : "") << (m_exec ? m_exec->id() : QString());
    // At its prompt R has nothing to interrupt, and the signal could reach
    // the line sent next.
    const bool rWorks = m_status.kind() != Status::Kind::Idle;
    // The queued runs go first, so that R, once interrupted, does not get the next of them. rWorks
    // is read before their completions run, since those may change the status.
    std::vector<ExecLine> cancelled = m_queue.takeExecutions();
    updateQueueCount();
    for (ExecLine &exec : cancelled)
        exec.complete(ExecResult::cancelled());
    if (!cancelled.empty())
        emit queuedExecutionsDiscarded(int(cancelled.size()));

    // Background work ends too: the requests waiting for it, the lines
    // queued to ask after it, and a "pending" answer to the line in flight.
    if (RequestLine *inFlight = requestInFlight())
        inFlight->stopped = true;
    std::vector<RequestLine> stopped = m_background.stop(m_queue.takeResumes());
    // When the run holds the interrupt, no signal goes out now; the kernel's Started event sends
    // it, if the run's start() then asks for it.
    const bool held = m_exec && m_exec->holdInterrupt();
    if (!held && m_process && rWorks && !m_crashWatch.hasCrashed())
        m_process->interrupt();
    pump();
    updateRequestActivity();
    // These completions come last, when the queue, the signal and the activity are settled, so
    // work they add is not caught by this stop.
    for (RequestLine &request : stopped)
        request.complete(RSessionError::noResponse().toError());
}

int RSession::backgroundRequests() const noexcept
{
    const RequestLine *inFlight = requestInFlight();
    // A request that waits for background work is counted where it stands: with m_background, in
    // the queue, or in flight.
    return m_background.size() + m_queue.resumes() + (inFlight && inFlight->asksAfterTicket() ? 1 : 0);
}

void RSession::updateRequestActivity()
{
    // The first text that is not empty wins: the request in flight, then the background work, then
    // the queued lines that ask after it.
    QString activity = requestInFlight() ? requestInFlight()->activity : QString();
    if (activity.isEmpty())
        activity = m_background.activity();
    if (activity.isEmpty())
        activity = m_queue.resumeActivity();
    setRequestActivity(activity);
}

void RSession::pump()
{
    // Sends at most one line per call. The line occupies m_exec or m_requestSlot, and the prompt
    // that follows it calls pump() again.
    if (!m_process || m_crashWatch.hasCrashed() || m_requestSlot || m_queue.isEmpty())
        return;
    const bool debugging = m_status.kind() == Status::Kind::Debugging;
    // In the debugger a run may still be in flight, since the browser interrupts it without ending
    // it; requests and raw lines can go out beside it. When R is idle there must be no run.
    if (!debugging && !(m_status.kind() == Status::Kind::Idle && !m_exec))
        return;
    // Executions stay queued while the debugger is showing.
    std::optional<Line> next = m_queue.takeNext(!debugging);
    if (!next)
        return;
    updateQueueCount();
    send(std::move(*next));
}

void RSession::send(Line line)
{
    // Copied out before the line is moved into its slot.
    const QString text = std::visit([](const auto &l) { return l.line; }, line);
    if (auto *exec = std::get_if<ExecLine>(&line)) {
        const QString id = exec->id;
        const QString code = exec->code;
        const ExecOrigin origin = exec->origin;
        // Filled before the signals below, which go out while the status may still be Idle: a
        // pump() called from one of them finds a run and sends nothing.
        m_exec.emplace(std::move(*exec));
        setExecuting(true);
        setExecutingOrigin(origin);
        m_executionStarted = QDateTime::currentDateTime();
        emit executionStartedChanged();
        m_execClock.start();
        // The code itself is the user's: only its size is told.
        qCDebug(logKernel) << "run" << id << "sent:" << utf8Length(code) << "bytes from" << origin.kind();
        report(SessionEvent::ExecStarted{id, code, origin});
    } else {
        m_requestClock.start();
        if (auto *request = std::get_if<RequestLine>(&line)) {
            // A request's name, never its arguments.
            qCDebug(logKernel) << "request" << request->id << "sent:" << QStringView(text).left(text.indexOf(u'('));
            m_requestSlot = std::move(*request);
        } else {
            // The user's input: never logged.
            m_requestSlot = std::get<RawLine>(std::move(line));
        }
        updateRequestActivity();
    }
    // The status is Busy before R gets the line, so the reply to it cannot be met by an idle
    // session.
    setStatus(Status::busy());
    write(text);
}

// Nothing more goes to an R at its crash prompt.
void RSession::write(const QString &line)
{
    if (m_process && !m_crashWatch.hasCrashed())
        m_process->send(line);
}

void RSession::updateQueueCount()
{
    // Compares with the last count told, so the signal comes only for a real change. Call it after
    // each change to m_queue that may add or remove runs.
    const int count = m_queue.executions();
    if (count == m_queuedExecutions)
        return;
    m_queuedExecutions = count;
    emit queuedExecutionsChanged();
}

void RSession::resolveRequestSlot()
{
    if (!m_requestSlot)
        return;
    // The slot is emptied before any completion runs, so a completion can queue a new request
    // without finding the old one in the way.
    SlotLine slot = std::move(*m_requestSlot);
    m_requestSlot.reset();
    auto *request = std::get_if<RequestLine>(&slot);
    // settle() hands the request back when it is over. When it returns nothing, the request is not
    // completed here. A raw line has no completion and simply leaves the slot.
    std::optional<RequestLine> answered = request ? m_background.settle(std::move(*request)) : std::nullopt;
    updateRequestActivity();
    if (!answered)
        return;
    qCDebug(logKernel) << "request" << answered->id
                       << (!answered->reply ? "got no answer" : answered->reply->has_value() ? "answered" : "failed in R")
                       << "after" << m_requestClock.elapsed() << "ms";
    answered->complete();
}

void RSession::failAll()
{
    // Settles in the order the work was sent: the line in flight, the run, then what is still
    // waiting. Each place is emptied before its completions are called.
    if (m_requestSlot) {
        SlotLine slot = std::move(*m_requestSlot);
        m_requestSlot.reset();
        updateRequestActivity();
        if (auto *request = std::get_if<RequestLine>(&slot))
            request->complete(RSessionError::notRunning().toError());
    }
    // A run cut off by R's end counts as interrupted, unless R was quitting, where the end was
    // expected.
    if (m_exec)
        finishExec(!m_quitting);
    // The whole queue is moved into a local one, so lines that completions add do not disturb the
    // loop below.
    std::deque<Line> queue = m_queue.takeAll();
    // R's background work ended with R.
    for (RequestLine &request : m_background.takeAll())
        queue.push_back(std::move(request));
    updateQueueCount();
    updateRequestActivity();
    m_inputRequest.reset();
    int discarded = 0;
    for (Line &line : queue) {
        if (auto *exec = std::get_if<ExecLine>(&line)) {
            ++discarded;
            exec->complete(ExecResult::cancelled());
        } else if (auto *request = std::get_if<RequestLine>(&line)) {
            request->complete(RSessionError::notRunning().toError());
        }
    }
    // Code dropped by a restart or R's end is accounted for as Stop's is.
    if (!queue.empty())
        qCDebug(logKernel) << "dropped" << queue.size() << "queued, of which" << discarded << "runs";
    // One signal for all dropped runs: with three runs and two requests queued it carries 3.
    if (discarded > 0)
        emit queuedExecutionsDiscarded(discarded);
}

void RSession::finishExec(bool forcedInterrupt)
{
    if (!m_exec)
        return;
    // m_exec is emptied before the signals and the completion, which may queue the next run or
    // call finishExec() again.
    ExecAccumulator run = std::move(*std::exchange(m_exec, std::nullopt));
    setExecuting(false);
    setExecutingOrigin(std::nullopt);
    if (run.endedUnseen())
        report(SessionEvent::Interrupted{});
    const ExecResult result = run.result(forcedInterrupt);
    qCDebug(logKernel) << "run" << run.id() << (result.interrupted ? "interrupted" : result.ok ? "done" : "failed")
                       << "after" << m_execClock.elapsed() << "ms";
    // Listeners hear of the end before the run's own completion does, and both get the same
    // result.
    report(SessionEvent::ExecFinished{run.id(), result});
    run.complete(result);
}

// ---- Inbound -------------------------------------------------------------

void RSession::handle(const RProcessEvent &event)
{
    // Output read during start-up is recorded here because handleStdout() does not show it;
    // processExited() searches it for the reason of a failed start.
    if (m_status.kind() == Status::Kind::Starting)
        m_startup.record(event);
    switch (event.kind()) {
    case RProcessEvent::Kind::Stdout: handleStdout(event.stream()); break;
    case RProcessEvent::Kind::Stderr: handleStderr(event.text()); break;
    case RProcessEvent::Kind::Exited: processExited(event); break;
    }
}

void RSession::processExited(const RProcessEvent &event)
{
    // Both values are read before the calls below, which run listeners and completions that can
    // restart the session.
    const qint64 generation = m_generation;
    const bool wasStarting = m_status.kind() == Status::Kind::Starting;
    // Text that the crash watch was holding back is shown before the run ends, so it stands ahead
    // of the run's result.
    showStderr(m_crashWatch.release());
    // The run must learn of the signal before failAll() asks it for its result.
    if (m_exec && event.ending() == RProcessEvent::Ending::Signalled)
        m_exec->terminate();
    failAll();
    // A completion has started or shut down the session: what follows would stop the new R instead
    // of the old one.
    if (generation != m_generation)
        return;
    m_rawPieces.clear();
    m_startup.stop();
    if (RProcess *process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        // Deleted later, since this method runs inside a signal of that very process.
        process->deleteLater();
    }
    const bool crashed = m_crashWatch.hasCrashed();
    qCDebug(logR) << "R ended with status" << event.status() << event.text() << (m_quitting ? "(quitting)" : "");
    // The session ended the crashed R: the crash is why it stopped. An R
    // that stopped at once for a reason of its own never ran, as one whose
    // files could not be written.
    std::optional<QString> startFailure =
        wasStarting && !crashed ? RProcess::startFailure(m_startup.output()) : std::nullopt;
    // R's own start-up was over: the user's start-up files are not why.
    if (wasStarting && !startFailure && m_startup.readingKernel()) {
        QString reason = crashed ? crashedReason() : event.text();
        // The full stop goes so that the clause added next can end the sentence.
        if (reason.endsWith(u'.'))
            reason.chop(1);
        startFailure = reason + QStringLiteral(" while it read Vesk\u2019s kernel.");
    }
    // The order of preference is the start failure, then the crash, then the process's own account
    // of its end.
    const QString reason = startFailure.value_or(crashed ? crashedReason() : event.text());
    setStatus(Status::stopped(reason));
    // The first flag is true without a crash or start failure when R was quitting or ended with
    // status 0, so a quit with status 1 still counts. The second is false for a process that never
    // started and for a failed start.
    report(SessionEvent::Exited{reason, !crashed && !startFailure && (m_quitting || event.status() == 0),
                                event.ending() != RProcessEvent::Ending::NotStarted && !startFailure});
}

void RSession::handleStderr(const QString &text)
{
    // The crash watch sees the text first and decides what may be shown; the shown part goes out
    // before the crash it may have led to.
    const RCrashWatch::Answer answer = m_crashWatch.read(text);
    showStderr(answer.shown);
    if (answer.crashed)
        crash(*answer.crashed);
}

// Standard error goes to the console, unless it is R's answer to a request.
void RSession::showStderr(const QString &text)
{
    if (!text.isEmpty() && !requestInFlight())
        report(SessionEvent::Stderr{text});
}

// R's fatal-error report becomes the run's error.
void RSession::crash(const QString &report)
{
    RErrorInfo error;
    error.message = report;
    qCDebug(logR) << "R crashed" << (m_exec ? "during run" : "") << (m_exec ? m_exec->id() : QString());
    // The run only takes note of the error here. It is finished by failAll() when the process's
    // end arrives.
    if (m_exec)
        m_exec->crash(error);
    this->report(SessionEvent::Error{error});
    // R's crash prompt gets no answer: R is ended, and its end (the
    // "exited" event) settles what was in flight and queued.
    if (m_process)
        m_process->kill();
}

void RSession::handleStdout(const RStreamEvent &event)
{
    if (m_crashWatch.atCrashPrompt())
        return;
    switch (event.kind()) {
    case RStreamEvent::Kind::Text: {
        // R asks for its choice after the report it writes: not output.
        if (m_crashWatch.isHolding() && event.text().trimmed() == QStringLiteral("Selection:"))
            return;
        // Text during start-up has already been recorded by handle(), and text during a request
        // belongs to that request. The output of a raw line is shown, since a raw line is no
        // request.
        if (m_status.kind() == Status::Kind::Starting || requestInFlight())
            return;
        if (m_exec)
            m_exec->output(event.text());
        report(SessionEvent::Output{event.text()});
        return;
    }
    case RStreamEvent::Kind::Event: handleKernelEvent(event.decoded().get()); return;
    case RStreamEvent::Kind::Prompt: handlePrompt(event.prompt()); return;
    case RStreamEvent::Kind::Echo: report(SessionEvent::Echo{event.text()}); return;
    case RStreamEvent::Kind::Malformed: return;
    }
}

void RSession::handlePrompt(const RPrompt &prompt)
{
    const qint64 generation = m_generation;
    // R prompts again: it did not crash.
    showStderr(m_crashWatch.release());
    m_inputRequest.reset();
    // The prompt, not the kernel's response, ends a request: only now is R ready for another line.
    resolveRequestSlot();
    if (generation != m_generation)
        return;
    // Taken out at every prompt, so a location not followed by the browser cannot be reported at a
    // later stop.
    const std::optional<SessionEvent::DebugLocation> location = std::exchange(m_debugLocation, std::nullopt);
    switch (prompt.kind()) {
    case RPrompt::Kind::Browser:
        setStatus(Status::debugging(prompt.level()));
        if (location)
            report(*location);
        break;
    case RPrompt::Kind::Continuation: setStatus(Status::waitingForInput()); break;
    case RPrompt::Kind::Ready:
        // Only the ready prompt ends a run; a browser or continuation prompt comes in the middle
        // of one. The run is finished before the status turns Idle, so its listeners learn the
        // result first.
        if (m_exec)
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
    // Comes after the raw pieces, so the rest of a typed text goes ahead of queued lines: sending
    // a piece in the debugger fills the slot, and pump() then returns at once.
    pump();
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
                   [this](const K::Loading &) { m_startup.kernelLoading(); },
                   [this](const E::Ready &ready) {
                       qCDebug(logR) << "R is ready:" << ready.info.version << "process" << ready.info.pid;
                       assignProperty(this, m_info, ready.info, &RSession::infoChanged);
                       // Ready is not yet idle: the kernel has reported, but R takes lines only
                       // after its first prompt, and handlePrompt() sets Idle then.
                       setStatus(Status::busy());
                       report(ready);
                   },
                   [this](const K::Response &response) {
                       RequestLine *request = requestInFlight();
                       // An answer with another id is ignored. A matching one is only stored, as a
                       // ticket for work still going on or as the reply; resolveRequestSlot() acts
                       // on it at the next prompt.
                       if (!request || request->id != response.id)
                           return;
                       if (response.ticket)
                           request->pending = std::pair(*response.ticket, response.helper);
                       else
                           request->reply = response.reply;
                   },
                   // Reports of the run in flight.
                   [this](const OneOf<E::Message, E::Warning, E::Error, E::Interrupted, E::Plot> auto &event) {
                       // The run collects the event for its result, and listeners hear of it right
                       // away, also when no run is in flight.
                       if (m_exec)
                           m_exec->take(event);
                       report(event);
                   },
                   [this](const K::State &state) {
                       // Nothing is reported for a change that could not be applied; the follower
                       // then asks for a whole listing itself.
                       if (std::optional<SessionEvent::State> reported = m_listing.take(state.state))
                           report(std::move(*reported));
                   },
                   [this](const K::Started &) {
                       // Sends the interrupt that interrupt() held back because the run had not
                       // begun.
                       if (m_exec && m_exec->start() && m_process)
                           m_process->interrupt();
                   },
                   [this](const K::Done &done) {
                       // Only noted: the run stays in m_exec until the ready prompt, so output
                       // that arrives in between still belongs to it.
                       if (m_exec)
                           m_exec->finish(done.ok);
                   },
                   [this](const OneOf<E::View, E::OpenFile, E::Browse, E::Viewer> auto &shown) { report(shown); },
                   [this](const K::Quit &) {
                       // Changes how the coming end is read: failAll() does not count the run as
                       // interrupted, and the exit counts as wanted whatever its status.
                       m_quitting = true;
                       if (m_exec)
                           m_exec->finish(true);
                   },
                   [this](const K::Input &input) {
                       // Stored before a piece is sent, because sendRawLine() asks it whether R
                       // reads several lines.
                       m_inputRequest = input.request;
                       if (m_status.kind() == Status::Kind::Busy)
                           setStatus(Status::waitingForInput());
                       sendNextRawPiece();
                   },
                   [this](const K::Crashed &) {
                       // R waits at its crash prompt; its report on standard
                       // error may still be on its way.
                       if (const std::optional<QString> report = m_crashWatch.framed())
                           crash(*report);
                   },
                   [this](const K::InputDone &) {
                       m_inputRequest.reset();
                       if (m_status.kind() == Status::Kind::WaitingForInput)
                           setStatus(Status::busy());
                   },
                   [this](const K::Debug &debug) { report(debug.stop); },
                   // Told at the browser's prompt, which follows.
                   [this](const K::Paused &paused) { m_debugLocation = paused.location; },
               },
               event->value());
}

bool RSession::runsNoUserCode() const noexcept
{
    // Starting, debugging, waiting for input and the stopped states give false, even with no run
    // in flight.
    switch (m_status.kind()) {
    case Status::Kind::Idle: return true;
    case Status::Kind::Busy: return !m_isExecuting && queuedExecutions() == 0;
    default: return false;
    }
}

} // namespace vesk
