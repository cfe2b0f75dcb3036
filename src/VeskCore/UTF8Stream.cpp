#include "UTF8Stream.h"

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
    const QString text = QString::fromUtf8(QByteArrayView(m_held).first(m_held.size() - keep));
    m_held.remove(0, m_held.size() - keep);
    return text;
}

QString UTF8Stream::finish()
{
    const QString text = QString::fromUtf8(m_held);
    m_held.clear();
    return text;
}

} // namespace vesk
