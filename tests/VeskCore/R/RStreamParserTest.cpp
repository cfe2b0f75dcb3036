/*
 * Checks how the bytes R writes become prompts, echoes, JSON events and text, however the stream
 * is cut into reads. wire builds the bytes from readable patterns and a fixed token, parseChunks
 * feeds them to a fresh parser, and merged joins neighbouring texts so that results can be
 * compared across cuts. Control sequences count only with the right token and are text otherwise.
 * The later tests use a parser directly, to see what a single feed returns and what it holds back.
 */
#include "R/RStreamParser.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vesk;

namespace {

// Has the shape of a real token, 32 lowercase hex digits, but is fixed so that expected bytes can
// be written out. Two cases below repeat it literally.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

// {R} ready prompt, {C} continuation prompt, {B12} browser prompt of level
// 12, {E} event frame start (RS and the token), {U} US.
QByteArray wire(const char *pattern)
{
    // The pattern is decoded here and encoded again at the end. Invalid bytes or a leading byte
    // order mark would not survive that, so the cases with them pass a QByteArray directly.
    QString text = QString::fromUtf8(pattern);
    text.replace(QStringLiteral("{R}"), QChar(0x02) + QStringLiteral("VESK>") + token + QChar(0x03));
    text.replace(QStringLiteral("{C}"), QChar(0x02) + QStringLiteral("VESK+") + token + QChar(0x03));
    // \\1 is the level the pattern captured: {B12} becomes STX, VESK[12], the token and ETX.
    text.replace(QRegularExpression(QStringLiteral("\\{B(\\d+)\\}")), QChar(0x02) + QStringLiteral("VESK[\\1]") + token + QChar(0x03));
    text.replace(QStringLiteral("{E}"), QChar(0x1E) + token);
    text.replace(QStringLiteral("{U}"), QChar(0x1F));
    return text.toUtf8();
}

// Feeding "a" and then "b" may give two texts where "ab" gives one, and both mean the same. Other
// kinds are not joined, so an echo or event that a cut had torn in two would still show.
QList<RStreamEvent> merged(const QList<RStreamEvent> &events)
{
    QList<RStreamEvent> out;
    for (const RStreamEvent &event : events) {
        if (event.kind() == RStreamEvent::Kind::Text && !out.isEmpty()
            && out.last().kind() == RStreamEvent::Kind::Text) {
            out.last() = RStreamEvent::text(out.last().text() + event.text());
        } else {
            out.append(event);
        }
    }
    return out;
}

// A new parser for each call keeps one case from affecting the next. The flush stands for the end
// of the stream, when what is still held back has to come out.
QList<RStreamEvent> parseChunks(const QList<QByteArray> &chunks, bool flush = true)
{
    RStreamParser parser(token);
    QList<RStreamEvent> all;
    for (const QByteArray &chunk : chunks)
        all += parser.feed(QByteArrayView(chunk));
    if (flush)
        all += parser.flush();
    return merged(all);
}

RStreamEvent text(const char *t) { return RStreamEvent::text(QString::fromUtf8(t)); }
RStreamEvent echo(const char *t) { return RStreamEvent::echo(QString::fromUtf8(t)); }
// Dereferences the parse result without a check, so the JSON passed in must be valid.
RStreamEvent event(const char *json) { return RStreamEvent::event(*JSONValue::parse(QByteArray(json))); }
const RStreamEvent ready = RStreamEvent::prompt(RPrompt::ready());
const RStreamEvent continuation = RStreamEvent::prompt(RPrompt::continuation());
RStreamEvent browser(qint64 level) { return RStreamEvent::prompt(RPrompt::browser(level)); }

struct StreamCase {
    const char *name;
    QByteArray input;
    QList<RStreamEvent> expected;
};

QList<StreamCase> streamCases()
{
    // 31 right characters and a wrong last one, at full length: the parser must compare the whole
    // token and cannot refuse it for its size.
    const QString wrongToken = token.left(31) + QLatin1Char('X');
    const QByteArray wrongFrame = (QChar(0x1E) + wrongToken + QStringLiteral("{\"a\":1}") + QChar(0x1F)).toUtf8();
    const QByteArray wrongPrompt = (QChar(0x02) + QStringLiteral("VESK>") + wrongToken + QChar(0x03)).toUtf8();
    // After a prompt, everything up to the line feed is the echo, even a complete frame, and the
    // line feed is dropped with it. An echoed .vesk$exec call after the ready prompt disappears.
    // An echo that never gets its line feed comes out as text on flush. The 20-digit level does
    // not fit into 64 bits and falls back to 1.
    return {
        {"text then ready prompt", wire("hello\n{R}"), {text("hello\n"), ready}},
        {"event frame", wire("{E}{\"type\":\"ready\",\"pid\":7}{U}"), {event(R"({"type":"ready","pid":7})")}},
        {"event frame holding line feeds", wire("a{E}{\"t\":\n\"x\"}{U}b"), {text("a"), event(R"({"t":"x"})"), text("b")}},
        {"echo after ready prompt", wire("{R}x <- 1\n[1] 1\n"), {ready, echo("x <- 1"), text("[1] 1\n")}},
        {"own call echo dropped", wire("{R}.vesk$exec(\"r1\", \"1\")\nout\n"), {ready, text("out\n")}},
        {"frames inside an echo line are echo", wire("{R}a{E}{}{U}b\n"), {ready, echo(QString("a" + QString(QChar(0x1E)) + token + "{}" + QChar(0x1F) + "b").toUtf8().constData())}},
        {"browser prompt at start", wire("{B2}n\n"), {browser(2), echo("n")}},
        {"browser prompt after a line", wire("debug at f.R#3: x\n{B12}c\n"), {text("debug at f.R#3: x\n"), browser(12), echo("c")}},
        {"browser prompt mid-line", wire("x{B1}"), {text("x"), browser(1)}},
        // What code prints that looks like R's own prompts is text.
        {"R's browser prompt is text", wire("Browse[1]> n\n"), {text("Browse[1]> n\n")}},
        {"R's continuation prompt after an echo is text", wire("{B1}cat(\"+ one\\n\")\n+ one\n{B1}"),
         {browser(1), echo("cat(\"+ one\\n\")"), text("+ one\n"), browser(1)}},
        {"a browser frame without digits is text", wire("\x02VESK[]0123456789abcdef0123456789abcdef\x03"),
         {text("\x02VESK[]0123456789abcdef0123456789abcdef\x03")}},
        {"a browser frame with other digits is text", wire("\x02VESK[\u0663]0123456789abcdef0123456789abcdef\x03"),
         {text("\x02VESK[\u0663]0123456789abcdef0123456789abcdef\x03")}},
        {"a browser frame without its token is text", wire("\x02VESK[1]\x03x\n"), {text("\x02VESK[1]\x03x\n")}},
        {"wrong token frame is text", wrongFrame, {RStreamEvent::text(QString::fromUtf8(wrongFrame))}},
        {"wrong token prompt is text", wrongPrompt, {RStreamEvent::text(QString::fromUtf8(wrongPrompt))}},
        {"malformed JSON", wire("{E}not json{U}"), {RStreamEvent::malformed(QStringLiteral("not json"))}},
        {"stray control characters are text", wire("a\x1f" "b\x03" "c\x02" "d\x1e" "e"), {text("a\x1f" "b\x03" "c\x02" "d\x1e" "e")}},
        {"multi-byte text", wire("äö€😀\n{R}"), {text("äö€😀\n"), ready}},
        // R's output is no file: a byte order mark in it is text, at its
        // start as wherever a read cuts the stream.
        {"byte order marks are text", QByteArray("\xEF\xBB\xBF" "a\xEF\xBB\xBF" "b\n"),
         {RStreamEvent::text(QChar(0xFEFF) + QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b\n"))}},
        {"invalid bytes become replacement characters", QByteArray("a\xff" "b\xc3(\n"), {text("a\uFFFD" "b\uFFFD(\n")}},
        {"continuation prompt then echo", wire("{R}f <- function(\n{C}x)\n"), {ready, echo("f <- function("), continuation, echo("x)")}},
        {"continuation prompt in the browser", wire("{B1}for (i in 1) {\n{C}}\n{B1}"), {browser(1), echo("for (i in 1) {"), continuation, echo("}"), browser(1)}},
        // What R's own echoing tools print while the user's code runs.
        {"echoed prompts of user code are text", wire("{R}.vesk$exec(\"r1\", \"s\")\n{E}{}{U}> f <- function(\n+ x)\n[1] 1\n{R}"), {ready, event("{}"), text("> f <- function(\n+ x)\n[1] 1\n"), ready}},
        {"a forged ready prompt is text", wire("{R}.vesk$exec(\"r1\", \"s\")\n{E}{}{U}\x02VESK>\x03x\n"), {ready, event("{}"), text("\x02VESK>\x03x\n")}},
        {"a prompt frame cut off at the end is flushed as text", wire("{R}f(\n\x02VESK"), {ready, echo("f("), text("\x02VESK")}},
        {"half frame at the end is flushed as text", wire("a{E}{\"x\":"), {RStreamEvent::text(QString::fromUtf8(wire("a{E}{\"x\":")))}},
        {"unfinished echo is flushed as text", wire("{R}abc"), {ready, text("abc")}},
        {"huge level gives level 1", wire("{B99999999999999999999}"), {browser(1)}},
    };
}

TEST(RStreamParser, SameEventsForEverySplit)
{
    for (const StreamCase &c : streamCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseChunks({c.input}), c.expected) << "whole";
        // Tries each cut that leaves two non-empty parts, so it also falls inside control
        // sequences, tokens and multi-byte characters.
        for (qsizetype cut = 1; cut < c.input.size(); ++cut) {
            const QList<RStreamEvent> split = parseChunks({c.input.left(cut), c.input.mid(cut)});
            // Stops at the first bad cut, as one fault would often repeat at many later positions.
            if (split != c.expected) {
                ADD_FAILURE() << "split at " << cut;
                break;
            }
        }
        // Single bytes make the parser keep its state across many reads, which two parts cannot
        // show.
        QList<QByteArray> bytes;
        for (char b : c.input)
            bytes.append(QByteArray(1, b));
        EXPECT_EQ(parseChunks(bytes), c.expected) << "byte by byte";
    }
}

TEST(RStreamParser, EventSplitInThreeChunksWaitsForItsEnd)
{
    const QByteArray frame = wire("{E}{\"type\":\"done\"}{U}");
    RStreamParser parser(token);
    // RS and the token take 33 bytes. The first cut, at 10, falls inside the token; the second, at
    // 40, comes after 7 bytes of the JSON. Neither feed may return anything, not even as text.
    EXPECT_TRUE(parser.feed(QByteArrayView(frame.left(10))).isEmpty());
    EXPECT_TRUE(parser.feed(QByteArrayView(frame.mid(10, 30))).isEmpty());
    EXPECT_EQ(parser.feed(QByteArrayView(frame.mid(40))), QList<RStreamEvent>{event(R"({"type":"done"})")});
}

TEST(RStreamParser, TextIsNotHeldBackForALineEnd)
{
    RStreamParser parser(token);
    // Text without a line feed comes out at once, so a partly printed line can be shown while the
    // code still runs.
    EXPECT_EQ(parser.feed(QStringLiteral("partial")), QList<RStreamEvent>{text("partial")});
    const QByteArray prompt = wire("{R}");
    // STX and VESK are 5 bytes that may still become a prompt, so they are held back until the
    // rest decides. The earlier text is already out and must not appear again.
    EXPECT_TRUE(parser.feed(QByteArrayView(prompt.left(5))).isEmpty());
    EXPECT_EQ(parser.feed(QByteArrayView(prompt.mid(5))), QList<RStreamEvent>{ready});
}

TEST(RStreamParser, KeepsAnIncompleteUTF8Tail)
{
    RStreamParser parser(token);
    const QByteArray euro = "x\xe2\x82\xac";
    // The first three bytes are the x and two of the three bytes of the euro sign. The x goes out
    // and the two wait, since decoding them now would give replacement characters.
    EXPECT_EQ(parser.feed(QByteArrayView(euro.left(3))), QList<RStreamEvent>{text("x")});
    EXPECT_EQ(parser.feed(QByteArrayView(euro.mid(3))), QList<RStreamEvent>{text("€")});
}

TEST(RStreamParser, CompleteUTF8Prefix)
{
    struct Case {
        QByteArray bytes;
        qsizetype expected;
    };
    // The number says how many leading bytes can be decoded now. A character that may still be
    // completed is left out: a and \xc3 give 1, and three of the four bytes of an emoji give 0.
    // Bytes that nothing could complete are counted, so five stray continuation bytes give 5 and a
    // with \xff gives 2; otherwise they would be held back for more input in vain.
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"a\xc3", 1}, {"a\xc3\xa4", 3}, {"a\xe2\x82", 1}, {"\xf0\x9f\x98", 0},
        {"\xf0\x9f\x98\x80", 4}, {"\x80\x80\x80\x80\x80", 5}, {"a\xff", 2}, {"a\xf8\x80", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RStreamParser::completeUTF8Prefix(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(RStreamParser, TokensAreFreshLowercaseHex)
{
    const QString a = RStreamParser::makeToken();
    const QString b = RStreamParser::makeToken();
    // Together with the pattern below this ties tokenLength to 32, the length of the fixed token
    // above.
    EXPECT_EQ(a.size(), RStreamParser::tokenLength);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a).hasMatch()) << a.toStdString();
    // With 2^128 possible values, two equal tokens in a row would point to a constant or reused
    // one, not to chance.
    EXPECT_NE(a, b);
}

} // namespace
