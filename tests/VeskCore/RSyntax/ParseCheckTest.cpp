/*
 * Follows a parse check from the source text to what the editor shows. request picks the code and
 * line ranges to check, needsFile and arguments settle how they are handed over, and issues
 * decodes the JSON reply. diagnostics then turns each issue into a message with a text range, for
 * which columns must become UTF-16 offsets. The last test moves line markers after an edit. Most
 * steps are tested with hand-made input, so no R process is needed.
 */
#include "RSyntax/ParseCheck.h"

#include "R/RLiteral.h"
#include "RSyntax/RMarkdownScanner.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::ParseCheck;

TEST(ParseCheckRequest, ScriptsAndDocuments)
{
    // A text of nothing but white space, here including a no-break space, makes no request.
    EXPECT_FALSE(request(QStringLiteral(" \n\t\r\n\u00A0"), RSourceLanguage::r));
    EXPECT_FALSE(request(QStringLiteral("x <- 1"), RSourceLanguage::plain));
    EXPECT_EQ(request(QStringLiteral("x <- 1"), RSourceLanguage::r), (Request{QStringLiteral("x <- 1"), {RLineRange{1, 1}}}));
    // CR LF, a lone CR and LF each count as one line break, and the empty line after the last
    // break counts too, which gives four lines.
    EXPECT_EQ(request(QStringLiteral("x\r\ny\rz\n"), RSourceLanguage::r)->ranges, (QList<RLineRange>{{1, 4}}));

    const QString doc = QStringLiteral("Intro\n"                  // 1
                                       "```{r}\n"                 // 2
                                       "a <- 1\r\n"               // 3
                                       "```\n"                    // 4
                                       "```{python}\n"            // 5
                                       "print(1)\n"               // 6
                                       "```\n"                    // 7
                                       "```{r}\n"                 // 8
                                       "```\n"                    // 9
                                       "```{r eval = F}\n"        // 10
                                       "skipped\n"                // 11
                                       "```\n"                    // 12
                                       "```{r}\n"                 // 13
                                       "#| echo: true\n"          // 14
                                       "#| eval: false\n"         // 15
                                       "skipped too\n"            // 16
                                       "```\n"                    // 17
                                       "```{r}\n"                 // 18
                                       "b <- 2\n"                 // 19
                                       "#| eval: false\n"         // 20
                                       "```\n"                    // 21
                                       "```{r}\n"                 // 22
                                       "c <- 3");                 // 23, unclosed
    const std::optional<Request> r = request(doc, RSourceLanguage::rMarkdown);
    ASSERT_HAS_VALUE(r);
    EXPECT_EQ(r->ranges, (QList<RLineRange>{{3, 3}, {19, 20}, {23, 23}}));
    const QStringList lines = r->code.split(u'\n');
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[2], QStringLiteral("a <- 1\r"));
    EXPECT_EQ(lines[18], QStringLiteral("b <- 2"));
    EXPECT_EQ(lines[19], QStringLiteral("#| eval: false"));
    EXPECT_EQ(lines[22], QStringLiteral("c <- 3"));
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[10], QString());

    EXPECT_FALSE(request(QStringLiteral("```{r eval=FALSE}\nx\n```\n"), RSourceLanguage::rMarkdown));
    // An indented option line still counts, while "evaluate" in the next check must not be taken
    // for "eval".
    EXPECT_FALSE(request(QStringLiteral("```{r}\n  #| eval: false\nx\n```\n"), RSourceLanguage::rMarkdown));
    EXPECT_HAS_VALUE(request(QStringLiteral("```{r evaluate=FALSE}\nx\n```\n"), RSourceLanguage::rMarkdown));
    EXPECT_FALSE(request(QStringLiteral("# Only prose\n"), RSourceLanguage::rMarkdown));
}

TEST(ParseCheckRequest, InlineUpToTheLimitThenAFile)
{
    // The bytes the call needs besides the code. Subtracting them from inlineLimit gives the
    // longest code that still fits, as each "x" takes one byte.
    const qint64 overhead = RLiteral::call(u".vesk$parseCheck",
                                           {QStringLiteral("r0000000"), QString(), QList<qint64>{1},
                                            QList<qint64>{1}, RArgument::null()})
                                .toUtf8()
                                .size();
    const Request atLimit{QString(inlineLimit - overhead, u'x'), {{1, 1}}};
    EXPECT_FALSE(needsFile(atLimit));
    // One byte over the limit is enough. The next check replaces the last "x" of the fitting code
    // with "é": the count of UTF-16 units stays the same, but "é" takes two bytes, so the call is
    // again one byte too long.
    EXPECT_TRUE(needsFile(Request{atLimit.code + u'x', {{1, 1}}}));
    // UTF-8 bytes are measured, not UTF-16 units.
    EXPECT_TRUE(needsFile(Request{QString(inlineLimit - overhead - 1, u'x') + u'é', {{1, 1}}}));

    // The ranges travel as two parallel lists, first lines and last lines. With a path, the code
    // argument is left empty and the path takes the place of the null.
    const Request two{QStringLiteral("a\nb\nc"), {{1, 1}, {3, 3}}};
    EXPECT_EQ(arguments(two, std::nullopt),
              (QList<RArgument>{QStringLiteral("a\nb\nc"), QList<qint64>{1, 3}, QList<qint64>{1, 3}, nullptr}));
    EXPECT_EQ(arguments(two, QStringLiteral("/tmp/f.R")),
              (QList<RArgument>{QString(), QList<qint64>{1, 3}, QList<qint64>{1, 3}, QStringLiteral("/tmp/f.R")}));
}

