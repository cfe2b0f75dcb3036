/*
 * Checks the small value types that carry what R reports: call frames, packages, session info,
 * errors, execution results and the origin of code. The decoding tests send JSON through json()
 * and compare with aggregates written out by hand, so the order of the members in those braces
 * matters. Strictness differs by type: a frame or a package with a bad member is refused, while
 * session info and error info put a default in its place and still give a value. The remaining
 * tests cover equality, hashing and the word a log line shows for an origin.
 */
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/RErrorInfo.h"
#include "R/RFrame.h"
#include "R/RInfo.h"
#include "R/RPackage.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <limits>

using namespace vesk;

namespace {

// Malformed text is reported here together with the text itself, which keeps a typing error in a
// test apart from a refusal by the decoder under test.
JSONValue json(const char *text)
{
    auto parsed = JSONValue::parse(QByteArray(text));
    EXPECT_HAS_VALUE(parsed) << text;
    return parsed.value_or(JSONValue());
}

} // namespace

TEST(RFrame, DecodesAndNamesItself)
{
    // The j delimiter is needed because the JSON holds a closing parenthesis followed by a quote,
    // as in "f(x)", which would end a plain raw string.
    auto full = RFrame::fromJson(json(R"j({"call":"f(x)","file":"/a.R","line":12})j"));
    ASSERT_HAS_VALUE(full);
    EXPECT_EQ(*full, (RFrame{"f(x)", QStringLiteral("/a.R"), 12}));
    EXPECT_EQ(full->id(), "f(x)|/a.R|12");

    auto bare = RFrame::fromJson(json(R"j({"call":"g()"})j"));
    ASSERT_HAS_VALUE(bare);
    // The id joins call, file and line with bars. A missing file leaves its place empty and a
    // missing line counts as 0.
    EXPECT_EQ(bare->id(), "g()||0");
    // null is taken as absent for the optional members, so this frame equals the bare one.
    EXPECT_EQ(*RFrame::fromJson(json(R"j({"call":"g()","file":null,"line":null})j")), *bare);
}

TEST(RFrame, RejectsBadMembers)
{
    struct Case { const char *name; const char *json; };
    // An optional member may be absent or null, but one of the wrong kind refuses the frame. The
    // row at the 64-bit edge is refused because a double cannot hold 9223372036854775807: the
    // nearest one is 9223372036854775808, one more than a qint64 can take.
    const Case cases[] = {
        {"no call", R"j({"file":"a.R"})j"},
        {"call not text", R"j({"call":1})j"},
        {"file not text", R"j({"call":"f()","file":3})j"},
        {"line as text", R"j({"call":"f()","line":"3"})j"},
        {"line with a fraction", R"j({"call":"f()","line":2.5})j"},
        {"line beyond 64 bits", R"j({"call":"f()","line":1e19})j"},
        {"line far beyond", R"j({"call":"f()","line":-1e300})j"},
        {"line at the 64-bit edge", R"j({"call":"f()","line":9223372036854775807})j"},
        {"not an object", R"j("f()")j"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RFrame::fromJson(json(c.json)).has_value());
    }
    // Built values never come from parsed text, but may still hold these.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(RFrame::fromJson(JSONValue::object({{"call", "f()"}, {"line", bad}})).has_value());
    }
    // 3.0 is a whole number despite its spelling and is accepted, while 2.5 above is not. The next
    // line shows that a negative line passes as long as it fits in 64 bits.
    EXPECT_EQ(RFrame::fromJson(json(R"j({"call":"f()","line":3.0})j"))->line, 3);
    EXPECT_EQ(RFrame::fromJson(json(R"j({"call":"f()","line":-9.1e18})j"))->line, qint64(-9.1e18));
}

TEST(RFrame, ListFailsAsAWhole)
{
    auto frames = RFrame::listFromJson(json(R"j([{"call":"a()"},{"call":"b()","line":2}])j"));
    ASSERT_HAS_VALUE(frames);
    EXPECT_EQ(frames->size(), 2);
    // A frame without a call refuses the list instead of being left out, so a list that does come
    // back is complete.
    EXPECT_FALSE(RFrame::listFromJson(json(R"j([{"call":"a()"},{"line":2}])j")).has_value());
    EXPECT_FALSE(RFrame::listFromJson(json(R"j({"call":"a()"})j")).has_value());
    // An empty array is a good list with no frames, not a failure.
    EXPECT_TRUE(RFrame::listFromJson(json("[]"))->isEmpty());
}

