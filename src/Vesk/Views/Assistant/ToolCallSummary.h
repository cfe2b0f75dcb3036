#pragma once

#include "Agents/AgentToolCall.h"

#include <QString>

#include <optional>

namespace vesk {

// What a tool-call row says of a call, derived afresh from the call each
// time it changes, from the call's row of the tool table.
namespace ToolCallSummary {

// The symbol of the tool; "wrench" for a name not known.
QString symbol(const QString &toolName);
// Whether the call asked the user first and was skipped (or declined by a
// Stop): it failed, but nothing of it ran.
bool isSkipped(const AgentToolCall &call);
// The one-line title: what the agent did; a skipped call's reads
// "Skipped: …", as its card does.
QString title(const AgentToolCall &call);
// The first "Plot N" or "plot N" of a result; none without one, or when N
// does not fit.
std::optional<qint64> plotFromResult(const std::optional<QString> &result);
// The page whose thumbnail the row shows: only for a tool whose row shows
// its plot (R code, plot looks), never for a restored call; the recorded
// page before the result's.
std::optional<qint64> thumbnailPage(const AgentToolCall &call);

// The result as the expanded row shows it: tab-separated lines in a row
// (a table the tool read) have their cells padded with spaces to the width
// of their column, so the columns stand in line in a monospaced font; other
// lines are kept as they are.
QString resultText(const QString &result);

// The input section of the expanded row.
struct Input {
    enum class Kind { None, Code, Json };
    Kind kind = Kind::None;
    QString text;
    friend bool operator==(const Input &, const Input &) = default;
};
// A "code" string as code; otherwise an object with members as its JSON
// text; otherwise nothing.
Input input(const JSONValue &input);

} // namespace ToolCallSummary

} // namespace vesk
