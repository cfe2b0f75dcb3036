/*
 * Feeds text in chunks to a tail that keeps the last lines of a stream, and checks its two views.
 * lines() holds the completed lines, while text() adds the one still waiting for its line break.
 * Both drop blank lines, trim the others and cut them at 400 characters.
 */
#include "Agents/LineTail.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using vesk::LineTail;

namespace {
QStringList numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}
} // namespace

TEST(LineTail, ChunkTable)
{
    const QString long1000(1000, u'x');
    const QString long400(400, u'x');
    // An emoji with a modifier and a combining accent: one character each.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString accented = QStringLiteral("e\u0301");
    struct Case {
        const char *name;
        qsizetype limit;
        QStringList chunks;
        QStringList lines;
        QString text;
    };
    const Case cases[] = {
        {"split line", 20, {"a\nb", "c\n"}, {"a", "bc"}, "a\nbc"},
        {"blank lines", 20, {"   \n\t\n"}, {}, ""},
        {"trimmed, carriage return kept", 20, {"  err\r\n\u00a0x\t\n"}, {"err\r", "x"}, "err\r\nx"},
        {"pending line", 20, {"done\npart"}, {"done"}, "done\npart"},
        {"blank pending line", 20, {"done\n   "}, {"done"}, "done"},
        {"25 lines at 20", 20, {numbered(1, 25).join(u'\n') + u'\n'}, numbered(6, 25), numbered(6, 25).join(u'\n')},
        {"pending pushes oldest out", 20, {numbered(1, 20).join(u'\n') + u'\n', "tail"}, numbered(1, 20),
         (numbered(2, 20) << "tail").join(u'\n')},
        {"long complete line", 20, {long1000 + u'\n'}, {long400}, long400},
        {"long pending line", 20, {long1000}, {}, long400},
        {"graphemes at the cut", 20, {QString(399, u'a') + thumbs + accented + u'\n'}, {QString(399, u'a') + thumbs},
         QString(399, u'a') + thumbs},
        {"limit 0", 0, {"a\nb\nc"}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineTail tail(c.limit);
        for (const QString &chunk : c.chunks)
            tail.append(chunk);
        EXPECT_EQ(tail.lines(), c.lines);
        EXPECT_EQ(tail.text(), c.text);
    }
}

TEST(LineTail, LongPendingLineKeptWholeUntilCompleted)
{
    LineTail tail(20);
    tail.append(QString(1000, u'x'));
    // Completes a line of 1,001 characters, of which the first 400 are shown.
    tail.append(QStringLiteral("y\n"));
    EXPECT_EQ(tail.lines(), QStringList{QString(400, u'x')});
    // If removeAll() kept this pending z, the line break below would turn it into a line before
    // "new".
    tail.append(QStringLiteral("z"));
    tail.removeAll();
    EXPECT_EQ(tail.text(), QString());
    EXPECT_EQ(tail.limit(), 20);
    tail.append(QStringLiteral("\nnew\n"));
    EXPECT_EQ(tail.lines(), QStringList{"new"});
}