TEST(RPackage, DecodesByKey)
{
    auto package = RPackage::fromJson(json(
        R"j({"name":"stats","version":"4.2.2","library":"/usr/lib/R/library","title":null,
            "priority":"base","attached":true,"loaded":true})j"));
    ASSERT_HAS_VALUE(package);
    // The null title arrives as nullopt, while the library and the priority, which are given, are
    // set.
    EXPECT_EQ(*package, (RPackage{"stats", "4.2.2", QStringLiteral("/usr/lib/R/library"), std::nullopt,
                                  QStringLiteral("base"), true, true}));
    EXPECT_EQ(package->id(), "stats");

    struct Case { const char *name; const char *json; };
    // The version and both flags must be present and of the right kind; the number 0 does not pass
    // for false. The title may be null, as above, but a number in its place refuses the package.
    const Case failures[] = {
        {"no version", R"j({"name":"a","attached":false,"loaded":false})j"},
        {"no attached", R"j({"name":"a","version":"1","loaded":false})j"},
        {"loaded as a number", R"j({"name":"a","version":"1","attached":false,"loaded":0})j"},
        {"title as a number", R"j({"name":"a","version":"1","title":1,"attached":false,"loaded":false})j"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RPackage::fromJson(json(c.json)).has_value());
    }
    RPackage other = *package;
    // Sets a title without any text. Having such a title still differs from having none, both in
    // equality and in the hash.
    other.title = QString();
    EXPECT_NE(other, *package);
    EXPECT_NE(qHash(other), qHash(*package));
}

