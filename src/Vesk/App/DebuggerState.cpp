#include "App/DebuggerState.h"

#include "App/WorkspaceViewState.h"
#include "GuardedContinuation.h"
#include "Overloaded.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "R/RSession.h"
#include "Support/AssignProperty.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

QList<qint64> lineList(QList<int> lines)
{
    std::sort(lines.begin(), lines.end());
    return QList<qint64>(lines.begin(), lines.end());
}

} // namespace

DebuggerState::DebuggerState(RSession &session, WorkspaceViewState &view, Host host, QObject *parent)
    : QObject(parent), m_session(session), m_view(view), m_host(std::move(host))
{
    // Every kind comes here, so that take() alone says which the debugger
    // follows.
    for (int kind = 0; kind < SessionEvent::kindCount; ++kind)
        m_host.route(SessionEvent::Kind(kind), this, [this](const SessionEvent &event) { take(event); });
}

void DebuggerState::setDebug(const std::optional<DebugState> &debug)
{
    assignProperty(this, m_debug, debug, &DebuggerState::debugChanged);
}

void DebuggerState::clear()
{
    m_askingState = false;
    m_entered = false;
    m_stoppedByUser = false;
    setDebug(std::nullopt);
}

void DebuggerState::browserLineSent(const QString &line)
{
    forgetLevel();
    if (line.trimmed() == QLatin1Char('Q'))
        m_stoppedByUser = true;
}

void DebuggerState::take(const SessionEvent &event)
{
    using E = SessionEvent;
    std::visit(Overloaded{
                   [this](const E::Debug &stop) {
                       ++m_framesGeneration;
                       DebugState debug = m_debug.value_or(DebugState{});
                       debug.frames = stop.frames;
                       debug.variables = stop.variables;
                       debug.selectedFrame.reset();
                       setDebug(debug);
                   },
                   [this](const E::DebugLocation &location) {
                       DebugState debug = m_debug.value_or(DebugState{});
                       // Code with no source file reports an empty file name.
                       debug.file = location.file.isEmpty() ? std::nullopt : std::optional<QString>(location.file);
                       debug.line = location.line;
                       setDebug(debug);
                   },
                   // A new R starts without the window's debug-on-error, which
                   // the menu's check mark still shows.
                   [this](const E::Ready &) {
                       if (m_debugOnError)
                           sendDebugOnError();
                   },
                   [this](const E::ExecFinished &) { clear(); },
                   // Not the debugger's: it reads R's status after every event
                   // (syncDebugState()).
                   [](const OneOf<E::ExecStarted, E::Output, E::Stderr, E::Echo, E::Message, E::Warning, E::Error,
                                  E::Plot, E::State, E::View, E::OpenFile, E::Browse, E::Viewer, E::Exited,
                                  E::StartupStalled, E::Interrupted, E::Prompted> auto &) {},
               },
               event.value());
}

void DebuggerState::syncDebugState()
{
    RSession &session = m_session;
    const RSession::Status status = session.status();
    if (status.kind() == RSession::Status::Kind::Debugging) {
        m_askingState = false;
        const qint64 level = status.level();
        if (m_lastDebugLevel == level && m_debug)
            return;
        m_lastDebugLevel = level;
        // Entering the debugger brings its navigator tab forward, once (the
        // place it stopped at may have come first).
        if (!std::exchange(m_entered, true))
            m_view.showNavigatorTab(NavigatorTab::Debug);
        DebugState debug = m_debug.value_or(DebugState{});
        debug.level = level;
        setDebug(debug);
        session.sendRaw(QStringLiteral(".vesk$debugState()"));
        m_askingState = true;
    } else if (status.kind() == RSession::Status::Kind::Idle) {
        m_askingState = false;
        m_entered = false;
        m_lastDebugLevel.reset();
        setDebug(std::nullopt);
    }
}

