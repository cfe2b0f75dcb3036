/*
 * Checks the R tokenizer through readable "kind text" strings, first on whole texts, then over
 * ranges scanned one after another with a carried state. A scan takes a pointer, a start and an
 * end relative to it, an offset added to token positions, and a state that it both reads and
 * updates. Tokens are appended to the list, so successive scans build one result. The later tests
 * pin what must and what cannot pass from one range to the next.
 */
#include "RSyntax/RTokenizer.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vesk;
using RTokenizer::State;

namespace {

// "kind text" per token, so a failing case shows what was lexed.
QStringList describe(const QString &text, const QList<RToken> &tokens)
{
    // Positions in the tokens must be offsets into this same text, or mid() would cut out the
    // wrong characters.
    QStringList out;
    for (const RToken &t : tokens)
        out << QString::fromLatin1(rTokenKindName(t.kind)) + " " + text.mid(t.location, t.length);
    return out;
}

QStringList lexed(const QString &text) { return describe(text, RTokenizer::tokenize(text)); }

// Line by line with the carried state, as the line lexer does.
QStringList lexedByLines(const QString &text, State *end = nullptr)
{
    QList<RToken> tokens;
    State state = State::initial();
    qint64 start = 0;
    // A text that ends in a line feed gets no scan for the empty line after it.
    while (start < text.size()) {
        qint64 stop = text.indexOf(u'\n', start);
        // The line feed stays with its line: "a\nb" is scanned as offsets 0 to 1, then 2.
        stop = stop < 0 ? text.size() : stop + 1;
        RTokenizer::scan(QStringView(text).utf16() + start, 0, stop - start, start, state, tokens);
        start = stop;
    }
    if (end)
        *end = state;
    return describe(text, tokens);
}

} // namespace

// The kind of a name depends on what surrounds it. It is a call only when "(" follows directly, so
// "f (x)" starts with an identifier, and reserved words keep their own kind before "(". It is an
// argument name when it stands in argument position with "=" after it: "a = 1" qualifies in "f(a =
// 1" but "i = 1" does not inside "x[", and "b == 2" never does because "==" is one operator.
TEST(RTokenizer, TokenTable)
{
    struct Case {
        const char *name;
        QString text;
        QStringList tokens;
    };
    // Literals take the longest valid form and leave the rest to new tokens: "1e" has no exponent
    // digits, so it gives the number 1 and the name e. A raw string needs an opening bracket after
    // its quote and dashes, hence r"a" is a name and an ordinary string. It closes only on the
    // same number of dashes: in r"--(a)-")--" the first ")-" has one dash too few and stays
    // content. A backslash is a keyword only if "(" follows, blanks allowed between.
    const Case cases[] = {
        {"call with arguments", "f(a = 1, b == 2, c)",
         {"functionCall f", "bracket (", "argumentName a", "operator =", "number 1", "punctuation ,",
          "identifier b", "operator ==", "number 2", "punctuation ,", "identifier c", "bracket )"}},
        {"function literal", "function(x, y = 2)",
         {"keyword function", "bracket (", "identifier x", "punctuation ,", "argumentName y",
          "operator =", "number 2", "bracket )"}},
        {"index clears argument position", "x[i = 1]",
         {"identifier x", "bracket [", "identifier i", "operator =", "number 1", "bracket ]"}},
        {"reserved before call", "TRUE(", {"constant TRUE", "bracket ("}},
        {"return is a keyword", "return(x)", {"keyword return", "bracket (", "identifier x", "bracket )"}},
        {"space before paren", "f (x)", {"identifier f", "bracket (", "identifier x", "bracket )"}},
        {"numbers", "1e5L 0x1Fp3 2i .5 5. 0xFFL 0x",
         {"number 1e5L", "number 0x1Fp3", "number 2i", "number .5", "number 5.", "number 0xFFL", "number 0x"}},
        {"exponent needs digits", "1e", {"number 1", "identifier e"}},
        {"two dots", "1.2.3", {"number 1.2", "number .3"}},
        {"signed exponent", "1e-3 1E+", {"number 1e-3", "number 1", "identifier E", "operator +"}},
        {"user operator", "a %in% b", {"identifier a", "operator %in%", "identifier b"}},
        {"lone percent", "a % b", {"identifier a", "operator %", "identifier b"}},
        {"long assignments", "x <<- 1; y ->> z |> g",
         {"identifier x", "operator <<-", "number 1", "punctuation ;", "identifier y", "operator ->>",
          "identifier z", "operator |>", "identifier g"}},
        {"double less-than", "a << b", {"identifier a", "operator <", "operator <", "identifier b"}},
        {"namespace operators", "a::b:::c := d",
         {"identifier a", "operator ::", "identifier b", "operator :::", "identifier c", "operator :=",
          "identifier d"}},
        {"short function", "\\(x) x + 1",
         {"keyword \\", "bracket (", "identifier x", "bracket )", "identifier x", "operator +", "number 1"}},
        {"short function with blanks", "\\ \t(x)", {"keyword \\", "bracket (", "identifier x", "bracket )"}},
        {"backslash before a letter", "\\x", {"punctuation \\", "identifier x"}},
        {"raw string", "r\"--(a)-\")--\" x",
         {"string r\"--(a)-\")--\"", "identifier x"}},
        {"raw string brackets", "R'[x]' r\"{y}\"", {"string R'[x]'", "string r\"{y}\""}},
        {"rr is a name", "rr\"x\"", {"identifier rr", "string \"x\""}},
        {"r then string", "r\"a\"", {"identifier r", "string \"a\""}},
        {"escaped quote", "\"a\\\"b\" c", {"string \"a\\\"b\"", "identifier c"}},
        {"roxygen tag", "#' @param x The x", {"roxygen #' ", "roxygenTag @param", "roxygen  x The x"}},
        {"roxygen tag at start", "#'@export", {"roxygen #'", "roxygenTag @export"}},
        {"no tag after a letter", "#' see x@y", {"roxygen #' see x@y"}},
        {"trailing section-like comment", "x <- 1 # Data ----",
         {"identifier x", "operator <-", "number 1", "comment # Data ----"}},
        {"section marker", "  # Data ----", {"sectionMarker # Data ----"}},
        {"section markers", "## Data ####\n# Data ====\n#####\n# ---- Data",
         {"sectionMarker ## Data ####", "sectionMarker # Data ====", "sectionMarker #####",
          "sectionMarker # ---- Data"}},
        {"not section markers", "# Data ---\n# Data ----- end\n\u00a0# x ----",
         {"comment # Data ---", "comment # Data ----- end", "comment # x ----"}},
        {"comment keeps its CR", "# a\r\nb", {"comment # a\r", "identifier b"}},
        {"non-ASCII names and quotes", "caf\u00e9 \u201cword\u201d\u00a0x",
         {"identifier caf\u00e9", "punctuation \u201c", "identifier word", "punctuation \u201d",
          "identifier x"}},
        {"dotted names", "_x ..1 ...", {"identifier _x", "identifier ..1", "identifier ..."}},
        {"backtick names", "`a b`(1) f(`x` = 2)",
         {"functionCall `a b`", "bracket (", "number 1", "bracket )", "functionCall f", "bracket (",
          "argumentName `x`", "operator =", "number 2", "bracket )"}},
        {"control characters", QString("a\x01") + QChar(0x7f),
         {"identifier a", "punctuation \x01", QString("punctuation ") + QChar(0x7f)}},
        {"unclosed string", "x <- \"ab", {"identifier x", "operator <-", "string \"ab"}},
        {"name at end of text keeps reserved kind", "f(if", {"functionCall f", "bracket (", "keyword if"}},
        {"argument name at end of range", "f(a =", {"functionCall f", "bracket (", "argumentName a", "operator ="}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lexed(c.text), c.tokens);
    }
}

