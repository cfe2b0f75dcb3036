/*
 * Replays samples of R's terminal output through UTF-8 decoding, line emulation and style parsing,
 * and checks what the user would see. `emulated` feeds a sample in pieces, carrying the decoder,
 * the cursor and the stored text from one piece to the next, and `whole` feeds it as one piece to
 * give the reference. The first test cuts every sample in many ways and expects the same styled
 * runs each time. The other two pin the exact lines and styles, so that a result that is
 * consistent but wrong still fails.
 */
#include "Console/ANSIText.h"
#include "Console/ConsoleText.h"
#include "Console/OutputRun.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

#include <functional>

using vesk::ANSIRun;
namespace ANSIText = vesk::ANSIText;
namespace ConsoleText = vesk::ConsoleText;

namespace {

const char *const samples[] = {
    "r-base-stdout.txt", "r-base-stderr.txt", "r-cli-stdout.txt", "r-cli-stderr.txt", "r-cli-error-stderr.txt",
};

QByteArray sample(const char *name)
{
    QFile file(vesk::test::dataPath(QString::fromLatin1(name)));
    // A fatal assertion cannot be used in a function that returns a value, so a failed open is
    // recorded and the reading goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Feeds the bytes to line emulation the way the session reads a pipe: in
// pieces cut at the given byte positions, each decoded with one stateful
// UTF-8 decoder, so a character split between pieces arrives whole.
QString emulated(const QByteArray &bytes, const std::function<qsizetype(qsizetype)> &nextCut)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    ConsoleText::Cursor cursor;
    QString stored;
    for (qsizetype at = 0; at < bytes.size();) {
        // `nextCut` gets the current position and returns the end of the piece. It must return
        // more than it was given, or the loop makes no progress; a value past the end is
        // shortened.
        const qsizetype end = std::min(nextCut(at), bytes.size());
        const QString piece = decoder.decode(QByteArrayView(bytes).sliced(at, end - at));
        // The decoder returns nothing while a character is incomplete and gives it out with a
        // later piece, so there may be no text to add yet.
        if (!piece.isEmpty())
            stored = ConsoleText::appending(piece, std::move(stored), cursor);
        at = end;
    }
    return stored;
}

QString whole(const QByteArray &bytes)
{
    return emulated(bytes, [&](qsizetype) { return bytes.size(); });
}

} // namespace

// What the user sees is the parse of the stored text; it must not depend on
// how R's output happened to be cut into chunks.
TEST(ROutputSamples, ShownTextDoesNotDependOnChunking)
{
    for (const char *name : samples) {
        SCOPED_TRACE(name);
        const QByteArray bytes = sample(name);
        const QList<ANSIRun> expected = ANSIText::parse(whole(bytes));
        // Without this check, an empty sample would make the comparisons below pass without
        // testing anything.
        ASSERT_FALSE(expected.isEmpty());
        // Tries two pieces with the cut at each byte in turn, so cuts also fall inside escape
        // sequences and multi-byte characters.
        for (qsizetype split = 1; split < bytes.size(); ++split) {
            const QString stored = emulated(bytes, [&](qsizetype at) { return at < split ? split : bytes.size(); });
            const QList<ANSIRun> shown = ANSIText::parse(stored);
            // Reports the first bad split and stops, since one fault would often repeat at many
            // positions with the same long output.
            if (shown != expected) {
                ADD_FAILURE() << "split at byte " << split;
                EXPECT_EQ(shown, expected);
                break;
            }
        }
        EXPECT_EQ(ANSIText::parse(emulated(bytes, [](qsizetype at) { return at + 1; })), expected) << "bytewise";
        const QString text = QString::fromUtf8(bytes);
        QStringList characters;
        ConsoleText::Cursor cursor;
        QString stored;
        for (qsizetype at = 0; at < text.size();) {
            // A surrogate pair is passed as one piece of two units, because half a pair is not a
            // character.
            const qsizetype length = text.at(at).isHighSurrogate() ? 2 : 1;
            stored = ConsoleText::appending(QStringView(text).sliced(at, length), std::move(stored), cursor);
            at += length;
        }
        EXPECT_EQ(ANSIText::parse(stored), expected) << "character by character";

        // The console's own path: decoded pieces written to an output run.
        vesk::OutputRun run;
        QStringDecoder decoder(QStringDecoder::Utf8);
        for (const char byte : bytes) {
            if (const QString piece = decoder.decode(QByteArrayView(&byte, 1)); !piece.isEmpty())
                run.write(piece);
        }
        // `text()` leaves out dropped chunks, so this holds as long as a sample fits in what the
        // run keeps.
        EXPECT_EQ(ANSIText::parse(run.text()), expected) << "output run";
    }
}