void DebuggerState::selectFrame(qsizetype index)
{
    if (!m_debug || index < 0 || index >= m_debug->frames.size()
        || m_session.status().kind() != RSession::Status::Kind::Debugging)
        return;
    DebugState debug = *m_debug;
    debug.selectedFrame = index;
    setDebug(debug);
    const qint64 generation = m_framesGeneration;
    // The kernel counts the frames from 1, outermost first, as it listed them.
    m_session.request(QStringLiteral("frameVariables"), {RArgument(qint64(index + 1))}, {}, this,
                      [this, generation, index](const Result<JSONValue> &reply) {
                          if (generation != m_framesGeneration || !m_debug || m_debug->selectedFrame != index)
                              return;
                          // What R could not list is not shown as the
                          // other frame's.
                          const Result<QList<REnvObject>> variables =
                              reply ? REnvObject::listFromJson(*reply) : Result<QList<REnvObject>>(reply.error());
                          DebugState shown = *m_debug;
                          shown.variables = variables ? *variables : QList<REnvObject>();
                          setDebug(shown);
                      });
}

void DebuggerState::setDebugOnError(bool on)
{
    assignProperty(this, m_debugOnError, on, &DebuggerState::debugOnErrorChanged);
    // Queued now rather than later: the session sends in order, so code run
    // after this call meets the new setting.
    sendDebugOnError();
}

void DebuggerState::sendDebugOnError()
{
    m_session.request(QStringLiteral("setDebugOnError"), {RArgument(m_debugOnError)}, {}, this,
                      [](const Result<JSONValue> &) {});
}

void DebuggerState::rerunWithDebugger(const QString &code)
{
    const bool previous = m_debugOnError;
    setDebugOnError(true);
    m_host.run(code, guarded(this, [this, previous](const ExecResult &) { setDebugOnError(previous); }));
}

void DebuggerState::sendDebuggerCommand(const QString &command)
{
    RSession &session = m_session;
    // While R answers the state asked for at this prompt, a step or continue
    // waits in the queue for the browser's next prompt instead of being lost.
    const RSession::Status::Kind kind = session.status().kind();
    if (kind != RSession::Status::Kind::Debugging && !(kind == RSession::Status::Kind::Busy && m_askingState))
        return;
    m_askingState = false;
    browserLineSent(command);
    session.sendRaw(command);
}

void DebuggerState::toggleBreakpoint(int line, const std::shared_ptr<EditorDocument> &document)
{
    if (!document)
        return;
    QSet<int> lines = document->breakpoints();
    QList<int> cleared;
    if (lines.remove(line)) {
        cleared.append(line);
    } else {
        lines.insert(line);
        if (!document->url() && lines.size() == 1 && m_host.note)
            m_host.note(QStringLiteral("Breakpoints work in saved scripts. Save ") + DocumentStore::quotedShown(document->title())
                        + QStringLiteral(", then Source it to stop at this line."));
    }
    document->setBreakpoints(lines);
    // In any other state R cannot take a request now; the next Source
    // sends the whole set.
    if (m_session.status().kind() != RSession::Status::Kind::Idle || !document->url())
        return;
    QTimer::singleShot(0, this, guarded(this, [this, document, cleared] { applyBreakpoints(document, cleared); }));
}

void DebuggerState::applyBreakpoints(const std::shared_ptr<EditorDocument> &document, const QList<int> &cleared,
                                     std::function<void()> done)
{
    if (!document || !document->url()) {
        if (done)
            done();
        return;
    }
    // The answer tells nothing the editor needs, and a failure leaves the
    // lines on the document for the next Source.
    m_session.request(QStringLiteral("setBreakpoints"),
                      {RArgument(document->path()), RArgument(lineList(document->breakpoints().values()))},
                      {{QStringLiteral("clear"), RArgument(lineList(cleared))}}, this,
                      [done = std::move(done)](const Result<JSONValue> &) {
                          if (done)
                              done();
                      });
}

} // namespace vesk
