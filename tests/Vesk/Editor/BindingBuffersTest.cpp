#include "Editor/BindingBuffers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

// Whatever the host keeps, every hand-out holds the current text and no
// text handed out earlier changes.
TEST(BindingBuffers, HandOutsHoldTheTextAndNeverChangeOldOnes)
{
    QRandomGenerator random(42);
    BindingBuffers buffers;
    QString text = QStringLiteral("x <- 1\ny <- 2\n");
    QString host = buffers.handOut(text);
    QList<QPair<QString, QString>> kept;
    for (int step = 0; step < 400; ++step) {
        const int edits = 1 + random.bounded(3);
        for (int i = 0; i < edits; ++i) {
            const qint64 at = random.bounded(int(text.size() + 1));
            const qint64 length = random.bounded(int(std::min<qint64>(4, text.size() - at) + 1));
            const QString piece = QString(QLatin1Char(char('a' + random.bounded(26)))).repeated(random.bounded(3));
            text.replace(at, length, piece);
            buffers.recordEdit({at, length}, piece);
        }
        if (step % 97 == 0)
            buffers.reset();
        host = buffers.handOut(text);
        ASSERT_EQ(host, text) << "step " << step;
        // Now and then the host holds on to a text, as an autosave might.
        if (step % 13 == 0)
            kept.append({host, QString(host.constData(), host.size())});
    }
    for (const auto &[held, copy] : kept)
        EXPECT_EQ(held, copy);
}