TEST(ParseCheckIssues, DecodingSkipsWhatIsIncomplete)
{
    // A lone object is not accepted in place of an array.
    EXPECT_TRUE(issues(JSONValue::object({{"line", 1}, {"message", "x"}})).isEmpty());
    const JSONValue reply = JSONValue::array({
        JSONValue::object({{"line", 3.9}, {"message", "unexpected symbol"}}),
        JSONValue::object({{"message", "no line"}}),
        JSONValue::object({{"line", 2}}),
        JSONValue::object({{"line", 1e19}, {"message", "huge"}}),
        JSONValue::object({{"line", "4"}, {"message", "text line"}}),
        JSONValue::object({{"line", 5}, {"column", 7}, {"message", "m"}, {"from", 2}, {"to", 9}}),
        JSONValue::object({{"line", 5}, {"message", "m"}, {"from", 7}}),
        JSONValue(3),
    });
    EXPECT_EQ(issues(reply), (QList<Issue>{{3, 0, QStringLiteral("unexpected symbol"), 3, 3},
                                           {5, 7, QStringLiteral("m"), 2, 9},
                                           {5, 0, QStringLiteral("m"), 7, 7}}));
}

// Issue holds line, column, message, and the first and last line of its region. Diagnostic holds
// line, message and an optional range of offset and length.
TEST(ParseCheckDiagnostics, MappingTable)
{
    struct Row {
        const char *name;
        QString text;
        Issue issue;
        Diagnostic expected;
    };
    const QString open = QStringLiteral("f <- function(x) {\n  y <- c(1, [2)\n\n");
    // Where a token contains the column, the whole token is marked: column 9 of "x <- 1 foo" lies
    // inside "foo", so the range is offset 7, length 3. The string's range stops before the CR. A
    // column past the end gives no range but keeps the line. A line beyond the region is pulled
    // back to its last line, here from 9 to 2.
    const QList<Row> rows{
        {"end of input, innermost unclosed of its own kind", open, {4, 0, "unexpected end of input", 1, 4},
         {2, QStringLiteral("Unexpected end of input: \u201C[\u201D is not closed"), TextRange{31, 1}}},
        {"end of input, balanced: last token of the last non-blank line",
         QStringLiteral("x <- 1 + # sum\n\n  \n"), {4, 0, "unexpected end of input", 1, 4},
         {1, QStringLiteral("Unexpected end of input"), TextRange{7, 1}}},
        {"string", QStringLiteral("a\ny <- 'ab\r\n"), {2, 6, "unexpected INCOMPLETE_STRING", 1, 2},
         {2, QStringLiteral("String is not closed"), TextRange{7, 3}}},
        {"backtick", QStringLiteral("x <- `a"), {1, 6, "unexpected INCOMPLETE_STRING", 1, 1},
         {1, QStringLiteral("Backtick name is not closed"), TextRange{5, 2}}},
        {"column on a tab", QStringLiteral("\tx y"), {1, 4, "unexpected symbol", 1, 1},
         {1, QStringLiteral("Unexpected symbol"), TextRange{0, 1}}},
        {"token containing the column", QStringLiteral("x <- 1 foo"), {1, 9, "unexpected symbol", 1, 1},
         {1, QStringLiteral("Unexpected symbol"), TextRange{7, 3}}},
        {"column past the end", QStringLiteral("x y"), {1, 9, "unexpected symbol", 1, 1},
         {1, QStringLiteral("Unexpected symbol"), std::nullopt}},
        {"line clamped into its region", QStringLiteral("a\nb b\nc"), {9, 3, "unexpected symbol", 1, 2},
         {2, QStringLiteral("Unexpected symbol"), TextRange{4, 1}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(diagnostics({row.issue}, row.text), QList<Diagnostic>{row.expected});
    }
}

// Columns start at 1, and a tab reaches to the next multiple of 8: after "a" it fills columns 2 to
// 8, and "b" is at 9. The emoji counts as one column but two UTF-16 units, so column 4 maps to
// offset 4 and not 3.
TEST(ParseCheckColumns, Utf16Offsets)
{
    EXPECT_EQ(utf16Offset(u"abc", 0), std::nullopt);
    EXPECT_EQ(utf16Offset(u"", 1), std::nullopt);
    EXPECT_EQ(utf16Offset(u"abc", 3), 2);
    EXPECT_EQ(utf16Offset(u"abc", 4), std::nullopt);
    EXPECT_EQ(utf16Offset(u"a\tb", 2), 1);
    EXPECT_EQ(utf16Offset(u"a\tb", 8), 1);
    EXPECT_EQ(utf16Offset(u"a\tb", 9), 2);
    EXPECT_EQ(utf16Offset(QStringView(u"😀é x"), 4), 4);
}

// Markers are keyed by one-based line, while the edited range is zero-based: range 2 to 2 drops
// key 3. Markers below the edit move by the given number of lines, so 5 becomes 7, and those above
// keep their key.
TEST(ParseCheckMarkers, ReKeyedAfterAnEdit)
{
    const QMap<qint64, QString> before{{1, "a"}, {3, "edited"}, {5, "b"}};
    EXPECT_EQ(markers(before, RLineRange{2, 2}, 2), (QMap<qint64, QString>{{1, "a"}, {7, "b"}}));
    EXPECT_EQ(markers(before, RLineRange{0, 0}, -0), (QMap<qint64, QString>{{3, "edited"}, {5, "b"}}));
}
