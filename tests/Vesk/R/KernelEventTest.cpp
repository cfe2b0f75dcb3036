// The kernel's event frames against the session's table of them.
#include "R/KernelEvent.h"

#include "R/RSession.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <set>
#include <string>
#include <utility>
#include <variant>

using namespace vesk;

namespace {

// A text that does not parse is recorded as a non-fatal failure and gives a default value, so the
// caller goes on instead of dereferencing an empty result.
JSONValue frame(const char *json)
{
    Result<JSONValue> parsed = JSONValue::parse(QByteArray(json));
    EXPECT_HAS_VALUE(parsed) << json;
    return parsed ? *parsed : JSONValue();
}

// The frame type of the case an event decoded to, or "nothing".
std::string caseOf(const std::optional<KernelEvent> &event)
{
    if (!event)
        return "nothing";
    // The visitor is generic, so a case added to the variant needs no change here as long as it
    // has a static `wireName`. The decay strips the const reference, without which the type could
    // not be used to name the member.
    return std::string(
        std::visit([](const auto &decoded) { return std::decay_t<decltype(decoded)>::wireName; }, event->value()));
}

// The frame types of every case of the table.
template <std::size_t... Cases>
std::set<std::string> tableTypes(std::index_sequence<Cases...>)
{
    // The pack expands to one `wireName` for each index of the variant. Being a set, the result
    // drops order and would merge two cases that shared a name.
    return {std::string(std::variant_alternative_t<Cases, KernelEvent::Value>::wireName)...};
}

} // namespace