TEST(RTokenizer, StateCarriesAcrossLines)
{
    // Argument position outlives the line feed, so x on the second line is still seen as an
    // argument name.
    EXPECT_EQ(lexedByLines("f(\nx = 1)"),
              (QStringList{"functionCall f", "bracket (", "argumentName x", "operator =", "number 1", "bracket )"}));
    // Here x is classified while only its own line is visible. The "=" comes too late to change
    // it, so it stays an identifier.
    EXPECT_EQ(lexedByLines("f(x\n= 1)"),
              (QStringList{"functionCall f", "bracket (", "identifier x", "operator =", "number 1", "bracket )"}));
    // The comment takes index 2, and it does not end the argument position.
    EXPECT_EQ(lexedByLines("f(\n# note\nx = 1)")[3], "argumentName x");

    State end;
    // The string gives one token per line, each with its own part of the text. After the closing
    // quote the state is back to initial, and y outside a call is a plain identifier.
    EXPECT_EQ(lexedByLines("x <- \"a\nb\" y = 1", &end),
              (QStringList{"identifier x", "operator <-", "string \"a\n", "string b\"", "identifier y",
                           "operator =", "number 1"}));
    EXPECT_EQ(end, State::initial());

    lexedByLines("r\"-(a)-\"\n", &end);
    EXPECT_EQ(end, State::initial());
    // The string opens with two dashes, so ")-" followed by the quote does not close it, and the
    // next line is still string. The state must carry the quote, the closing bracket and the dash
    // count, 2, to recognise the real end later.
    EXPECT_EQ(lexedByLines("r\"--(a)-\"\nb", &end), (QStringList{"string r\"--(a)-\"\n", "string b"}));
    EXPECT_EQ(end, (State{State::Mode::rawString(u'"', u')', 2), false}));

    lexedByLines("`a\nb", &end);
    EXPECT_EQ(end, (State{State::Mode::backtick(), false}));
    // A name over a line break is an identifier whatever follows it: its
    // first line cannot see the call or the "=".
    for (const QString &text : {QString("`a\nb`(1)"), QString("f(`a\nb` = 1)")}) {
        SCOPED_TRACE(text.toStdString());
        const QStringList whole = lexed(text);
        const QStringList lines = lexedByLines(text);
        // In the second text the tokens for f and "(" come before the name, so it is at index 2.
        const qsizetype name = text.startsWith(u'f') ? 2 : 0;
        EXPECT_EQ(whole[name], "identifier `a\nb`");
        EXPECT_EQ(lines[name], "identifier `a\n");
        EXPECT_EQ(lines[name + 1], "identifier b`");
        // The name takes one token in the whole scan and two by lines, so the remainders start one
        // index apart and must then be the same.
        EXPECT_EQ(whole.mid(name + 1), lines.mid(name + 2));
    }
    // A backslash escapes the line feed after it, but one ending a range
    // escapes nothing in the next range.
    EXPECT_EQ(lexedByLines("\"a\\\n\" + x", &end),
              (QStringList{"string \"a\\\n", "string \"", "operator +", "identifier x"}));
    // The first range ends on the backslash at offset 2. The state records no pending escape, so
    // the quote at 3 closes the string, and x is lexed as code. In a single scan that quote would
    // be escaped.
    const QString text = "\"a\\\" x";
    QList<RToken> tokens;
    State state = State::initial();
    RTokenizer::scan(QStringView(text).utf16(), 0, 3, 0, state, tokens);
    EXPECT_EQ(state.mode, State::Mode::string(u'"'));
    RTokenizer::scan(QStringView(text).utf16(), 3, text.size(), 0, state, tokens);
    EXPECT_EQ(describe(text, tokens), (QStringList{"string \"a\\", "string \"", "identifier x"}));
}

