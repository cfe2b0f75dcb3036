#include "R/SessionEvent.h"

#include <ostream>

namespace vesk {

bool operator==(const SessionEvent::Ready &a, const SessionEvent::Ready &b) { return a.info == b.info; }
bool operator==(const SessionEvent::ExecStarted &a, const SessionEvent::ExecStarted &b)
{
    return a.id == b.id && a.code == b.code && a.origin == b.origin;
}
bool operator==(const SessionEvent::Output &a, const SessionEvent::Output &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Stderr &a, const SessionEvent::Stderr &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Echo &a, const SessionEvent::Echo &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Message &a, const SessionEvent::Message &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Warning &a, const SessionEvent::Warning &b)
{
    return a.text == b.text && a.call == b.call;
}
bool operator==(const SessionEvent::Error &a, const SessionEvent::Error &b) { return a.error == b.error; }
bool operator==(const SessionEvent::Plot &a, const SessionEvent::Plot &b)
{
    return a.page == b.page && a.file == b.file && a.isNew == b.isNew && a.geometry == b.geometry;
}
bool operator==(const SessionEvent::State &a, const SessionEvent::State &b)
{
    return a.state == b.state && a.changes == b.changes;
}
bool operator==(const SessionEvent::View &a, const SessionEvent::View &b)
{
    return a.expr == b.expr && a.title == b.title;
}
bool operator==(const SessionEvent::OpenFile &a, const SessionEvent::OpenFile &b) { return a.file == b.file; }
bool operator==(const SessionEvent::Browse &a, const SessionEvent::Browse &b) { return a.url == b.url; }
bool operator==(const SessionEvent::Viewer &a, const SessionEvent::Viewer &b) { return a.url == b.url; }
bool operator==(const SessionEvent::Debug &a, const SessionEvent::Debug &b)
{
    return a.frames == b.frames && a.variables == b.variables;
}
bool operator==(const SessionEvent::DebugLocation &a, const SessionEvent::DebugLocation &b)
{
    return a.file == b.file && a.line == b.line;
}
bool operator==(const SessionEvent::ExecFinished &a, const SessionEvent::ExecFinished &b)
{
    return a.id == b.id && a.result == b.result;
}
bool operator==(const SessionEvent::Exited &a, const SessionEvent::Exited &b)
{
    return a.reason == b.reason && a.byQuitting == b.byQuitting;
}
bool operator==(const SessionEvent::StartupStalled &a, const SessionEvent::StartupStalled &b)
{
    return a.output == b.output;
}

bool operator==(const SessionEvent &a, const SessionEvent &b) { return a.m_value == b.m_value; }

const char *kindName(SessionEvent::Kind kind)
{
    static const char *const names[] = {
        "ready", "execStarted", "output", "stderr", "echo", "message", "warning", "error", "plot", "state", "view",
        "openFile", "browse", "viewer", "debug", "debugLocation", "execFinished", "exited", "startupStalled",
        "interrupted", "prompted",
    };
    return names[int(kind)];
}

void PrintTo(const SessionEvent &event, std::ostream *os)
{
    *os << kindName(event.kind());
    std::visit(
        [os](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, SessionEvent::Output> || std::is_same_v<T, SessionEvent::Stderr>
                          || std::is_same_v<T, SessionEvent::Echo> || std::is_same_v<T, SessionEvent::Message>) {
                *os << "(" << payload.text.toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::Warning>) {
                *os << "(" << payload.text.toStdString() << ", " << payload.call.value_or("-").toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::ExecStarted>) {
                *os << "(" << payload.id.toStdString() << ", " << payload.code.toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::ExecFinished>) {
                *os << "(" << payload.id.toStdString() << ", ";
                PrintTo(payload.result, os);
                *os << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::Error>) {
                *os << "(";
                PrintTo(payload.error, os);
                *os << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::Exited>) {
                *os << "(" << payload.reason.toStdString() << ", " << (payload.byQuitting ? "quitting" : "not quitting")
                    << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::DebugLocation>) {
                *os << "(" << payload.file.toStdString() << "#" << payload.line << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::Plot>) {
                *os << "(" << payload.page << ", " << payload.file.toString().toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::View>) {
                *os << "(" << payload.expr.toStdString() << ", " << payload.title.toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::OpenFile>) {
                *os << "(" << payload.file.toString().toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::Browse> || std::is_same_v<T, SessionEvent::Viewer>) {
                *os << "(" << payload.url.toString().toStdString() << ")";
            } else if constexpr (std::is_same_v<T, SessionEvent::StartupStalled>) {
                *os << "(" << payload.output.toStdString() << ")";
            }
        },
        event.m_value);
}

} // namespace vesk
