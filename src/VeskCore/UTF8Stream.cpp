#include "UTF8Stream.h"

#include <utility>

namespace vesk {

namespace {

// How many bytes a sequence with this lead byte takes; 0 for a byte that
// leads none.
int sequenceLength(uchar lead) noexcept
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

QString UTF8Stream::keepingMarks(QByteArrayView bytes)
{
    QString text;
    static constexpr char mark[] = "\xEF\xBB\xBF";
    while (bytes.startsWith(QByteArrayView(mark, 3))) {
        text += QChar(0xFEFF);
        bytes = bytes.sliced(3);
    }
    return text + QString::fromUtf8(bytes);
}

QString UTF8Stream::decoded(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    // QString::fromUtf8 drops a byte order mark that opens its bytes: right
    // at the stream's start, where the whole would drop it too, but not
    // where a later chunk happens to start with one.
    const bool started = std::exchange(m_started, true);
    return started ? keepingMarks(bytes) : QString::fromUtf8(bytes);
}

QString UTF8Stream::decode(QByteArrayView chunk)
{
    m_held.append(chunk);
    // Hold back a last sequence the chunk may have cut off: its lead byte
    // and the continuation bytes after it, fewer than it needs.
    qsizetype keep = 0;
    for (qsizetype back = 1; back <= 3 && back <= m_held.size(); ++back) {
        const uchar byte = uchar(m_held[m_held.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (sequenceLength(byte) > back)
            keep = back;
        break;
    }
    const QString text = decoded(QByteArrayView(m_held).first(m_held.size() - keep));
    m_held.remove(0, m_held.size() - keep);
    return text;
}

QString UTF8Stream::finish()
{
    const QString text = decoded(m_held);
    m_held.clear();
    return text;
}

} // namespace vesk