TEST(RTokenizer, ResumesInsideLiterals)
{
    const QString text = "b\" (x";
    QList<RToken> tokens;
    // The scan starts inside a string as if its opening quote had been on an earlier line: b and
    // the quote finish it, and code follows.
    State state{State::Mode::string(u'"'), true};
    RTokenizer::scan(QStringView(text).utf16(), 0, text.size(), 100, state, tokens);
    ASSERT_EQ(tokens.size(), 3);
    // The fourth argument, 100, shifts the positions: the string at offset 0 is reported at 100
    // and x at 104.
    EXPECT_EQ(tokens[0], (RToken{RTokenKind::string, 100, 2}));
    EXPECT_EQ(tokens[2], (RToken{RTokenKind::identifier, 104, 1}));
    EXPECT_EQ(state, (State{State::Mode::code(), false}));

    State empty{State::Mode::string(u'\''), true};
    tokens.clear();
    // An empty range gives no token and leaves the state untouched, even in the middle of a
    // string.
    RTokenizer::scan(QStringView(text).utf16(), 2, 2, 0, empty, tokens);
    EXPECT_TRUE(tokens.isEmpty());
    EXPECT_EQ(empty, (State{State::Mode::string(u'\''), true}));
    EXPECT_TRUE(RTokenizer::tokenize(QString()).isEmpty());
}

TEST(RTokenizer, CommentLooksBackBeforeTheRange)
{
    const QString text = "x # a ----\n  # b ----";
    QList<RToken> tokens;
    State state = State::initial();
    // The range starts right on the "#" at offset 2. To tell a section marker from a trailing
    // comment, the scan reads the units before its start, here the x at 0, so the pointer must be
    // valid back to the beginning of the line.
    RTokenizer::scan(QStringView(text).utf16(), 2, 10, 0, state, tokens);
    // Before the "#" at 13 there are only blanks back to the line feed at 10, so this one is a
    // marker.
    RTokenizer::scan(QStringView(text).utf16(), 13, text.size(), 0, state, tokens);
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].kind, RTokenKind::comment);
    EXPECT_EQ(tokens[1].kind, RTokenKind::sectionMarker);
}

TEST(RTokenizer, CharacterClasses)
{
    // A line feed is not a space although a CR is, so code that skips spaces stays on its line.
    EXPECT_FALSE(RTokenizer::isSpace(u'\n'));
    EXPECT_FALSE(RTokenizer::isSpace(0x0B));
    EXPECT_TRUE(RTokenizer::isSpace(u'\r'));
    // The zero-width space and the byte order mark count as spaces, so they do not become part of
    // a name.
    EXPECT_TRUE(RTokenizer::isSpace(0x200B));
    EXPECT_TRUE(RTokenizer::isSpace(0xFEFF));
    EXPECT_TRUE(RTokenizer::isIdentifierPart(u'7'));
    EXPECT_FALSE(RTokenizer::isIdentifierStart(u'7'));
    EXPECT_FALSE(RTokenizer::isIdentifierPart(0xAB));
    EXPECT_TRUE(RTokenizer::isIdentifierStart(u'_'));
    EXPECT_TRUE(RTokenizer::isIdentifierStart(0x85));
    // This is a high surrogate, one half of a character outside the basic plane. Classes are
    // decided per UTF-16 unit, so accepting it lets such characters be part of a name.
    EXPECT_TRUE(RTokenizer::isIdentifierStart(0xD83D));
    EXPECT_FALSE(RTokenizer::isIdentifierStart(0x3002));
}
