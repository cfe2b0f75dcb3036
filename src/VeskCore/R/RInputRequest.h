#pragma once

#include "JSONValue.h"

#include <QHashFunctions>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// What R waits for while user code reads from the console.
struct RInputRequest {
    // Text values "line" (one line) and "lines" (several, ended by R).
    enum class Kind { Line, Lines };

    Kind kind = Kind::Line;

    // From an "input" kernel event: kind Lines when its "kind" is the text
    // "lines", Line otherwise. Nothing for any other event.
    static std::optional<RInputRequest> fromEvent(const JSONValue &event);
    // Whether the event is "input_done", the end of the wait.
    static bool isDone(const JSONValue &event);

    static QString kindText(Kind kind);

    bool readsSeveralLines() const noexcept { return kind == Kind::Lines; }

    friend bool operator==(const RInputRequest &, const RInputRequest &) = default;
};

size_t qHash(RInputRequest::Kind kind, size_t seed = 0) noexcept;
size_t qHash(const RInputRequest &request, size_t seed = 0) noexcept;
void PrintTo(const RInputRequest &request, std::ostream *os);

} // namespace vesk
