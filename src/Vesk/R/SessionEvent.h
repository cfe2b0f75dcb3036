#pragma once

#include "EnumeratorCheck.h"
#include "JSONValue.h"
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
#include <string_view>
#include <type_traits>
#include <variant>

namespace vesk {

// Everything an R session reports to its owner, one event at a time. Each
// payload carries its kind and the kind's name; a payload that the kernel
// sends as one event frame carries its frame's "type" too (`wireName`) and
// decodes itself from the frame (`fromEvent`, nothing when the frame lacks
// what it needs), and KernelEvent's table lists it. The order of the cases
// is part of the type: Kind follows Value, which the compiler checks.
class SessionEvent {
public:
    enum class Kind {
        Ready, ExecStarted, Output, Stderr, Echo, Message, Warning, Error, Plot, State, View, OpenFile, Browse,
        Viewer, Debug, DebugLocation, ExecFinished, Exited, StartupStalled, Interrupted, Prompted
    };
    static constexpr int kindCount = int(Kind::Prompted) + 1;

    struct Ready {
        static constexpr Kind kind = Kind::Ready;
        static constexpr const char *name = "ready";
        static constexpr std::string_view wireName = "ready";
        static std::optional<Ready> fromEvent(const JSONValue &event);
        RInfo info;
    };
    struct ExecStarted {
        static constexpr Kind kind = Kind::ExecStarted;
        static constexpr const char *name = "execStarted";
        QString id;
        QString code;
        ExecOrigin origin;
    };
    struct Output {
        static constexpr Kind kind = Kind::Output;
        static constexpr const char *name = "output";
        QString text;
    };
    struct Stderr {
        static constexpr Kind kind = Kind::Stderr;
        static constexpr const char *name = "stderr";
        QString text;
    };
    struct Echo {
        static constexpr Kind kind = Kind::Echo;
        static constexpr const char *name = "echo";
        QString text;
    };
    struct Message {
        static constexpr Kind kind = Kind::Message;
        static constexpr const char *name = "message";
        static constexpr std::string_view wireName = "message";
        static std::optional<Message> fromEvent(const JSONValue &event);
        QString text;
    };
    struct Warning {
        static constexpr Kind kind = Kind::Warning;
        static constexpr const char *name = "warning";
        static constexpr std::string_view wireName = "warning";
        static std::optional<Warning> fromEvent(const JSONValue &event);
        QString text;
        std::optional<QString> call;
    };
    struct Error {
        static constexpr Kind kind = Kind::Error;
        static constexpr const char *name = "error";
        static constexpr std::string_view wireName = "error";
        static std::optional<Error> fromEvent(const JSONValue &event);
        RErrorInfo error;
    };
    struct Plot {
        static constexpr Kind kind = Kind::Plot;
        static constexpr const char *name = "plot";
        static constexpr std::string_view wireName = "plot";
        static std::optional<Plot> fromEvent(const JSONValue &event);
        // R recorded the page in the code that ran, new or drawn on again;
        // it draws a picture of it only when asked (renderPlot).
        qint64 page;
        bool isNew;
    };
    // `changes` leads from the listing of the session's previous state to
    // this one (REnvChange::apply() turns a copy of that into this); absent
    // when the session does not know them (a whole new listing), and then
    // the listings are to be compared.
    struct State {
        static constexpr Kind kind = Kind::State;
        static constexpr const char *name = "state";
        RSessionState state;
        std::optional<QList<REnvChange>> changes;
    };
    struct View {
        static constexpr Kind kind = Kind::View;
        static constexpr const char *name = "view";
        static constexpr std::string_view wireName = "view";
        static std::optional<View> fromEvent(const JSONValue &event);
        QString expr;
        QString title;
    };
    struct OpenFile {
        static constexpr Kind kind = Kind::OpenFile;
        static constexpr const char *name = "openFile";
        static constexpr std::string_view wireName = "open_file";
        static std::optional<OpenFile> fromEvent(const JSONValue &event);
        QUrl file;
    };
    struct Browse {
        static constexpr Kind kind = Kind::Browse;
        static constexpr const char *name = "browse";
        static constexpr std::string_view wireName = "browse";
        static std::optional<Browse> fromEvent(const JSONValue &event);
        QUrl url;
    };
    struct Viewer {
        static constexpr Kind kind = Kind::Viewer;
        static constexpr const char *name = "viewer";
        static constexpr std::string_view wireName = "viewer";
        static std::optional<Viewer> fromEvent(const JSONValue &event);
        QUrl url;
    };
    struct Debug {
        static constexpr Kind kind = Kind::Debug;
        static constexpr const char *name = "debug";
        QList<RFrame> frames;
        QList<REnvObject> variables;
    };
    struct DebugLocation {
        static constexpr Kind kind = Kind::DebugLocation;
        static constexpr const char *name = "debugLocation";
        QString file;
        qint64 line;
    };
    struct ExecFinished {
        static constexpr Kind kind = Kind::ExecFinished;
        static constexpr const char *name = "execFinished";
        QString id;
        ExecResult result;
    };
    struct Exited {
        static constexpr Kind kind = Kind::Exited;
        static constexpr const char *name = "exited";
        QString reason;
        bool byQuitting;
        // False when R never ran: it could not be launched, the files it
        // needs could not be written, it stopped at once for want of a
        // temporary folder, or it ended while it read the kernel, past the
        // user's start-up files; the reason then says what to do.
        bool started = true;
    };
    struct StartupStalled {
        static constexpr Kind kind = Kind::StartupStalled;
        static constexpr const char *name = "startupStalled";
        QString output;
        // R's own start-up (its profile files) was over and the kernel was
        // being read: what waits is not the user's start-up code.
        bool readingKernel = false;
    };
    struct Interrupted {
        static constexpr Kind kind = Kind::Interrupted;
        static constexpr const char *name = "interrupted";
        static constexpr std::string_view wireName = "interrupted";
        static std::optional<Interrupted> fromEvent(const JSONValue &) { return Interrupted{}; }
    };
    struct Prompted {
        static constexpr Kind kind = Kind::Prompted;
        static constexpr const char *name = "prompted";
    };

    using Value = std::variant<Ready, ExecStarted, Output, Stderr, Echo, Message, Warning, Error, Plot, State, View,
                               OpenFile, Browse, Viewer, Debug, DebugLocation, ExecFinished, Exited, StartupStalled,
                               Interrupted, Prompted>;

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

// A kind added after the last without moving kindCount would have no route.
static_assert(isEnumeratorCount<SessionEvent::Kind, SessionEvent::kindCount>(), "kindCount is the last kind + 1");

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
