#pragma once

#include "Plots/PlotGeometry.h"
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/REnvChange.h"
#include "R/REnvObject.h"
#include "R/RErrorInfo.h"
#include "R/RFrame.h"
#include "R/RInfo.h"
#include "R/RSessionState.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <iosfwd>
#include <optional>
#include <type_traits>
#include <variant>

namespace vesk {

// Everything an R session reports to its owner, one event at a time. The
// order of the cases is part of the type.
class SessionEvent {
public:
    struct Ready { RInfo info; };
    struct ExecStarted { QString id; QString code; ExecOrigin origin; };
    struct Output { QString text; };
    struct Stderr { QString text; };
    struct Echo { QString text; };
    struct Message { QString text; };
    struct Warning { QString text; std::optional<QString> call; };
    struct Error { RErrorInfo error; };
    struct Plot { qint64 page; QUrl file; bool isNew; std::optional<PlotGeometry> geometry; };
    // `changes` leads from the listing of the session's previous state to
    // this one (REnvChange::apply() turns a copy of that into this); absent
    // when the session does not know them (a whole new listing), and then
    // the listings are to be compared.
    struct State { RSessionState state; std::optional<QList<REnvChange>> changes; };
    struct View { QString expr; QString title; };
    struct OpenFile { QUrl file; };
    struct Browse { QUrl url; };
    struct Viewer { QUrl url; };
    struct Debug { QList<RFrame> frames; QList<REnvObject> variables; };
    struct DebugLocation { QString file; qint64 line; };
    struct ExecFinished { QString id; ExecResult result; };
    struct Exited { QString reason; bool byQuitting; };
    struct StartupStalled { QString output; };
    struct Interrupted {};
    struct Prompted {};

    using Value = std::variant<Ready, ExecStarted, Output, Stderr, Echo, Message, Warning, Error, Plot, State, View,
                               OpenFile, Browse, Viewer, Debug, DebugLocation, ExecFinished, Exited, StartupStalled,
                               Interrupted, Prompted>;
    // In the order of Value's alternatives.
    enum class Kind {
        Ready, ExecStarted, Output, Stderr, Echo, Message, Warning, Error, Plot, State, View, OpenFile, Browse,
        Viewer, Debug, DebugLocation, ExecFinished, Exited, StartupStalled, Interrupted, Prompted
    };

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, SessionEvent> && std::is_constructible_v<Value, T>)
    SessionEvent(T value) : m_value(std::move(value)) {}

    Kind kind() const noexcept { return Kind(m_value.index()); }
    const Value &value() const noexcept { return m_value; }
    // The payload when the event is of that case, else nullptr.
    template <typename T>
    const T *get() const noexcept { return std::get_if<T>(&m_value); }

    friend bool operator==(const SessionEvent &a, const SessionEvent &b);
    friend void PrintTo(const SessionEvent &event, std::ostream *os);

private:
    Value m_value;
};

// Field-by-field comparisons of the payloads.
bool operator==(const SessionEvent::Ready &, const SessionEvent::Ready &);
bool operator==(const SessionEvent::ExecStarted &, const SessionEvent::ExecStarted &);
bool operator==(const SessionEvent::Output &, const SessionEvent::Output &);
bool operator==(const SessionEvent::Stderr &, const SessionEvent::Stderr &);
bool operator==(const SessionEvent::Echo &, const SessionEvent::Echo &);
bool operator==(const SessionEvent::Message &, const SessionEvent::Message &);
bool operator==(const SessionEvent::Warning &, const SessionEvent::Warning &);
bool operator==(const SessionEvent::Error &, const SessionEvent::Error &);
bool operator==(const SessionEvent::Plot &, const SessionEvent::Plot &);
bool operator==(const SessionEvent::State &, const SessionEvent::State &);
bool operator==(const SessionEvent::View &, const SessionEvent::View &);
bool operator==(const SessionEvent::OpenFile &, const SessionEvent::OpenFile &);
bool operator==(const SessionEvent::Browse &, const SessionEvent::Browse &);
bool operator==(const SessionEvent::Viewer &, const SessionEvent::Viewer &);
bool operator==(const SessionEvent::Debug &, const SessionEvent::Debug &);
bool operator==(const SessionEvent::DebugLocation &, const SessionEvent::DebugLocation &);
bool operator==(const SessionEvent::ExecFinished &, const SessionEvent::ExecFinished &);
bool operator==(const SessionEvent::Exited &, const SessionEvent::Exited &);
bool operator==(const SessionEvent::StartupStalled &, const SessionEvent::StartupStalled &);
inline bool operator==(const SessionEvent::Interrupted &, const SessionEvent::Interrupted &) { return true; }
inline bool operator==(const SessionEvent::Prompted &, const SessionEvent::Prompted &) { return true; }

// The name of a case, as in "execFinished".
const char *kindName(SessionEvent::Kind kind);

} // namespace vesk