// Each type of frame the kernel writes has its case, a frame as the kernel
// writes it decodes to that case, and each case is a frame the kernel
// writes somewhere: a case it no longer sends is dead.
TEST(KernelEvent, TheKernelsFramesAndTheTablesCasesAreTheSame)
{
    // The kernel's own script is read as text and searched, and no R runs. The test therefore
    // follows whatever the script says now.
    QFile kernel(RSession::kernelURL());
    ASSERT_TRUE(kernel.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(kernel.readAll());
    std::set<std::string> written;
    // The pattern sees a frame type only as a literal first argument directly after the
    // parenthesis: emit("input_done" yields input_done. A type passed through a variable, or one
    // with digits or capitals, would not be collected.
    const QRegularExpression emitted(QStringLiteral(R"(\b(?:emit|eventFrame|emitBeforeConsole)\("([a-z_]+)\")"));
    for (const QRegularExpressionMatch &match : emitted.globalMatch(script))
        written.insert(match.captured(1).toStdString());
    // With nothing collected the comparisons below would fail with long set differences, so the
    // test stops here, at the cause.
    ASSERT_FALSE(written.empty());

    // One frame for each type the kernel writes, with the fields its case needs. A new type needs
    // a line here as well as a case in the table, or the set comparisons below fail. The warning
    // uses the delimiter `json` because its text holds f()" and those last two characters would
    // end a plain raw string.
    const char *const frames[] = {
        R"({"type":"loading"})",
        R"({"type":"ready","version":"R version 4.2.2","pid":41})",
        R"({"type":"response","id":"r7","result":[1,2]})",
        R"({"type":"message","text":"note\n"})",
        R"json({"type":"warning","text":"careful","call":"f()"})json",
        R"({"type":"error","text":"failed","traceback":[]})",
        R"({"type":"interrupted"})",
        R"({"type":"plot","page":2,"new":true})",
        R"({"type":"state","state":{"wd":"/w","env":[],"attached":[],"loaded":[],"revision":1}})",
        R"({"type":"started"})",
        R"({"type":"done","ok":true})",
        R"({"type":"view","expr":"mtcars","title":"mtcars"})",
        R"({"type":"open_file","path":"/w/analysis.R"})",
        R"({"type":"quit"})",
        R"({"type":"input","kind":"line"})",
        R"({"type":"input_done"})",
        R"({"type":"crashed"})",
        R"({"type":"browse","url":"https://www.r-project.org"})",
        R"({"type":"viewer","url":"/tmp/vesk/index.html"})",
        R"({"type":"debug","calls":[],"vars":[]})",
        R"({"type":"paused","file":"/w/a.R","line":3})",
    };
    std::set<std::string> decoded;
    for (const char *json : frames) {
        SCOPED_TRACE(json);
        const JSONValue event = frame(json);
        const std::string type = event[u"type"].string().value_or(QString()).toStdString();
        EXPECT_EQ(caseOf(KernelEvent::decode(event)), type);
        decoded.insert(type);
    }
    // Two comparisons against `written` tie three sets together: the frames listed here, the types
    // in the script and the cases of the table. A type missing from one of them fails at least one
    // comparison.
    EXPECT_EQ(decoded, written) << "the frames above are the kernel's";
    EXPECT_EQ(tableTypes(std::make_index_sequence<std::variant_size_v<KernelEvent::Value>>()), written)
        << "the table's cases are the frames the kernel writes";
}

TEST(KernelEvent, AFrameWithoutWhatItsCaseNeedsIsNoEvent)
{
    struct Case {
        const char *name;
        const char *json;
        std::string decoded;
    };
    const Case cases[] = {
        {"no type", R"({"text":"note"})", "nothing"},
        {"a type the table does not hold", R"({"type":"unknown"})", "nothing"},
        {"a type that is no text", R"({"type":1})", "nothing"},
        {"a message without its text", R"({"type":"message"})", "nothing"},
        {"a response without its request", R"({"type":"response","result":1})", "nothing"},
        {"a plot whose page is text", R"({"type":"plot","page":"4"})", "nothing"},
        {"a state without its listing", R"({"type":"state"})", "nothing"},
        {"a file to open without a path", R"({"type":"open_file","path":""})", "nothing"},
        {"a page to browse without its address", R"({"type":"browse"})", "nothing"},
        {"a warning without its text", R"({"type":"warning"})", "warning"},
        {"a stop without frames", R"({"type":"debug"})", "debug"},
        {"a place without its line", R"({"type":"paused","file":"/w/a.R"})", "nothing"},
        {"a place at line 0", R"({"type":"paused","file":"","line":0})", "nothing"},
        {"a place of code of no file", R"({"type":"paused","file":"","line":3})", "paused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caseOf(KernelEvent::decode(frame(c.json))), c.decoded);
    }
}

// The process's decoder frees a frame it decoded where it decoded it, and
// leaves one it could not as it came.
TEST(KernelEvent, TheDecoderReleasesTheFramesItDecodes)
{
    // Not const, because decodeFrame() takes the frame by reference and empties it on success.
    JSONValue state = frame(R"({"type":"state","state":{"wd":"/w","env":[{"name":"x"}],"attached":[],"loaded":[]}})");
    const std::shared_ptr<const RDecodedEvent> decoded = KernelEvent::decodeFrame(state);
    // decodeFrame() returns the base type, so the cast finds out whether it made a KernelEvent.
    // `event` and `listing` point into what `decoded` owns and are valid only while it is held.
    const auto *event = dynamic_cast<const KernelEvent *>(decoded.get());
    ASSERT_TRUE(event);
    const auto *listing = std::get_if<KernelEvent::State>(&event->value());
    ASSERT_TRUE(listing);
    ASSERT_HAS_VALUE(listing->state.listing);
    EXPECT_EQ(listing->state.listing->env.size(), 1);
    // The listing was read before this check, which shows that the decoded event does not depend
    // on the frame it came from.
    EXPECT_TRUE(state.isNull());

    JSONValue unknown = frame(R"({"type":"unknown","text":"kept"})");
    // The copy is taken before the call, so that a frame changed by a failed decode would show in
    // the comparison.
    const JSONValue before = unknown;
    EXPECT_FALSE(KernelEvent::decodeFrame(unknown));
    EXPECT_EQ(unknown, before);
}
