#include "App/DebuggerState.h"

#include "App/Workspace.h"
#include "Support/AssignProperty.h"

namespace vesk {

DebuggerState::DebuggerState(Workspace &workspace, QObject *parent) : QObject(parent), m_workspace(workspace)
{
    for (const SessionEvent::Kind kind : {SessionEvent::Kind::Debug, SessionEvent::Kind::DebugLocation})
        m_workspace.routeEvents(kind, this, [this](const SessionEvent &event) { handle(event); });
}

void DebuggerState::setDebug(const std::optional<DebugState> &debug)
{
    assignProperty(this, m_debug, debug, &DebuggerState::debugChanged);
}

void DebuggerState::clear()
{
    m_askingState = false;
    setDebug(std::nullopt);
}

void DebuggerState::handle(const SessionEvent &event)
{
    using E = SessionEvent;
    if (const auto *payload = std::get_if<E::Debug>(&event.value())) {
        DebugState debug = m_debug.value_or(DebugState{});
        debug.frames = payload->frames;
        debug.variables = payload->variables;
        setDebug(debug);
    } else if (const auto *payload = std::get_if<E::DebugLocation>(&event.value())) {
        DebugState debug = m_debug.value_or(DebugState{});
        // Code with no source file reports an empty file name.
        debug.file = payload->file.isEmpty() ? std::nullopt : std::optional<QString>(payload->file);
        debug.line = payload->line;
        setDebug(debug);
    }
}

void DebuggerState::syncDebugState()
{
    RSession &session = m_workspace.session();
    const RSession::Status status = session.status();
    if (status.kind() == RSession::Status::Kind::Debugging) {
        m_askingState = false;
        const qint64 level = status.level();
        if (m_lastDebugLevel == level && m_debug)
            return;
        m_lastDebugLevel = level;
        // Entering the debugger brings its navigator tab forward, once.
        if (!m_debug)
            m_workspace.showNavigatorTab(NavigatorTab::Debug);
        DebugState debug = m_debug.value_or(DebugState{});
        debug.level = level;
        setDebug(debug);
        session.sendRaw(QStringLiteral(".vesk$debugState()"));
        m_askingState = true;
    } else if (status.kind() == RSession::Status::Kind::Idle) {
        m_askingState = false;
        m_lastDebugLevel.reset();
        setDebug(std::nullopt);
    }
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
    m_workspace.session().request(QStringLiteral("setDebugOnError"), {RArgument(m_debugOnError)}, {}, this,
                                  [](const Result<JSONValue> &) {});
}

void DebuggerState::rerunWithDebugger(const QString &code)
{
    const bool previous = m_debugOnError;
    setDebugOnError(true);
    QPointer<DebuggerState> self(this);
    m_workspace.run(code, ExecOrigin::console(), std::nullopt, 1, [self, previous](const ExecResult &) {
        if (self)
            self->setDebugOnError(previous);
    });
}

void DebuggerState::sendDebuggerCommand(const QString &command)
{
    RSession &session = m_workspace.session();
    // While R answers the state asked for at this prompt, a step or continue
    // waits in the queue for the browser's next prompt instead of being lost.
    const RSession::Status::Kind kind = session.status().kind();
    if (kind != RSession::Status::Kind::Debugging && !(kind == RSession::Status::Kind::Busy && m_askingState))
        return;
    m_askingState = false;
    // The next prompt may be another frame or line: its state is asked for.
    forgetLevel();
    session.sendRaw(command);
}

} // namespace vesk
