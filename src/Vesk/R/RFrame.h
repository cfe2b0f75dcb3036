#pragma once

#include "JSONValue.h"
#include "Result.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One frame of an R call stack (error tracebacks, debugger frames). `line`
// is R's 1-based source line.
struct RFrame {
    QString call;
    std::optional<QString> file;
    std::optional<qint64> line;

    // call|file|line, with an empty file and line 0 when absent.
    QString id() const;

    // {"call": text, "file": text or null, "line": integer or null}; "call"
    // is required, and a member of the wrong kind fails the frame.
    static Result<RFrame> fromJson(const JSONValue &json);
    // A list of frames fails as a whole when one frame fails.
    static Result<QList<RFrame>> listFromJson(const JSONValue &json);

    friend bool operator==(const RFrame &, const RFrame &) = default;
};

size_t qHash(const RFrame &frame, size_t seed = 0) noexcept;
void PrintTo(const RFrame &frame, std::ostream *os);

} // namespace vesk
