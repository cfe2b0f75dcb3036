#pragma once

#include "JSONValue.h"
#include "R/RDecodedEvent.h"
#include "R/RDecodedState.h"
#include "R/RInputRequest.h"
#include "R/SessionEvent.h"
#include "Result.h"

#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace vesk {

// One event frame of the kernel's, decoded on the thread that reads R's
// output. Value is the table of the frames the session knows: each case
// names its frame's "type" (`wireName`) and decodes itself from the frame
// (`fromEvent`, nothing when the frame lacks what it needs). The frames
// that reach the session's owner as they are are SessionEvent's payloads;
// the others are the session's own business and are declared here.
class KernelEvent final : public RDecodedEvent {
public:
    // The answer to the request of that identifier.
    struct Response {
        static constexpr std::string_view wireName = "response";
        static std::optional<Response> fromEvent(const JSONValue &event);
        QString id;
        Result<JSONValue> reply;
        // "pending": the kernel left the work to a background R; the ticket
        // to ask after it with, and that R's process id.
        std::optional<QString> ticket = std::nullopt;
        qint64 helper = 0;
    };
    // R's own start-up (its profile files) is over: R reads the kernel.
    struct Loading {
        static constexpr std::string_view wireName = "loading";
        static std::optional<Loading> fromEvent(const JSONValue &) { return Loading{}; }
    };
    // R has begun the run it was sent.
    struct Started {
        static constexpr std::string_view wireName = "started";
        static std::optional<Started> fromEvent(const JSONValue &) { return Started{}; }
    };
    // The run ended without an interrupt; `ok` is false when it failed.
    struct Done {
        static constexpr std::string_view wireName = "done";
        static std::optional<Done> fromEvent(const JSONValue &event);
        bool ok = true;
    };
    // The user's code asked R to end.
    struct Quit {
        static constexpr std::string_view wireName = "quit";
        static std::optional<Quit> fromEvent(const JSONValue &) { return Quit{}; }
    };
    // The user's code reads from the console.
    struct Input {
        static constexpr std::string_view wireName = "input";
        static std::optional<Input> fromEvent(const JSONValue &event);
        RInputRequest request;
    };
    struct InputDone {
        static constexpr std::string_view wireName = "input_done";
        static std::optional<InputDone> fromEvent(const JSONValue &) { return InputDone{}; }
    };
    // R's own crash handler asks what to do: R crashed. Written by the
    // kernel's console only there, with the fatal signal blocked.
    struct Crashed {
        static constexpr std::string_view wireName = "crashed";
        static std::optional<Crashed> fromEvent(const JSONValue &) { return Crashed{}; }
    };
    // The environment listing, or its changes since an earlier revision.
    struct State {
        static constexpr std::string_view wireName = "state";
        static std::optional<State> fromEvent(const JSONValue &event);
        RDecodedState state;
    };
    // R's browser stopped: the frames and variables.
    struct Debug {
        static constexpr std::string_view wireName = "debug";
        static std::optional<Debug> fromEvent(const JSONValue &event);
        SessionEvent::Debug stop;
    };
    // Where R's browser stands, told before its prompt whenever it moved:
    // from R's source reference or a stop the kernel made, never from the
    // code's text. An empty file for code of no file.
    struct Paused {
        static constexpr std::string_view wireName = "paused";
        static std::optional<Paused> fromEvent(const JSONValue &event);
        SessionEvent::DebugLocation location;
    };

    using Value = std::variant<Loading, SessionEvent::Ready, Response, SessionEvent::Message, SessionEvent::Warning,
                               SessionEvent::Error, SessionEvent::Interrupted, SessionEvent::Plot, State, Started, Done,
                               SessionEvent::View, SessionEvent::OpenFile, Quit, Input, InputDone, Crashed,
                               SessionEvent::Browse, SessionEvent::Viewer, Debug, Paused>;

    explicit KernelEvent(Value value) : m_value(std::move(value)) {}

    const Value &value() const noexcept { return m_value; }

    // The case whose wire name is the frame's "type", decoded; nothing for
    // a type the table does not hold or a frame its case refuses.
    static std::optional<KernelEvent> decode(const JSONValue &event);
    // An RProcess event decoder: the decoded frame, which is released here
    // so that a large one is freed on this thread too; null, leaving the
    // frame as it is, when it does not decode.
    static std::shared_ptr<const RDecodedEvent> decodeFrame(JSONValue &event);

private:
    Value m_value;
};

} // namespace vesk
