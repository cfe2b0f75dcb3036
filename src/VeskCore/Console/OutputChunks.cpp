#include "Console/OutputChunks.h"

#include <algorithm>
#include <cstring>

namespace vesk::OutputChunks {

qsizetype lineBreaks(QByteArrayView text) noexcept
{
    return std::count(text.begin(), text.end(), '\n');
}

qsizetype lineCount(QByteArrayView text) noexcept
{
    if (text.isEmpty())
        return 0;
    return lineBreaks(text) + (text.back() == '\n' ? 0 : 1);
}

qsizetype scalarBoundary(QByteArrayView text, qsizetype position) noexcept
{
    qsizetype at = std::max<qsizetype>(position, 0);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return std::min(at, text.size());
}

} // namespace vesk::OutputChunks
