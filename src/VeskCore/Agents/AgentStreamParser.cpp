/*
 * Turns one line of JSON into zero or more events. parse reads the line's type and hands the
 * object to the helper for that type, which appends to the list parse returns; an unlisted type
 * adds nothing. The small lookup helpers treat an absent key and a value of the wrong type alike,
 * as missing, and the helper for the line then chooses between a default and dropping the event.
 * Pointers from the lookups refer into the parsed value, which parse holds until it returns, so
 * events must not keep them.
 */
#include "Agents/AgentStreamParser.h"

#include "Data/RNumber.h"

#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace vesk {

namespace {

// Typed reading: a value of another JSON type counts as missing.
std::optional<QString> stringAt(const JSONValue &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    return value ? value->string() : std::nullopt;
}

// A JSON number without a fraction; anything else counts as missing.
std::optional<qint64> wholeNumberAt(const JSONValue &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    if (!value || value->kind() != JSONValue::Kind::Number)
        return std::nullopt;
    return value->toInt();
}

// Used where a missing field does not cost the event. Whoever reads the event cannot tell a
// missing id or name from an empty one.
QString stringOrEmpty(const JSONValue &object, QStringView key)
{
    return stringAt(object, key).value_or(QString());
}

// Takes a pointer so that a result of objectAt can be passed straight in: a missing object gives a
// missing number.
std::optional<double> numberAt(const JSONValue *object, QStringView key)
{
    if (!object)
        return std::nullopt;
    const JSONValue *value = object->find(key);
    return value ? value->number() : std::nullopt;
}

std::optional<bool> booleanAt(const JSONValue &object, QStringView key)
{
    const JSONValue *value = object.find(key);
    return value ? value->boolean() : std::nullopt;
}

// Takes null and may return null, so lookups can be nested, as parseRateLimit does: a gap at
// either level comes out as null at the end.
const JSONValue *objectAt(const JSONValue *object, QStringView key)
{
    if (!object)
        return nullptr;
    const JSONValue *value = object->find(key);
    return value && value->object() ? value : nullptr;
}

// Lines about a sub-agent's own work carry the id of the tool use that
// started it; only the main conversation's lines are shown.
bool isSubAgentLine(const JSONValue &line)
{
    return stringAt(line, u"parent_tool_use_id").has_value();
}

// Null when the message is missing or its content is not an array, for example a plain string. The
// callers differ on null: parseAssistant still adds an event, parseUser adds none.
const JSONValue::Array *messageContent(const JSONValue &line)
{
    const JSONValue *message = objectAt(&line, u"message");
    if (!message)
        return nullptr;
    const JSONValue *content = message->find(u"content");
    return content ? content->array() : nullptr;
}

// An empty result makes parseAssistant leave the element out. That happens for an unknown type and
// for a text or thinking block without its text, while a tool use is kept even if its id, name or
// input is missing.
std::optional<AgentStreamBlock> block(const JSONValue &element)
{
    const std::optional<QString> type = stringAt(element, u"type");
    if (!type)
        return std::nullopt;
    if (*type == u"text") {
        if (auto text = stringAt(element, u"text"))
            return AgentStreamBlock{AgentStreamBlock::Text{*text}};
        return std::nullopt;
    }
    if (*type == u"thinking") {
        if (auto text = stringAt(element, u"thinking"))
            return AgentStreamBlock{AgentStreamBlock::Thinking{*text}};
        return std::nullopt;
    }
    if (*type == u"tool_use") {
        // An absent input becomes an empty object; a present one is copied as it stands, whatever
        // its JSON type.
        const JSONValue *input = element.find(u"input");
        return AgentStreamBlock{AgentStreamBlock::ToolUse{
            stringOrEmpty(element, u"id"), stringOrEmpty(element, u"name"),
            input ? *input : JSONValue(JSONValue::Object())}};
    }
    return std::nullopt;
}

// The content may be one string or an array of parts. Of an array only the text parts count,
// joined by line breaks: a text "a", an image and a text "b" give "a" and "b" on two lines. Other
// content gives an empty string.
QString toolResultText(const JSONValue &element)
{
    const JSONValue *content = element.find(u"content");
    if (!content)
        return QString();
    if (auto text = content->string())
        return *text;
    if (const JSONValue::Array *parts = content->array()) {
        QStringList texts;
        for (const JSONValue &part : *parts) {
            if (!part.object() || stringAt(part, u"type") != u"text")
                continue;
            if (auto text = stringAt(part, u"text"))
                texts << *text;
        }
        return texts.join(u'\n');
    }
    return QString();
}

void parseSystem(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    const std::optional<QString> subtype = stringAt(line, u"subtype");
    if (!subtype)
        return;
    if (*subtype == u"init") {
        AgentStreamEvent::Initialized init;
        init.sessionID = stringOrEmpty(line, u"session_id");
        init.model = stringOrEmpty(line, u"model");
        if (const JSONValue *servers = line.find(u"mcp_servers"); servers && servers->array()) {
            for (const JSONValue &server : *servers->array()) {
                if (!server.object())
                    continue;
                // A server without a name is skipped, one without a status is kept with an empty
                // status, and a repeated name overwrites the earlier entry.
                if (auto name = stringAt(server, u"name"))
                    init.mcpServers.insert(*name, stringOrEmpty(server, u"status"));
            }
        }
        events.append({std::move(init)});
    } else if (*subtype == u"status") {
        if (auto status = stringAt(line, u"status"))
            events.append({AgentStreamEvent::Status{*status}});
    } else if (*subtype == u"api_retry") {
        // Both counts are required, or the event is dropped. The HTTP status is optional and is
        // passed on as missing.
        const std::optional<qint64> attempt = wholeNumberAt(line, u"attempt");
        const std::optional<qint64> limit = wholeNumberAt(line, u"max_retries");
        if (!attempt || !limit)
            return;
        events.append({AgentStreamEvent::Retrying{*attempt, *limit, wholeNumberAt(line, u"error_status")}});
    }
}

// The type that decides here is the one inside the nested event object, not the line's own. A
// content_block_start gives an event only for a tool use; starts of other blocks are passed over.
void parseStreamEvent(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    const JSONValue *event = line.find(u"event");
    if (!event || isSubAgentLine(line) || !event->object())
        return;
    const std::optional<QString> type = stringAt(*event, u"type");
    if (!type)
        return;
    if (*type == u"message_start") {
        events.append({AgentStreamEvent::MessageStarted{}});
    } else if (*type == u"content_block_start") {
        const JSONValue *contentBlock = objectAt(event, u"content_block");
        if (contentBlock && stringAt(*contentBlock, u"type") == u"tool_use")
            events.append({AgentStreamEvent::ToolUseStarted{stringOrEmpty(*contentBlock, u"id"),
                                                            stringOrEmpty(*contentBlock, u"name")}});
    } else if (*type == u"content_block_delta") {
        const JSONValue *delta = objectAt(event, u"delta");
        if (!delta)
            return;
        // A missing delta type compares unequal to both literals, so such a delta adds no event.
        const std::optional<QString> deltaType = stringAt(*delta, u"type");
        if (deltaType == u"text_delta") {
            if (auto text = stringAt(*delta, u"text"))
                events.append({AgentStreamEvent::TextDelta{*text}});
        } else if (deltaType == u"thinking_delta") {
            if (auto text = stringAt(*delta, u"thinking"))
                events.append({AgentStreamEvent::ThinkingDelta{*text}});
        }
    }
}

// Adds an Assistant event even when no block could be read, so its block list may be empty.
void parseAssistant(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    if (isSubAgentLine(line))
        return;
    AgentStreamEvent::Assistant assistant;
    if (const JSONValue::Array *content = messageContent(line)) {
        for (const JSONValue &element : *content) {
            if (auto b = block(element))
                assistant.blocks.append(std::move(*b));
        }
    }
    events.append({std::move(assistant)});
}

// One line can give several events, one for each tool_result element, in their order in the array.
// A missing is_error counts as no error here, unlike in parseResult.
void parseUser(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    if (isSubAgentLine(line))
        return;
    const JSONValue::Array *content = messageContent(line);
    if (!content)
        return;
    for (const JSONValue &element : *content) {
        if (!element.object() || stringAt(element, u"type") != u"tool_result")
            continue;
        events.append({AgentStreamEvent::ToolResult{stringOrEmpty(element, u"tool_use_id"),
                                                    booleanAt(element, u"is_error").value_or(false),
                                                    toolResultText(element)}});
    }
}

void parseResult(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    AgentStreamEvent::TurnResult result;
    // An explicit is_error wins over the subtype: true together with "success" is still an error.
    // Without it only the subtype "success" counts as no error, and a line with neither field is
    // taken as failed.
    if (auto isError = booleanAt(line, u"is_error"))
        result.isError = *isError;
    else if (auto subtype = stringAt(line, u"subtype"))
        result.isError = *subtype != u"success";
    else
        result.isError = true;
    result.text = stringAt(line, u"result");
    result.costUSD = numberAt(&line, u"total_cost_usd");
    result.durationMS = intFromRNumber(numberAt(&line, u"duration_ms"));
    result.sessionID = stringAt(line, u"session_id");
    events.append({std::move(result)});
}

void parseRateLimit(const JSONValue &line, QList<AgentStreamEvent> &events)
{
    AgentStreamEvent::Usage usage;
    const JSONValue *windows = objectAt(objectAt(&line, u"rate_limit_info"), u"unifiedWindows");
    if (windows) {
        const JSONValue *fiveHour = objectAt(windows, u"five_hour");
        usage.fiveHour = numberAt(fiveHour, u"utilization");
        usage.sevenDay = numberAt(objectAt(windows, u"seven_day"), u"utilization");
        // The value is in seconds and is turned into milliseconds: 1700000000 becomes
        // 1700000000000. NaN and infinity are refused, and the bound keeps the product below 1e17,
        // well within qint64, so llround cannot overflow.
        if (auto resets = numberAt(fiveHour, u"resetsAt"); resets && std::isfinite(*resets)
            && std::fabs(*resets) < 1e14) {
            usage.fiveHourResets = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*resets * 1000.0)),
                                                                  Qt::UTC);
        }
    }
    // Added even when the windows are missing; all three fields are then empty.
    events.append({std::move(usage)});
}

} // namespace

QList<AgentStreamEvent> AgentStreamParser::parse(const QString &line)
{
    QList<AgentStreamEvent> events;
    const Result<JSONValue> parsed = JSONValue::parse(line.toUtf8());
    if (!parsed || !parsed->object())
        return events;
    const JSONValue &value = *parsed;
    const std::optional<QString> type = stringAt(value, u"type");
    if (!type)
        return events;
    if (*type == u"system")
        parseSystem(value, events);
    else if (*type == u"stream_event")
        parseStreamEvent(value, events);
    else if (*type == u"assistant")
        parseAssistant(value, events);
    else if (*type == u"user")
        parseUser(value, events);
    else if (*type == u"result")
        parseResult(value, events);
    else if (*type == u"rate_limit_event")
        parseRateLimit(value, events);
    return events;
}

} // namespace vesk
