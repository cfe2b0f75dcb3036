/*
 * Checks the matcher behind text search and replace. TextMatcher::make() turns options into a
 * matcher or a Problem, and the matcher then yields ranges, matches with line and preview, or
 * edits for the same text. Positions are UTF-16 units from the start of the text, while lines and
 * columns count from 1. Some expectations are computed with RLineIndex and TextSearch::preview, so
 * the matcher has to agree with them on where lines break.
 */
#include "RSyntax/RLineIndex.h"
#include "Search/TextMatcher.h"
#include "Search/TextSearch.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;

namespace {

// The options are filled by position: query, match case, whole words, regular expression. This
// helper and the next differ only in the last value.
SearchOptions literal(const QString &query, bool matchCase = false, bool wholeWords = false)
{
    return SearchOptions{query, matchCase, wholeWords, false};
}

SearchOptions regex(const QString &query, bool matchCase = false, bool wholeWords = false)
{
    return SearchOptions{query, matchCase, wholeWords, true};
}

TextMatcher build(const SearchOptions &options)
{
    auto built = TextMatcher::make(options);
    // A Problem is reported with its query first, because the std::get below then throws and ends
    // the test without naming it.
    if (auto *problem = std::get_if<TextMatcher::Problem>(&built))
        ADD_FAILURE() << "no matcher for " << options.query.toStdString() << ": " << int(*problem);
    return std::get<TextMatcher>(std::move(built));
}

// The matched texts, so a table reads as what was found.
QStringList found(const SearchOptions &options, const QString &text)
{
    QStringList out;
    // The limit of 1000 is far above what the tables hold, so nothing is cut off. Each entry reads
    // text@offset: "b2@3" would be a match that starts at unit 3.
    for (const TextRange &range : build(options).ranges(text, 1000))
        out << text.mid(range.location, range.length) + u'@' + QString::number(range.location);
    return out;
}

} // namespace

TEST(TextMatcherTest, RefusesEmptyQueryAndBadPatterns)
{
    // No value means that the matcher was built.
    auto problemOf = [](const SearchOptions &options) {
        auto built = TextMatcher::make(options);
        auto *problem = std::get_if<TextMatcher::Problem>(&built);
        return problem ? std::optional(*problem) : std::nullopt;
    };
    EXPECT_EQ(problemOf(literal("")), TextMatcher::Problem::emptyQuery);
    EXPECT_EQ(problemOf(regex("")), TextMatcher::Problem::emptyQuery);
    EXPECT_EQ(problemOf(regex("(")), TextMatcher::Problem::invalidPattern);
    // The guards added for whole words must not turn a broken pattern into one that compiles.
    EXPECT_EQ(problemOf(regex("a[", false, true)), TextMatcher::Problem::invalidPattern);
    // Escaped literal text always compiles, guards or not.
    EXPECT_EQ(problemOf(literal("(")), std::nullopt);
    EXPECT_EQ(problemOf(literal("((x\\", false, true)), std::nullopt);
    EXPECT_EQ(problemOf(literal(" ")), std::nullopt);
}

