/*
 * Checks how chunks of output are written onto stored text the way a terminal draws a line:
 * carriage return, backspace and erases change the last line, and finished lines stay as they are.
 * What carries over between chunks is the text and a Cursor, which holds the distance from the end
 * and any sequence still cut off. written() passes both from one call to the next, so a cursor has
 * to stay with the text it was returned for.
 */
#include "Console/ConsoleText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

using vesk::ConsoleText::Cursor;
namespace ConsoleText = vesk::ConsoleText;

namespace {

struct Written {
    QString text;
    Cursor cursor;
};

Written written(const QStringList &chunks, const QString &stored = {})
{
    // The cursor starts out fresh, which puts the first chunk at the end of the stored text with
    // nothing pending.
    Written result{stored, {}};
    for (const QString &chunk : chunks)
        result.text = ConsoleText::appending(chunk, std::move(result.text), result.cursor);
    return result;
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(ConsoleText, LineEmulationTable)
{
    struct Case {
        const char *name;
        QStringList chunks;
        const char *text;
        // Counted back from the end of the text: after "10%" and a carriage return it is 3, and 0
        // means that new text is appended.
        qsizetype fromEnd;
        // The start of a sequence that the chunk cut off. It is kept out of the text and put
        // before the next chunk, so "[3" and then "1mY" still give a red Y.
        const char *pending;
        const char *stored = "";
    };
    // An erase moves no text: mode 2 after "abc" and a backspace leaves column 2, so x lands
    // behind two blanks, and mode 1 also blanks the character under the cursor. "1;2" is not read
    // as mode 1, which would leave " bc". Overwriting changes one character's style and not its
    // neighbour's, so the line is written again with full sequences such as "[0;31m", whereas a
    // chunk that needs no emulation keeps its own.
    const Case cases[] = {
        {"plain append", {"b"}, "ab", 0, "", "a"},
        {"progress frame", {"10%\r"}, "10%", 3, ""},
        {"progress frames", {"10%\r", "20%\r"}, "20%", 3, ""},
        {"progress done", {"10%\r", "20%\r", "done\n"}, "done\n", 0, ""},
        {"CR overwrites", {"abc\rX"}, "Xbc", 2, ""},
        {"BS overwrites", {"abc\b\bX"}, "aXc", 1, ""},
        {"BS at line start", {"\bx"}, "x", 0, ""},
        {"LF ends the whole line", {"abc\rX\n"}, "Xbc\n", 0, ""},
        {"CR LF becomes LF", {"a\r\nb"}, "a\nb", 0, ""},
        {"CR and LF in separate chunks", {"a\r", "\nb"}, "a\nb", 0, ""},
        {"erase to end", {"abc\r\x1b[K"}, "", 0, ""},
        {"erase to start", {"abcdef\r\x1b[1K"}, " bcdef", 6, ""},
        {"erase line keeps the column", {"abc\b\x1b[2Kx"}, "  x", 0, ""},
        {"erase mode from the whole parameter string", {"abc\r\x1b[1;2K"}, "", 0, ""},
        {"unknown erase mode", {"abc\r\x1b[7K"}, "abc", 3, ""},
        {"styles recorded per character", {"\x1b[31mab\r\x1b[0mX"}, "X\x1b[0;31mb\x1b[0m", 1, ""},
        {"escape cut across chunks", {"x\r\x1b[3"}, "x", 1, "\x1b[3"},
        {"escape completed next chunk", {"x\r\x1b[3", "1mY"}, "\x1b[0;31mY", 0, ""},
        {"pen recorded without characters", {"\r\x1b[1m"}, "\x1b[0;1m", 0, ""},
        {"pen read back from the live line", {"\r\x1b[1m", "\ra"}, "\x1b[0;1ma", 0, ""},
        {"plain chunk kept verbatim", {"a\x1b[31mb\x1b[?25l\tc\n"}, "a\x1b[31mb\x1b[?25l\tc\n", 0, ""},
        // What a terminal does not draw takes no place in the line.
        {"a bell and a clear screen before a carriage return", {"A\x1b[2J\x07\r\bB\n"}, "B\n", 0, ""},
        {"a bell without CR", {"a\x07" "b\n"}, "ab\n", 0, ""},
        {"C0, DEL and C1 controls", {"a\x01\x0c\x7f\u0085\u009bb"}, "ab", 0, ""},
        {"an OSC ended by a bell", {"a\x1b]8;;https://r-project.org\x07R\x1b]8;;\x07\n"}, "aR\n", 0, ""},
        // An erase changes what is written even without CR or BS, so chunks
        // that hold one, or may once their cut-off end arrives, are emulated.
        {"erase without CR", {"keep\x1b[1K|x\n"}, "    |x\n", 0, ""},
        {"erase cut between chunks", {"keep\x1b[", "2K|x"}, "    |x", 0, ""},
        {"ESC cut between chunks", {"keep\x1b", "[2K|x"}, "    |x", 0, ""},
        {"finished lines stay untouched", {"\rz"}, "one\r\x1b[31m\nzwo", 2, "", "one\r\x1b[31m\ntwo"},
        {"osc dropped on the slow path", {"a\x1b]0;title\x07" "b\r"}, "ab", 2, ""},
        {"osc ended by CR", {"a\x1b]0;t\rX"}, "X", 0, ""},
        {"osc cut off", {"a\r\x1b]8;;http"}, "a", 1, "\x1b]8;;http"},
        {"charset selection", {"a\x1b(Bb\r"}, "ab", 2, ""},
        {"BS over an emoji", {"a\U0001F600\bX"}, "aX", 0, ""},
        {"BS over a combining sequence", {"ae\u0301\bX"}, "aX", 0, ""},
        {"BS over a flag", {"a\U0001F1E9\U0001F1EA\bX"}, "aX", 0, ""},
        {"overwrite wide with narrow", {"\u00e9\U0001F600z\rab"}, "abz", 1, ""},
        {"final with combining mark is not consumed", {"\r\x1b[m\u0301"}, "m\u0301", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList chunks;
        for (const QString &chunk : c.chunks)
            chunks.append(chunk);
        const Written result = written(chunks, u8(c.stored));
        EXPECT_EQ(result.text, u8(c.text));
        EXPECT_EQ(result.cursor, (Cursor{c.fromEnd, u8(c.pending)}));
    }
}

TEST(ConsoleText, FreshCursorOverload)
{
    // Without a cursor, writing begins at the end of the text; the carriage return goes back to
    // the start of "cd" only, and "ab" is not touched.
    EXPECT_EQ(ConsoleText::appending(u"\rX", QStringLiteral("ab\ncd")), QStringLiteral("ab\nXd"));
}