TEST(RInfo, FilledFromReadyEvent)
{
    struct Case { const char *name; JSONValue event; RInfo expected; };
    const double inf = std::numeric_limits<double>::infinity();
    // A version that is missing or not text becomes "R", and a pid that cannot be used becomes 0.
    // A fraction is rounded here, 41.5 to 42, where a frame's line would be refused for it. The
    // limit is a signed 32-bit integer: 2147483647 is kept and 2147483648 gives 0.
    const Case cases[] = {
        {"both", json(R"j({"type":"ready","version":"R version 4.2.2","pid":4242})j"), {"R version 4.2.2", 4242, ""}},
        {"neither", json(R"j({"type":"ready"})j"), {"R", 0, ""}},
        {"wrong kinds", json(R"j({"type":"ready","version":4,"pid":"12"})j"), {"R", 0, ""}},
        {"pid rounded", json(R"j({"type":"ready","version":"v","pid":41.5})j"), {"v", 42, ""}},
        {"largest 32-bit pid", json(R"j({"pid":2147483647})j"), {"R", 2147483647, ""}},
        {"pid beyond 32 bits", json(R"j({"pid":2147483648})j"), {"R", 0, ""}},
        {"negative beyond 32 bits", json(R"j({"pid":-2147483649})j"), {"R", 0, ""}},
        {"pid beyond 64 bits", json(R"j({"pid":1e19})j"), {"R", 0, ""}},
        {"pid huge", json(R"j({"pid":-1e308})j"), {"R", 0, ""}},
        {"pid infinite", JSONValue::object({{"pid", inf}}), {"R", 0, ""}},
        {"pid NaN", JSONValue::object({{"pid", std::numeric_limits<double>::quiet_NaN()}}), {"R", 0, ""}},
        {"not an object", json("[1]"), {"R", 0, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RInfo::fromReadyEvent(c.event), c.expected);
    }
}

TEST(RErrorInfo, FilledFromErrorEvent)
{
    auto full = RErrorInfo::fromErrorEvent(json(
        R"j({"type":"error","text":"object 'y' not found","call":"f(y)","parse":false,
            "traceback":[{"call":"f(y)","file":"a.R","line":3}]})j"));
    EXPECT_EQ(full.message, "object 'y' not found");
    EXPECT_EQ(full.call, QStringLiteral("f(y)"));
    EXPECT_EQ(full.traceback, QList<RFrame>({RFrame{"f(y)", QStringLiteral("a.R"), 3}}));
    EXPECT_FALSE(full.isParseError);
    EXPECT_EQ(full.styledMessage, std::nullopt);

    // cli's errors come coloured: plain for the window, styled for the card.
    auto coloured = RErrorInfo::fromErrorEvent(
        json(R"j({"type":"error","text":"\u001b[1m\u001b[22mColumn `foo` missing\n\u001b[31mx\u001b[39m oops"})j"));
    // The plain message has the escape sequences taken out, and styledMessage keeps them. An error
    // whose text has none, such as the first one, leaves styledMessage unset.
    EXPECT_EQ(coloured.message, QStringLiteral("Column `foo` missing\nx oops"));
    EXPECT_EQ(coloured.styledMessage, QStringLiteral("\x1b[1m\x1b[22mColumn `foo` missing\n\x1b[31mx\x1b[39m oops"));

    auto bare = RErrorInfo::fromErrorEvent(json(R"j({"type":"error"})j"));
    EXPECT_EQ(bare, (RErrorInfo{"Error", std::nullopt, {}, false}));

    auto parse = RErrorInfo::fromErrorEvent(json(
        R"j({"type":"error","text":"unexpected ')'","parse":true,"traceback":[{"line":1}]})j"));
    EXPECT_TRUE(parse.isParseError);
    // The only frame lacks its call, which costs the error its traceback but not its message or
    // its parse flag.
    EXPECT_TRUE(parse.traceback.isEmpty());

    auto wrong = RErrorInfo::fromErrorEvent(json(R"j({"text":null,"call":3,"parse":"yes","traceback":"x"})j"));
    // Members of the wrong kind count as absent, so this error equals the bare one; "parse" has to
    // be a real boolean, and the text yes leaves the flag false.
    EXPECT_EQ(wrong, (RErrorInfo{"Error", std::nullopt, {}, false}));
    EXPECT_EQ(qHash(bare), qHash(wrong));
}

TEST(ExecResult, CancelledIsInterruptedAndEmpty)
{
    // ok alone does not tell a cancelled run from a failed one: both are false there. The
    // difference is that interrupted is set and error stays unset.
    const ExecResult cancelled = ExecResult::cancelled();
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.interrupted);
    EXPECT_TRUE(cancelled.output.isEmpty());
    EXPECT_EQ(cancelled.error, std::nullopt);
    EXPECT_TRUE(cancelled.warnings.isEmpty());
    EXPECT_TRUE(cancelled.plots.isEmpty());
}

TEST(ExecOrigin, ComparedByKindAndLabel)
{
    // Both parts count: the same label under another kind is another origin, and so is the same
    // kind with another label.
    EXPECT_EQ(ExecOrigin::editor("a.R"), ExecOrigin::editor("a.R"));
    EXPECT_NE(ExecOrigin::editor("a.R"), ExecOrigin::agent("a.R"));
    EXPECT_NE(ExecOrigin::editor("a.R"), ExecOrigin::editor("b.R"));
    EXPECT_EQ(ExecOrigin::console(), ExecOrigin::console());
    EXPECT_NE(ExecOrigin::console(), ExecOrigin::system());
    EXPECT_EQ(qHash(ExecOrigin::agent("x")), qHash(ExecOrigin::agent("x")));
}

// A log line names who ran code, as a word.
TEST(ExecOrigin, LogsItsKindByName)
{
    const QList<std::pair<ExecOrigin, const char *>> cases{{ExecOrigin::editor("a.R"), "editor"},
                                                           {ExecOrigin::agent("x"), "agent"},
                                                           {ExecOrigin::console(), "console"},
                                                           {ExecOrigin::system(), "system"}};
    for (const auto &[origin, word] : cases) {
        QString line;
        // QDebug puts a space after each item, hence the trimmed comparison. The temporary is
        // destroyed at the end of the statement, so its text is in the string before the next line
        // reads it.
        QDebug(&line) << "from" << origin.kind() << "done";
        EXPECT_EQ(line.trimmed(), QStringLiteral("from %1 done").arg(QLatin1String(word)));
    }
}
