/*
 * Pure builders of JSON values that keep no state. text() and toolUse() give content blocks, which
 * go into the list passed to assistant(), while the partial output pieces are wrapped by
 * streamEvent(). turn() gathers finished lines under "stdout", the key that standInStep() reads,
 * so its value fits an entry of a scenario's "turns" or its "interrupt". Builders that speak of
 * one tool call are tied together only by the id the test passes to each.
 */
#pragma once

// Lines of the Claude Code CLI's stream-JSON output, for scenarios of the
// scripted CLI.
#include "JSONValue.h"

#include <QString>

#include <optional>

namespace vesk::test::lines {

// `status` is that of the one MCP server listed, not of the session. The default session is the
// same as in result(), so a scenario that changes one id has to change the other to stay in one
// session.
inline JSONValue init(const QString &status = QStringLiteral("connected"), const QString &session = QStringLiteral("sess-1"))
{
    return JSONValue::object({{"type", "system"}, {"subtype", "init"}, {"session_id", session},
                              {"model", "claude-test"},
                              {"mcp_servers", JSONValue::array({JSONValue::object({{"name", "vesk"}, {"status", status}})})}});
}

inline JSONValue streamEvent(const JSONValue &event)
{
    return JSONValue::object({{"type", "stream_event"}, {"event", event}});
}

inline JSONValue messageStart() { return streamEvent(JSONValue::object({{"type", "message_start"}})); }

inline JSONValue delta(const QString &text)
{
    return streamEvent(JSONValue::object(
        {{"type", "content_block_delta"}, {"delta", JSONValue::object({{"type", "text_delta"}, {"text", text}})}}));
}

// The text sits under "thinking", not under "text" as in delta(), because the key follows the
// delta's type.
inline JSONValue thinking(const QString &text)
{
    return streamEvent(JSONValue::object(
        {{"type", "content_block_delta"}, {"delta", JSONValue::object({{"type", "thinking_delta"}, {"thinking", text}})}}));
}

// Announces a call by id and name only; its input is not part of this line.
inline JSONValue toolStart(const QString &id, const QString &name)
{
    return streamEvent(JSONValue::object(
        {{"type", "content_block_start"},
         {"content_block", JSONValue::object({{"type", "tool_use"}, {"id", id}, {"name", name}})}}));
}

inline JSONValue assistant(const JSONValue::Array &blocks)
{
    return JSONValue::object({{"type", "assistant"}, {"message", JSONValue::object({{"content", blocks}})}});
}

inline JSONValue text(const QString &text) { return JSONValue::object({{"type", "text"}, {"text", text}}); }

// The input is an empty object, so a test that needs arguments has to build its own block.
inline JSONValue toolUse(const QString &id, const QString &name)
{
    return JSONValue::object({{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", JSONValue::Object()}});
}

// Unlike text() and toolUse() this is a whole "user" line with its block inside, so it goes
// straight into turn() and not into assistant().
inline JSONValue toolResult(const QString &id, bool isError, const QString &text)
{
    return JSONValue::object(
        {{"type", "user"},
         {"message", JSONValue::object({{"content", JSONValue::array({JSONValue::object(
                         {{"type", "tool_result"}, {"tool_use_id", id}, {"is_error", isError}, {"content", text}})})}})}});
}

inline JSONValue result(std::optional<double> cost = std::nullopt, bool isError = false,
                        const QString &text = QStringLiteral("done"), const QString &session = QStringLiteral("sess-1"))
{
    // Both "subtype" and "is_error" come from `isError`, so they cannot disagree.
    JSONValue::Object line{{"type", "result"}, {"subtype", isError ? "error" : "success"}, {"is_error", isError},
                           {"result", text}, {"session_id", session}};
    // Without a cost the key is absent, which a reader can tell apart from a cost of 0.
    if (cost)
        line.insert("total_cost_usd", *cost);
    return JSONValue(line);
}

// The CLI's report of a failed request to the model service it retries.
inline JSONValue retry(int attempt, int of, const JSONValue &status = JSONValue())
{
    // The delay is only reported, nothing here waits: retry(2, 10) says attempt 2 of 10 with 500
    // ms.
    return JSONValue::object({{"type", "system"}, {"subtype", "api_retry"}, {"attempt", attempt},
                              {"max_retries", of}, {"retry_delay_ms", 500}, {"error_status", status},
                              {"error", "unknown"}});
}

// The step has no "exit", so standInStep() returns -1 and the scripted CLI goes on reading.
inline JSONValue turn(const JSONValue::Array &stdoutLines)
{
    return JSONValue::object({{"stdout", stdoutLines}});
}

} // namespace vesk::test::lines
