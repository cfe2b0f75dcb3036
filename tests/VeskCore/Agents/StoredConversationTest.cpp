/*
 * Checks the JSON form of a saved conversation: what encodes, what decodes, how long content is
 * cut, how a title is taken from text and how session costs add up. Apart from two raw inputs, the
 * decode cases start from golden(), read from disk, and change members of it through withMember(),
 * so that a refusal can be traced to that member. richConversation() is the same conversation in
 * memory, and the first test ties the two together byte for byte. The trimming and number tests
 * then use it as a valid base and replace its entries or cost.
 */
#include "Agents/StoredConversation.h"

#include "StoredConversationFixture.h"
#include "TestSupport.h"

#include <QFile>

#include "QtPrinters.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using C = StoredConversation;
using E = C::Entry;

namespace {

// A file that cannot be opened gives empty bytes instead of an error, so the first test asserts
// that there is content before it compares anything.
QByteArray golden()
{
    QFile file(test::dataPath("conversation.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The golden file with one top-level member replaced (or removed when
// `value` is absent).
QByteArray withMember(const QString &key, const std::optional<JSONValue> &value)
{
    // Neither the parse result nor object() is checked before it is dereferenced, so this helper
    // needs the data file to be present and to hold a JSON object at the top.
    JSONValue::Object object = *JSONValue::parse(golden())->object();
    // An absent value and a JSON null differ here: std::nullopt removes the key, while nullptr
    // converts to a null value that is inserted. The decode table needs both, for example "model"
    // set to null and, further down, "model" missing.
    if (value)
        object.insert(key, *value);
    else
        object.remove(key);
    return JSONValue(object).serialized();
}

C::Entry userEntry(const QString &text)
{
    return {E::User{text, {}}};
}

} // namespace

TEST(StoredConversation, EncodesTheGoldenFile)
{
    const QByteArray expected = golden();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(richConversation().encoded(), std::optional(expected));
    const std::optional<C> decoded = C::decode(expected);
    ASSERT_HAS_VALUE(decoded);
    EXPECT_EQ(*decoded, richConversation());
    EXPECT_EQ(decoded->encoded(), std::optional(expected));
}

TEST(StoredConversation, DecodeTable)
{
    // Ten entries, of which four load. The others fail for one reason each: an unknown type, a
    // status outside the known ones, an attachment without its other members, no type, a text that
    // is a number, and an entry that is no object.
    const JSONValue badEntries = JSONValue::array({
        JSONValue::object({{"type", "thinking"}, {"text", "hm"}}),
        JSONValue::object({{"type", "assistant"}, {"text", "first"}}),
        JSONValue::object({{"type", "tool"}, {"tool", JSONValue::object({{"id", "t"}, {"name", "n"}, {"input", nullptr}, {"status", "stuck"}})}}),
        JSONValue::object({{"type", "user"}, {"text", "x"}, {"attachments", JSONValue::array({JSONValue::object({{"kind", "code"}})})}}),
        JSONValue::object({{"text", "no type"}}),
        JSONValue::object({{"type", "notice"}, {"text", 5}}),
        JSONValue::object({{"type", "tool"}, {"tool", JSONValue::object({{"id", "t"}, {"name", "n"}, {"input", nullptr}, {"status", "running"}, {"result", nullptr}})}}),
        JSONValue::object({{"type", "approval"}, {"approval", JSONValue::object({{"kind", "runCode"}, {"code", "1"}, {"decision", "pending"}, {"purpose", nullptr}})}}),
        JSONValue::object({{"type", "user"}, {"text", "y"}, {"attachments", nullptr}, {"extra", 1}}),
        "not an object",
    });
    // Open states do not survive a load: the call stored as "running" comes back Failed and the
    // approval stored as "pending" comes back Skipped. Null counts as absent for "result",
    // "purpose" and "attachments", and the unknown key "extra" does not cost the entry for "y".
    const QList<C::Entry> survivors{
        {E::Assistant{"first"}},
        {E::Tool{{"t", "n", JSONValue(), C::ToolCall::Status::Failed, std::nullopt, std::nullopt}}},
        {E::ApprovalRequest{{C::Approval::Kind::RunCode, "1", std::nullopt, C::Approval::Decision::Skipped}}},
        userEntry("y"),
    };

    struct Case {
        const char *name;
        QByteArray bytes;
        bool loads;
    };
    // A member of the wrong type fails the whole load instead of falling back to a default, even
    // where the member may be missing, as with "model" or "turns". The version has to be the right
    // number, so 2, 1.5 and the string "1" all fail. Braces around the id are refused, but
    // lower-case digits are accepted. A cost may be left out altogether, yet one that is present
    // needs its "session".
    const Case cases[] = {
        {"not JSON", "{", false},
        {"an array", "[]", false},
        {"version 2", withMember("version", 2), false},
        {"version as a string", withMember("version", "1"), false},
        {"version 1.5", withMember("version", 1.5), false},
        {"no entries", withMember("entries", std::nullopt), false},
        {"entries not an array", withMember("entries", JSONValue::object({})), false},
        {"no created", withMember("created", std::nullopt), false},
        {"id not a UUID", withMember("id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), false},
        {"title of another type", withMember("title", 3), false},
        {"model of another type", withMember("model", true), false},
        {"cost without session", withMember("cost", JSONValue::object({{"earlier", 1}})), false},
        {"turns not whole", withMember("turns", 2.5), false},
        {"lower-case id", withMember("id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"), true},
        {"null model", withMember("model", nullptr), true},
        {"unknown key", withMember("colour", "blue"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::decode(c.bytes).has_value(), c.loads);
    }

    // Optional members absent: no cost, no turns, no session or model.
    QByteArray bare = withMember("cost", std::nullopt);
    // Each pass parses the result of the pass before and removes one more key, so after the loop
    // four are gone, counting "cost". The lambda reads bare by reference, which works because the
    // new bytes are complete before they are assigned to it.
    for (const char *key : {"turns", "sessionID", "model"})
        bare = JSONValue([&] {
                   JSONValue::Object o = *JSONValue::parse(bare)->object();
                   o.remove(key);
                   return o;
               }()).serialized();
    const std::optional<C> minimal = C::decode(bare);
    ASSERT_HAS_VALUE(minimal);
    EXPECT_EQ(minimal->cost, ConversationCost{});
    EXPECT_EQ(minimal->turns, 0);
    EXPECT_EQ(minimal->sessionID, std::nullopt);
    EXPECT_EQ(minimal->model, std::nullopt);
    // A missing session is left out of the output, not written as null, so the key name must not
    // occur at all.
    EXPECT_EQ(minimal->encoded()->indexOf("sessionID"), -1);

    // Broken entries cost only themselves; what loads is settled.
    const std::optional<C> lossy = C::decode(withMember("entries", badEntries));
    ASSERT_HAS_VALUE(lossy);
    EXPECT_EQ(lossy->entries, survivors);
}

TEST(StoredConversation, TrimTable)
{
    const QString marker = C::truncationMarker();
    // Fourteen UTF-16 units but sixteen UTF-8 bytes, so the marker holds something outside ASCII.
    // It is added after the cut and not counted in the cap: a text cut at 40000 ends up 40014
    // units long.
    EXPECT_EQ(marker.size(), 14);
    EXPECT_EQ(marker.toUtf8().size(), 16);

    struct Case {
        const char *name;
        QList<C::Entry> entries;
        QList<C::Entry> expected;
    };
    QList<C::Entry> five00, five01;
    // five00 receives "0" to "499" and five01 only "500"; the line after the loop then makes
    // five01 the full list of 501.
    for (int i = 0; i < 501; ++i)
        (i < 500 ? five00 : five01) << userEntry(QString::number(i));
    five01 = five00 + five01;
    // Dropping "0" leaves the newest 500 entries, "1" to "500". The notice comes on top of these,
    // so the trimmed list holds 501 again.
    QList<C::Entry> lastFive00 = five01.mid(1);
    lastFive00.prepend({E::Notice{C::earlierEntriesNotice()}});

    const QString a40000(40000, u'a');
    // A family emoji (seven code units joined) and a combining mark: one
    // character each.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The 39999 letters and the family make exactly 40000 characters, so the cut falls right
    // behind the family and drops the accented e and the z. A cut after 40000 code units would
    // instead split the first emoji's surrogate pair.
    const QString graphemes = QString(39999, u'b') + family + QStringLiteral("e\u0301") + u'z';

    // Strings inside the input are cut wherever they are nested: the 9000 letters in the inner
    // list become 8000 plus the marker, while the number, the null and "short" stay. The result
    // has a smaller cap of its own, so 4001 letters become 4000 plus the marker.
    const C::ToolCall bigInput{"t1", "run_r_code",
                               JSONValue::object({{"outer", JSONValue::object({{"list", JSONValue::array({QString(9000, u'x'), 7, nullptr})}, {"keep", "short"}})}}),
                               C::ToolCall::Status::Done, QString(4001, u'r'), 2};
    const C::ToolCall clipped{"t1", "run_r_code",
                              JSONValue::object({{"outer", JSONValue::object({{"list", JSONValue::array({QString(8000, u'x') + marker, 7, nullptr})}, {"keep", "short"}})}}),
                              C::ToolCall::Status::Done, QString(4000, u'r') + marker, 2};

    // The caps differ by field: 40000 for entry text and an approval's purpose, 20000 for its
    // code. An attachment label of 50000 passes whole.
    const Case cases[] = {
        {"500 entries stay", five00, five00},
        {"501 entries get the notice", five01, lastFive00},
        {"text at the cap", {userEntry(a40000)}, {userEntry(a40000)}},
        {"text over the cap", {userEntry(a40000 + u'a')}, {userEntry(a40000 + marker)}},
        {"graphemes at the cut", {{E::Assistant{graphemes}}}, {{E::Assistant{QString(39999, u'b') + family + marker}}}},
        {"attachment labels are never cut", {{E::User{"t", {{"code", QString(50000, u'l')}}}}}, {{E::User{"t", {{"code", QString(50000, u'l')}}}}}},
        {"tool input and result", {{E::Tool{bigInput}}}, {{E::Tool{clipped}}}},
        {"approval code and purpose",
         {{E::ApprovalRequest{{C::Approval::Kind::RunCode, QString(20001, u'c'), QString(40001, u'p'), C::Approval::Decision::Approved}}},
          {E::ApprovalRequest{{C::Approval::Kind::Install, "x", std::nullopt, C::Approval::Decision::Skipped}}}},
         {{E::ApprovalRequest{{C::Approval::Kind::RunCode, QString(20000, u'c') + marker, QString(40000, u'p') + marker, C::Approval::Decision::Approved}}},
          {E::ApprovalRequest{{C::Approval::Kind::Install, "x", std::nullopt, C::Approval::Decision::Skipped}}}}},
        {"notice and failure", {{E::Notice{a40000 + u'n'}}, {E::Failure{a40000 + u'f'}}},
         {{E::Notice{a40000 + marker}}, {E::Failure{a40000 + marker}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        C conversation = richConversation();
        conversation.entries = c.entries;
        const C once = conversation.trimmed();
        EXPECT_EQ(once.entries, c.expected);
        // Trimmed content is still over the limits, so the second pass has to arrive at the same
        // result. Cutting 40014 units at 40000 again removes just the marker and puts it back;
        // with 501 entries, the notice is the one beyond the last 500 and is replaced by itself.
        EXPECT_EQ(once.trimmed(), once) << "trimming twice changes nothing";
        EXPECT_EQ(once.title, conversation.title);
    }
}

TEST(StoredConversation, EncodingFailsOnNonFiniteNumbers)
{
    // JSON has no way to write NaN or infinity, so encoding gives up as a whole. The second half
    // hides the infinity in an array within a tool's input, which shows that nested values count
    // too.
    C conversation = richConversation();
    conversation.cost.session = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(conversation.encoded(), std::nullopt);
    conversation = richConversation();
    conversation.entries = {{E::Tool{{"t", "n", JSONValue::array({std::numeric_limits<double>::infinity()}),
                                      C::ToolCall::Status::Done, std::nullopt, std::nullopt}}}};
    EXPECT_EQ(conversation.encoded(), std::nullopt);
}

TEST(StoredConversation, TitleTable)
{
    struct Case {
        const char *name;
        QString text;
        QString title;
    };
    const QString sixty = QString(59, u'x') + u'.';
    // The limit is 60 characters, with the ellipsis on top. In the comma case the first 60 end in
    // "word, cut"; going back to the last space leaves "word," and the comma is dropped. In the
    // full stop case the 60th character is the space after "end.", so the stop is kept. The emoji
    // case has 30 + 31 = 61 characters but 92 code units, and loses just one emoji.
    const Case cases[] = {
        {"two words over lines", "  Hello\r\n\r\nworld  ", "Hello world"},
        {"other line breaks", QStringLiteral("a\u2028b\u0085c\vd"), "a b c d"},
        {"exactly 60", sixty, sixty},
        {"61 without spaces", QString(61, u'y'), QString(60, u'y') + QStringLiteral("…")},
        {"cut at the last space, comma dropped",
         QString(50, u'w') + QStringLiteral(" word, cutoffword and more"), QString(50, u'w') + QStringLiteral(" word…")},
        {"full stop stays", QString(54, u'v') + QStringLiteral(" end. more words here"), QString(54, u'v') + QStringLiteral(" end.…")},
        {"only blanks", " \n\t \r\n ", ""},
        {"emoji count as one", QString(30, u'a') + QStringLiteral("\U0001F600").repeated(31),
         QString(30, u'a') + QStringLiteral("\U0001F600").repeated(30) + QStringLiteral("…")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::titleFrom(c.text), c.title);
    }
}

TEST(ConversationCost, ReportSequence)
{
    ConversationCost cost;
    // A report is the running total of the session, not an amount to add. When 0.2 follows 0.5 the
    // count must have begun again, so 0.5 moves to the earlier part and 0.2 becomes the session's.
    cost.report(0.5);
    cost.report(0.2);
    EXPECT_EQ(cost, (ConversationCost{0.5, 0.2}));
    EXPECT_DOUBLE_EQ(cost.total(), 0.7);
    for (double ignored : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        cost.report(ignored);
    EXPECT_EQ(cost, (ConversationCost{0.5, 0.2}));
    // The session's 0.2 joins the earlier 0.5 and the session restarts at zero, so the total does
    // not change.
    cost.startNewSession();
    EXPECT_DOUBLE_EQ(cost.earlier, 0.7);
    EXPECT_EQ(cost.session, 0);
    cost.report(-0.0);
    EXPECT_EQ(cost.session, 0);
}