// Empty matches are not reported, but they must not hide a real one at the same place. With "x*|b"
// on "b", the first branch matches nothing at 0, and the search still has to find "b" there. "a*"
// on "baab" gives only "aa" at 1.
TEST(TextMatcherTest, FindsWhatTheOptionsSay)
{
    struct Case {
        const char *name;
        SearchOptions options;
        QString text;
        QStringList expected;
    };
    // For whole words a dot joins names as R does: "my.df" and "df.new" do not contain the word
    // "df", yet "df." before a space does, at 19. A guard stands only beside a word character of
    // the query, so "(x" may follow any character, as in "a(x", but may not run on into "(xy". A
    // regular expression is guarded as a whole, so both branches of "a|b" are held to it.
    const Case cases[] = {
        {"one space finds every space", literal(" "), "a b  c", {" @1", " @3", " @4"}},
        {"literal dot is a dot", literal("a.b"), "axb a.b", {"a.b@4"}},
        {"literal dollar and paren", literal("$("), "x$(y) $ (", {"$(@1"}},
        {"literal backslash", literal("\\d"), "1 \\d", {"\\d@2"}},
        {"case off", literal("foo"), "Foo fOO foo", {"Foo@0", "fOO@4", "foo@8"}},
        {"case on", literal("foo", true), "Foo fOO foo", {"foo@8"}},
        {"whole word df",
         literal("df", false, true),
         "df df$x (df) df[1] df. my.df df.new df_2 dfx \u00c4df",
         {"df@0", "df@3", "df@9", "df@13", "df@19"}},
        {"whole word x in prose", literal("x", false, true), "x + 1, f(x), x.y a.x x_1 xy x.",
         {"x@0", "x@9", "x@28"}},
        {"whole word with leading punctuation guards its end only",
         literal("(x", false, true), "((x a(x (xy (x.y (x.", {"(x@1", "(x@5", "(x@17"}},
        {"whole word query of punctuation only", literal("<-", false, true), "a<-b c <- d",
         {"<-@1", "<-@7"}},
        {"whole word alternatives all guarded", regex("a|b", false, true), "a b ab ba xa b.c",
         {"a@0", "b@2"}},
        {"whole word regex keeps its groups", regex("(f)(o+)", false, true), "foo xfoo",
         {"foo@0"}},
        {"caret anchors every line", regex("^x"), "x1\nx2\r\nx3\rax", {"x@0", "x@3", "x@7"}},
        {"dollar before CR LF", regex("x$"), "ax\r\nbx\rcx\ndx", {"x@1", "x@5", "x@8", "x@11"}},
        {"dot stops at any break", regex("a.b"), "a\rb a\nb a\u2028b axb", {"axb@12"}},
        {"empty matches are skipped", regex("a*"), "baab", {"aa@1"}},
        {"lone caret finds nothing", regex("^"), "a\nb", {}},
        {"alternation after an empty match", regex("x*|b"), "b", {"b@0"}},
        {"non-ASCII case folding", literal("\u00e9t\u00e9"), "\u00c9T\u00c9 \u00e9t\u00e9",
         {"\u00c9T\u00c9@0", "\u00e9t\u00e9@4"}},
        {"final sigma folds", literal("\u03c3"), "\u03a3\u03c3\u03c2", {"\u03a3@0", "\u03c3@1", "\u03c2@2"}},
        {"surrogate pairs count two units", literal("x"), "\U0001F600x\U0001F600x",
         {"x@2", "x@5"}},
        {"literal emoji", literal("\U0001F600", true), "a\U0001F600b", {"\U0001F600@1"}},
        {"unicode word class", regex("\\w+"), "h\u00e9llo w\u00f6rld", {"h\u00e9llo@0", "w\u00f6rld@6"}},
        {"unicode word boundary", regex("\\b\u00e9"), "\u00e9 a\u00e9", {"\u00e9@0"}},
        {"ICU code point escape", regex("caf\\u00e9"), "caf\u00e9", {"caf\u00e9@0"}},
        {"quoted text stays quoted", regex("\\Q\\u00e9\\E"), "\\u00e9 \u00e9", {"\\u00e9@0"}},
        {"whole word non-ASCII", literal("\u00e9", false, true), "caf\u00e9 \u00e9 \u00e9t\u00e9",
         {"\u00e9@5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.options, c.text), c.expected);
    }
}

TEST(TextMatcherTest, MatchesHonourTheLimit)
{
    const TextMatcher matcher = build(literal("ab"));
    const QString five = "ab ab ab ab ab";
    const QString three = "ab ab ab";
    struct Case {
        const char *name;
        QString text;
        qint64 limit;
        qsizetype count;
        bool truncated;
    };
    // Truncated is set only if a match beyond the limit exists: three matches under a limit of 3
    // are complete, while a limit of 0 with a match present is truncated. A negative limit finds
    // nothing and reports no truncation. The largest limit would overflow any arithmetic such as
    // limit + 1.
    const Case cases[] = {
        {"three of five", five, 3, 3, true},
        {"exactly three", three, 3, 3, false},
        {"limit zero with a match", three, 0, 0, true},
        {"negative limit", three, -1, 0, false},
        {"no match at all", "xyz", 3, 0, false},
        {"largest limit", five, std::numeric_limits<qint64>::max(), 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextMatcher::Matches result = matcher.matches(c.text, c.limit);
        EXPECT_EQ(result.matches.size(), c.count);
        EXPECT_EQ(result.truncated, c.truncated);
    }
    EXPECT_EQ(matcher.ranges(five, 2), (QList<TextRange>{{0, 2}, {3, 2}}));
    EXPECT_TRUE(matcher.ranges(five, 0).isEmpty());
}

TEST(TextMatcherTest, MatchesHaveLineColumnAndPreview)
{
    // The second "foo" starts at 12 and its line at 8, after the first line feed, which gives
    // column 12 - 8 + 1 = 5. The tab and spaces before it are cut from the preview, so its
    // highlight starts at 0.
    const QString text = "foo = 1\n\t   foo(x)\r\nbar\rx <- \U0001F600foo\n";
    const auto result = build(literal("foo", true)).matches(text, 10);
    ASSERT_EQ(result.matches.size(), 3);
    EXPECT_EQ(result.matches[0], (SearchMatch{{0, 3}, 1, 1, "foo = 1", {0, 3}}));
    EXPECT_EQ(result.matches[1], (SearchMatch{{12, 3}, 2, 5, "foo(x)\r", {0, 3}}));
    // Line 4 starts after the lone CR; the emoji counts two units.
    EXPECT_EQ(result.matches[2], (SearchMatch{{31, 3}, 4, 8, "x <- \U0001F600foo", {7, 3}}));

    // A match that spans lines is highlighted to the end of its first line.
    const auto spanning = build(regex("b\\nc")).matches("ab\ncd", 10);
    ASSERT_EQ(spanning.matches.size(), 1);
    // The match covers three units, "b", the line feed and "c", but the preview holds only "ab".
    // The highlight is cut to the one unit at 1.
    EXPECT_EQ(spanning.matches[0], (SearchMatch{{1, 3}, 1, 2, "ab", {1, 1}}));
}

TEST(TextMatcherTest, MatchLinesFollowTheLineIndexForEveryBreak)
{
    // Every kind of break, a CR that ends the text, empty lines, and
    // several matches on one line.
    const QStringList texts = {"x", "x\r", "x\rx", "\rx", "x\n", "\r\nx\r\n\rx\n\nx\r", "xx\r\n\r\r\nx x\r",
                               "ab\n\n\nx\r\r\rx\n"};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The expected matches are built from the line index alone, without the matcher, so a
        // break that the two count differently shows up as a wrong line or column.
        const RLineIndex index(text);
        QList<SearchMatch> expected;
        for (qsizetype at = text.indexOf(u'x'); at >= 0; at = text.indexOf(u'x', at + 1)) {
            const qint64 line = index.lineContaining(at);
            const TextRange range = index.rangeOfLine(line, false);
            // The preview works on the line alone, so the match is passed relative to the start of
            // the line, and the line is taken without its break.
            const auto [preview, previewRange] =
                TextSearch::preview(QStringView(text).mid(range.location, range.length), {at - range.location, 1});
            expected << SearchMatch{{at, 1}, line + 1, at - range.location + 1, preview, previewRange};
        }
        EXPECT_EQ(build(literal("x", true)).matches(text, 100).matches, expected);
    }
}

TEST(TextMatcherTest, EditsExpandTemplatesOnlyForRegularExpressions)
{
    const QString text = "a1 b2 c3";
    const QString typed = "$1\\n";
    // A literal search inserts the typed replacement unchanged, with the dollar and the backslash.
    // The same text for a regular expression becomes group 1 and a line feed.
    EXPECT_EQ(build(literal("b2")).edits(text, typed), (QList<SearchEdit>{{{3, 2}, "$1\\n"}}));
    EXPECT_EQ(build(regex("(b)(2)")).edits(text, typed), (QList<SearchEdit>{{{3, 2}, "b\n"}}));

    struct Case {
        const char *name;
        QString pattern;
        QString replacement;
        QString expected;
    };
    // "$10" takes as many digits as there are groups for: with two groups it is group 1 followed
    // by "0", with ten it is group 10. A group that does not exist or took no part in the match
    // expands to nothing, while a dollar without a digit after it stays as typed.
    const Case cases[] = {
        {"whole match", "(\\w)(\\d)", "[$0]", "[b2]"},
        {"groups swapped", "(\\w)(\\d)", "$2$1", "2b"},
        {"escaped dollar", "(\\w)(\\d)", "\\$1", "$1"},
        {"escaped backslash", "(\\w)(\\d)", "\\\\", "\\"},
        {"tab", "(\\w)(\\d)", "$1\\t$2", "b\t2"},
        {"lone dollar", "(\\w)(\\d)", "$ and $x", "$ and $x"},
        {"digits beyond the groups", "(\\w)(\\d)", "$10", "b0"},
        {"ten groups", "(b)()()()()()()()()(2)", "$10", "2"},
        {"missing group", "(\\w)(\\d)", "<$3>", "<>"},
        {"unmatched group", "(x)?(b)2", "<$1$2>", "<b>"},
        {"code point", "(\\w)(\\d)", "\\u00e9", "\u00e9"},
        {"trailing backslash", "(\\w)(\\d)", "$1\\", "b\\"},
        {"whole words keep group numbers", "(b)(2)", "$2", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whole words are switched on by the case's name, so renaming a case can change what it
        // tests. It applies to "whole match" as well, where "b2" is a whole word anyway. In the
        // last case the added guards must not capture, or "$2" would name another group.
        const TextMatcher matcher = build(regex(c.pattern, true, QString(c.name).startsWith("whole")));
        const QList<SearchEdit> edits = matcher.edits("b2", c.replacement);
        // The next line reads the first edit, so the test has to stop here if there is none.
        ASSERT_EQ(edits.size(), 1);
        EXPECT_EQ(edits[0].replacement, c.expected);
    }
}

TEST(TextMatcherTest, EditsCanBeLimitedToKnownRanges)
{
    const TextMatcher matcher = build(literal("x"));
    const QString text = "x x x";
    EXPECT_EQ(matcher.edits(text, "y").size(), 3);
    // Only matches that are also in the set are replaced: {3, 1} is a space and adds no edit. An
    // empty set allows nothing, whereas leaving the argument out allows every match.
    EXPECT_EQ(matcher.edits(text, "y", QSet<TextRange>{{2, 1}, {3, 1}}),
              (QList<SearchEdit>{{{2, 1}, "y"}}));
    EXPECT_TRUE(matcher.edits(text, "y", QSet<TextRange>{}).isEmpty());
    // Edits carry offsets into the unchanged text, so applying them must allow for the growth
    // caused by earlier ones: the second x is at 2 in the edits but ends up at 3.
    EXPECT_EQ(TextSearch::apply(matcher.edits(text, "yy"), text), "yy yy yy");
}

TEST(TextMatcherTest, IsMatchChecksTheCurrentText)
{
    // The range must be exactly one match in the text as it is now, in both start and length. This
    // tells whether a result found earlier still holds after the text was edited.
    const TextMatcher matcher = build(literal("foo", false, true));
    EXPECT_TRUE(matcher.isMatch({4, 3}, "a = foo + foo"));
    EXPECT_TRUE(matcher.isMatch({10, 3}, "a = foo + foo"));
    EXPECT_FALSE(matcher.isMatch({4, 3}, "a  = foo + foo")) << "moved";
    EXPECT_FALSE(matcher.isMatch({4, 3}, "a = fooo + foo")) << "changed length";
    EXPECT_FALSE(matcher.isMatch({4, 2}, "a = foo"));
    // The range ends at 7 in a text of 6 units. Ranges outside the text, including those with a
    // negative start, are answered with false.
    EXPECT_FALSE(matcher.isMatch({4, 3}, "a = fo")) << "past the end";
    EXPECT_FALSE(matcher.isMatch({4, 0}, "a = foo"));
    EXPECT_FALSE(matcher.isMatch({-1, 3}, "foo"));
    // The empty branch comes first here too, and the check must still accept "b".
    EXPECT_TRUE(build(regex("x*|b")).isMatch({0, 1}, "b"));
}

TEST(TextMatcherTest, WordScalars)
{
    // Letters, digits and letter-like numbers of any script count, also beyond the 16-bit range,
    // as U+1D400 shows. The parameter is therefore a whole code point, not a UTF-16 unit.
    for (char32_t yes : {U'_', U'a', U'Z', U'7', U'\u00e9', U'\u0661', U'\u2167', U'\U0001D400'})
        EXPECT_TRUE(TextMatcher::isWordScalar(yes)) << uint(yes);
    // The dot is no word character, so the rule that keeps "my.df" together in a whole-word search
    // needs more than this function. A combining accent on its own does not count either.
    for (char32_t no : {U'.', U' ', U'$', U'(', U'-', U'\u0301', U'\U0001F600', U'\0'})
        EXPECT_FALSE(TextMatcher::isWordScalar(no)) << uint(no);
}

// `(a|aa)+$` on a line of 100,000 a's runs the engine out of its stack: that
// line is counted, and the lines around it are searched as usual.
TEST(TextMatcherTest, LinesTheEngineGivesUpOnAreCountedNotTakenForNoMatch)
{
    const QString monster(100'000, u'a');
    struct Case {
        const char *name;
        QString text;
        QStringList found;
        qint64 givenUp;
    };
    // In the second case the long line begins at 3 and its line feed is at 100,003, so "b" is at
    // 100,004 and "aaa" at 100,005. The cases place the long line first, last and between others,
    // with each kind of break beside it, because the search has to resume at the right offset
    // after it.
    const Case cases[] = {
        {"no such line", "aa\nbaaa\n", {"aa@0", "aaa@4"}, 0},
        {"one line between others", "aa\n" + monster + "\nbaaa\n", {"aa@0", "aaa@100005"}, 1},
        {"the text's last line, CR LF before it", "aa\r\n" + monster, {"aa@0"}, 1},
        {"the text's first line", monster + "\raa", {"aa@100001"}, 1},
        {"two of them", monster + "\nxaa\n" + monster + "\n", {"aa@100002"}, 2},
        {"alone", monster, {}, 1},
    };
    const TextMatcher matcher = build(regex("(a|aa)+$"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // find() is called directly, as the count of lines given up on comes with its result and
        // the found() helper above returns only the texts.
        const TextMatcher::Ranges ranges = matcher.find(c.text, 1000);
        QStringList found;
        for (const TextRange &range : ranges.ranges)
            found << c.text.mid(range.location, range.length) + u'@' + QString::number(range.location);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(ranges.tooComplexLines, c.givenUp);
        // matches() must report the same number of matches and the same count of skipped lines as
        // find().
        const TextMatcher::Matches matches = matcher.matches(c.text, 1000);
        EXPECT_EQ(matches.matches.size(), c.found.size());
        EXPECT_EQ(matches.tooComplexLines, c.givenUp);
    }
    // Lines keep their numbers past the line given up on.
    const TextMatcher::Matches later = matcher.matches("aa\n" + monster + "\nbaaa\n", 10);
    ASSERT_EQ(later.matches.size(), 2);
    EXPECT_EQ(later.matches[1].line, 3);
    // Replacing skips that line and reaches the others.
    EXPECT_EQ(matcher.edits("aa\n" + monster + "\nbaaa", "Z").size(), 2);
    EXPECT_EQ(TextMatcher::tooComplexNotice(1), QStringLiteral("The pattern was too complex for 1 line"));
}
