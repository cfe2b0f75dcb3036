// Feeds arbitrary bytes to the agent stream parser as the Claude Code
// CLI's standard output, and its standard error to the tail kept of it.
// Checks:
// - every line gives its events or, when it is not a JSON object with a
//   string "type", none: a line of a kind the parser knows always gives
//   its one event ("result", "rate_limit_event", a main-conversation
//   "assistant"), and the same JSON written again gives the same events;
// - the stream cut anywhere gives the same lines, so the same events, as
//   the stream read whole; the same holds for the standard error's tail.
#include "Agents/AgentStreamLines.h"
#include "Agents/AgentStreamParser.h"
#include "Agents/LineTail.h"
#include "UTF8Stream.h"

#include "FuzzCuts.h"

using namespace vesk;

namespace {

QList<AgentStreamEvent> events(const QStringList &lines)
{
    QList<AgentStreamEvent> out;
    for (const QString &line : lines)
        out += AgentStreamParser::parse(line);
    return out;
}

template <typename T>
bool single(const QList<AgentStreamEvent> &events)
{
    return events.size() == 1 && events.first().get<T>();
}

void checkLine(const QString &line)
{
    const QList<AgentStreamEvent> parsed = AgentStreamParser::parse(line);
    const Result<JSONValue> json = JSONValue::parse(line);
    const std::optional<QString> type = json && json->object() ? (*json)[u"type"].string() : std::nullopt;
    if (!type) {
        FUZZ_CHECK(parsed.isEmpty(), "a line that is no typed JSON object gives events");
        return;
    }
    using E = AgentStreamEvent;
    if (*type == u"result")
        FUZZ_CHECK(single<E::TurnResult>(parsed), "a result line gives no single turn result");
    else if (*type == u"rate_limit_event")
        FUZZ_CHECK(single<E::Usage>(parsed), "a rate limit line gives no single usage");
    else if (*type == u"assistant" && !(*json)[u"parent_tool_use_id"].string())
        FUZZ_CHECK(single<E::Assistant>(parsed), "an assistant line gives no single message");
    FUZZ_CHECK(AgentStreamParser::parse(json->serializedText()) == parsed,
               "the same JSON written again gives other events");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzCuts cuts(data[0]);
    ++data;
    --size;
    const QByteArrayView stream(reinterpret_cast<const char *>(data), qsizetype(size));

    AgentStreamLines whole;
    QStringList wholeLines = whole.append(stream);
    wholeLines += whole.finish();
    for (const QString &line : std::as_const(wholeLines)) {
        FUZZ_CHECK(!line.isEmpty() && !line.contains(u'\n'), "a line is empty or holds a break");
        checkLine(line);
    }

    AgentStreamLines pieces;
    QStringList cutLines;
    LineTail wholeTail(3);
    wholeTail.append(QString::fromUtf8(stream));
    LineTail cutTail(3);
    UTF8Stream decoder;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype take = std::min<qsizetype>(qsizetype(cuts.next()), stream.size() - at);
        const QByteArrayView piece = stream.sliced(at, take);
        at += take;
        cutLines += pieces.append(piece);
        // Standard error is decoded as it arrives, a character cut between
        // two reads kept for the next.
        cutTail.append(decoder.decode(piece));
    }
    cutLines += pieces.finish();
    cutTail.append(decoder.finish());
    FUZZ_CHECK(cutLines == wholeLines, "the stream cut in pieces gives other lines");
    FUZZ_CHECK(events(cutLines) == events(wholeLines), "the stream cut in pieces gives other events");
    if (cutTail.text() != wholeTail.text()) {
        std::fprintf(stderr, "whole: \"%s\"\ncut: \"%s\"\n", qPrintable(wholeTail.text()), qPrintable(cutTail.text()));
        fuzzFailure("standard error cut in pieces leaves another tail");
    }
    FUZZ_CHECK(cutTail.lines().size() <= cutTail.limit(), "the tail keeps more lines than its limit");
    return 0;
}
