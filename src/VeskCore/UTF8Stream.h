#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vesk {

// UTF-8 that arrives in chunks, decoded as the whole would be: a character
// cut between two chunks waits for its rest, and invalid bytes become
// U+FFFD exactly as QString::fromUtf8 makes them of the whole. (Qt's
// stateful decoder loses the byte after a sequence that a chunk cut off
// and the next one breaks.)
class UTF8Stream {
public:
    QString decode(QByteArrayView chunk);
    // What is held back, once the stream is over.
    QString finish();

    // The bytes decoded as QString::fromUtf8 decodes them, but for a byte
    // order mark at their start, which is kept as U+FEFF: for bytes in the
    // middle of a stream.
    static QString keepingMarks(QByteArrayView bytes);

private:
    QString decoded(QByteArrayView bytes);

    QByteArray m_held;
    // Whether any bytes were decoded yet.
    bool m_started = false;
};

} // namespace vesk