TEST(ROutputSamples, BaseROutputIsEmulated)
{
    const QString shown = ANSIText::strip(whole(sample("r-base-stdout.txt")));
    const QStringList lines = shown.split(u'\n');
    // One entry per line after carriage returns, backspaces and erase sequences have taken effect.
    // The list does not end with an empty string, because the sample has no final line feed and
    // `split` would add one otherwise.
    const QStringList expected = {
        "Base R terminal output",
        "  |" + QString(70, u'=') + "| 100%",
        QString(80, QChar(0x2588)),
        QString(80, u'='),
        // The first backspace takes back the space after the colon.
        "spinner:done",
        "aXc",
        "short",
        "         |erased head",
        "whole line cleared",
        "red across",
        "line feeds plain",
        "bold underline normal orange rgb bg",
        QString::fromUtf8("\u00e9t\u00e9 \U0001F600 caf\u00e8 X"),
        "Downloading 100% [==========]",
        "no final line feed",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ROutputSamples, StylesOfColouredOutput)
{
    const QList<ANSIRun> runs = ANSIText::parse(whole(sample("r-base-stdout.txt")));
    // Returns the style of the first run containing the text. When none does, it records a
    // failure, so the plain style it then returns cannot make an `isPlain` check pass unnoticed.
    const auto styleOf = [&](const QString &text) {
        for (const ANSIRun &run : runs) {
            if (run.text.contains(text))
                return run.style;
        }
        ADD_FAILURE() << "no run holds " << text.toStdString();
        return vesk::ANSIStyle();
    };
    using Color = vesk::ANSIStyle::Color;
    EXPECT_EQ(styleOf("line feeds").foreground, Color::palette(1));
    // The leading space matters: "line feeds plain" is one line but two runs, and the colour ends
    // before the space.
    EXPECT_TRUE(styleOf(" plain").isPlain());
    EXPECT_TRUE(styleOf("bold underline").bold);
    EXPECT_TRUE(styleOf("bold underline").underline);
    EXPECT_EQ(styleOf("orange").foreground, Color::palette(208));
    EXPECT_EQ(styleOf("rgb bg").background, Color::rgb(10, 20, 30));
    EXPECT_EQ(styleOf("Downloading").foreground, Color::palette(2));
    EXPECT_TRUE(styleOf(" 100% [").isPlain());

    const QList<ANSIRun> cli = ANSIText::parse(whole(sample("r-cli-stderr.txt")));
    // The phrases checked below may span several runs, so the run texts are joined before
    // searching.
    QString stripped;
    for (const ANSIRun &run : cli)
        stripped += run.text;
    // The hyperlink keeps its text only; the progress bar keeps its last frame.
    EXPECT_TRUE(stripped.contains(QString::fromUtf8("\u2139 See the docs\n")));
    EXPECT_FALSE(stripped.contains(u"https://"));
    EXPECT_TRUE(stripped.contains(u"100% | ETA:  0s"));
    // An earlier frame of the bar must have been overwritten, not left beside the last one.
    EXPECT_FALSE(stripped.contains(u"95% | ETA"));
}
