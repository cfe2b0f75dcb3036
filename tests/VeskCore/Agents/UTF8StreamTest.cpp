#include "UTF8Stream.h"

#include <gtest/gtest.h>

using namespace vesk;

// Every way of cutting the bytes in two decodes as the whole does.
TEST(UTF8Stream, DecodesAsTheWholeWhereverTheBytesAreCut)
{
    const QList<QByteArray> cases{
        QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!"),
        // A sequence cut off and then broken: Qt's own stateful decoder
        // loses the "a" after it.
        QByteArray("\xF2" "a\":1"),
        QByteArray("\xE2\x82" "ab"),
        QByteArray("x\xE0\x80y\xC0\xAF\xED\xA0\x80z\xFF"),
        QByteArray("ends cut \xF0\x9F\x98"),
        // A byte order mark is dropped only where the stream starts, never
        // where a chunk does.
        QByteArray("a\xEF\xBB\xBF" "b"),
        QByteArray("\xEF\xBB\xBF" "a\xEF\xBB\xBF\xEF\xBB\xBF"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"),
    };
    for (const QByteArray &bytes : cases) {
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE(bytes.toHex(' ').toStdString() + " cut at " + std::to_string(cut));
            UTF8Stream stream;
            QString text = stream.decode(bytes.first(cut));
            text += stream.decode(bytes.sliced(cut));
            text += stream.finish();
            EXPECT_EQ(text, QString::fromUtf8(bytes));
        }
    }
}

TEST(UTF8Stream, HoldsACutCharacterUntilItsRestArrives)
{
    UTF8Stream stream;
    EXPECT_EQ(stream.decode("a\xE2\x82"), QStringLiteral("a"));
    EXPECT_EQ(stream.decode("\xAC"), QString::fromUtf8("\xE2\x82\xAC"));
    EXPECT_EQ(stream.decode("\xC3"), QString());
    EXPECT_EQ(stream.finish(), QString(QChar::ReplacementCharacter));
}
