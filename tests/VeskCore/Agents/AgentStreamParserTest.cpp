/*
 * Feeds single lines of the CLI's stream output to AgentStreamParser::parse() and compares the
 * returned events, in order, with the list written beside the line. The rows do not depend on one
 * another, since parse() is static and gets one line per call. An empty list is the expected
 * answer for text that is not a JSON object, for unknown kinds and for lines of a sub-agent. One
 * line can also give several events, as the row with three tool results does.
 */
#include "Agents/AgentStreamParser.h"

#include <QTimeZone>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;
using E = AgentStreamEvent;
using B = AgentStreamBlock;

namespace {

// A row of the table: the raw line as UTF-8 and what it must yield. An empty expected list means
// the line is dropped without an error event.
struct ParserCase {
    const char *name;
    const char *line;
    QList<AgentStreamEvent> expected;
};

// Sets isError and leaves text, cost, duration and session at their defaults, so a row built from
// it also checks that the parser filled in none of them.
E::TurnResult turnResult(bool isError)
{
    E::TurnResult r;
    r.isError = isError;
    return r;
}

} // namespace

TEST(AgentStreamParser, LineTable)
{
    E::TurnResult full = turnResult(false);
    full.text = QStringLiteral("Done.");
    // 0.125 is a power of two, so the value read from the JSON text compares equal without a
    // tolerance.
    full.costUSD = 0.125;
    // The line carries 1234.5, so 1235 shows that a fraction is rounded to whole milliseconds;
    // cutting it off would give 1234.
    full.durationMS = 1235;
    full.sessionID = QStringLiteral("s-1");

    // Its line has neither subtype nor is_error, which makes it an error, and gives duration and
    // cost as strings, which must leave both fields unset.
    E::TurnResult stringDuration = turnResult(true);

    E::Usage usage;
    usage.fiveHour = 0.42;
    usage.sevenDay = 0.1;
    // resetsAt counts seconds since the epoch; read as milliseconds, the same number would land in
    // January 1970. The seven day window has no resetsAt in that line, so its reset time stays
    // unset.
    usage.fiveHourResets = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A bad part costs just itself: resetsAt "soon" leaves the reset time unset while 0.5 is kept,
    // and a seven_day that is an array leaves that window unset.
    E::Usage fiveHourOnly;
    fiveHourOnly.fiveHour = 0.5;

    // Several rules run through the rows. Of the server entries {vesk, connected}, {status x} and
    // 3, just the first has a name and is kept; a name listed twice gives one server. A
    // parent_tool_use_id with a string drops the line, while null counts as absent. For a result,
    // is_error decides when present, whatever subtype says; without it, "success" means no error
    // and a missing subtype means error. A retry needs numeric counts, so attempt "1" gives no
    // event, but its error_status may be null.
    const ParserCase cases[] = {
        {"banner", "Claude Code starting...", {}},
        {"array", "[1,2]", {}},
        {"string", "\"system\"", {}},
        {"no type", R"({"subtype":"init"})", {}},
        {"type not a string", R"({"type":1})", {}},
        {"unknown type", R"({"type":"control_response"})", {}},
        {"init", R"({"type":"system","subtype":"init","session_id":"abc","model":"opus","mcp_servers":[{"name":"vesk","status":"connected"},{"status":"x"},3]})",
         {{E::Initialized{"abc", "opus", {{"vesk", "connected"}}}}}},
        {"init duplicate servers, no ids", R"({"type":"system","subtype":"init","mcp_servers":[{"name":"x"},{"name":"x","status":"ok"}]})",
         {{E::Initialized{"", "", {{"x", "ok"}}}}}},
        {"init servers not an array", R"({"type":"system","subtype":"init","mcp_servers":{"name":"x"},"session_id":5})",
         {{E::Initialized{"", "", {}}}}},
        {"system without subtype", R"({"type":"system"})", {}},
        {"status", R"({"type":"system","subtype":"status","status":"compacting"})", {{E::Status{"compacting"}}}},
        {"status null", R"({"type":"system","subtype":"status","status":null})", {}},
        {"other subtype", R"({"type":"system","subtype":"hook"})", {}},
        // Retry reports as the CLI of the npm test peers (2.1.347) writes
        // them, its service a loopback port that refused, or answered 529
        // or 500.
        {"retry, service unreachable", R"({"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2485,"error_status":null,"error":"unknown","session_id":"e7d8cf85-31a7-4e64-8e90-60ad26ad5233","uuid":"88bcdaa9-92b6-4854-b24d-d48f72449de0","written_at":"2026-12-16T18:03:25.820Z"})",
         {{E::Retrying{3, 10, std::nullopt}}}},
        {"retry, service overloaded", R"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":10,"retry_delay_ms":606,"error_status":529,"error":"overloaded","session_id":"6c50e29f-ba89-44c1-8b41-16a4eac28be9","uuid":"d655c9cd-f85c-4770-a9d0-2baac2b94241","written_at":"2026-12-16T18:02:34.517Z"})",
         {{E::Retrying{1, 10, 529}}}},
        {"retry, service failed", R"({"type":"system","subtype":"api_retry","attempt":2,"max_retries":10,"retry_delay_ms":1221,"error_status":500,"error":"server_error","session_id":"f35c19e3-11e9-4973-b675-81530ea3214d","uuid":"d3572692-9d00-43d4-bdc5-8f8bab5c5955","written_at":"2026-12-16T18:03:31.737Z"})",
         {{E::Retrying{2, 10, 500}}}},
        {"retry without its counts", R"({"type":"system","subtype":"api_retry","attempt":"1","max_retries":10})", {}},
        {"message start", R"({"type":"stream_event","event":{"type":"message_start"}})", {{E::MessageStarted{}}}},
        {"stream without event", R"({"type":"stream_event"})", {}},
        {"sub-agent stream line", R"({"type":"stream_event","parent_tool_use_id":"toolu_1","event":{"type":"message_start"}})", {}},
        {"null parent", R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"message_start"}})", {{E::MessageStarted{}}}},
        {"tool use start", R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"t1","name":"mcp__vesk__run_r_code"}}})",
         {{E::ToolUseStarted{"t1", "mcp__vesk__run_r_code"}}}},
        {"text block start", R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"text","text":""}}})", {}},
        {"text delta", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel/lo"}}})",
         {{E::TextDelta{"Hel/lo"}}}},
        {"thinking delta", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"hm"}}})",
         {{E::ThinkingDelta{"hm"}}}},
        {"delta without text", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta"}}})", {}},
        {"input json delta", R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}}})", {}},
        {"assistant without message", R"({"type":"assistant"})", {{E::Assistant{}}}},
        {"assistant mixed blocks", R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hi"},{"type":"image"},{"type":"tool_use","id":"t2","name":"WebSearch"},{"type":"thinking"},{"type":"thinking","thinking":"t"},7]}})",
         {{E::Assistant{{B{B::Text{"Hi"}}, B{B::ToolUse{"t2", "WebSearch", JSONValue::Object()}}, B{B::Thinking{"t"}}}}}}},
        {"assistant tool input kept", R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t3","name":"n","input":[1,null]}]}})",
         {{E::Assistant{{B{B::ToolUse{"t3", "n", JSONValue::array({1, nullptr})}}}}}}},
        {"sub-agent assistant", R"({"type":"assistant","parent_tool_use_id":"x","message":{"content":[]}})", {}},
        {"tool results", R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"},{"type":"text","text":"no"},{"type":"tool_result","tool_use_id":"t2","is_error":true,"content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]},{"type":"tool_result"}]}})",
         {{E::ToolResult{"t1", false, "ok"}}, {E::ToolResult{"t2", true, "a\nb"}}, {E::ToolResult{"", false, ""}}}},
        {"user without content", R"({"type":"user","message":{"content":"hello"}})", {}},
        {"sub-agent user", R"({"type":"user","parent_tool_use_id":"x","message":{"content":[{"type":"tool_result","tool_use_id":"t1"}]}})", {}},
        {"bare result", R"({"type":"result"})", {{turnResult(true)}}},
        {"result success", R"({"type":"result","subtype":"success"})", {{turnResult(false)}}},
        {"is_error decides", R"({"type":"result","subtype":"error","is_error":false})", {{turnResult(false)}}},
        {"no network", R"({"type":"result","subtype":"success","is_error":true})", {{turnResult(true)}}},
        {"full result", R"({"type":"result","subtype":"success","is_error":false,"result":"Done.","total_cost_usd":0.125,"duration_ms":1234.5,"session_id":"s-1","num_turns":2})",
         {{full}}},
        {"numeric strings are not numbers", R"({"type":"result","duration_ms":"1234","total_cost_usd":"1"})", {{stringDuration}}},
        {"bare rate limit", R"({"type":"rate_limit_event"})", {{E::Usage{}}}},
        {"rate limit", R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"five_hour":{"utilization":0.42,"resetsAt":1700000000},"seven_day":{"utilization":0.1}}}})",
         {{usage}}},
        {"rate limit partial", R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"five_hour":{"utilization":0.5,"resetsAt":"soon"},"seven_day":[]}}})",
         {{fiveHourOnly}}},
    };
    for (const ParserCase &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT and not ASSERT, so one bad row does not hide those after it. Comparing whole
        // lists also catches a stray second event after a correct one.
        EXPECT_EQ(AgentStreamParser::parse(QString::fromUtf8(c.line)), c.expected);
    }
}
