/*
 * Prints a decoded text on one line, encoding and line ending first, with control and non-ASCII
 * characters escaped so that they show.
 */
#include "Documents/DecodedText.h"

#include <ostream>

namespace vesk {

void PrintTo(const DecodedText &decoded, std::ostream *os)
{
    *os << "DecodedText{" << decoded.encoding.rawValue().toStdString() << ", "
        << decoded.lineEnding.rawValue().toStdString() << ", \"";
    for (QChar c : decoded.text) {
        if (c == u'\n')
            *os << "\\n";
        else if (c == u'\r')
            *os << "\\r";
        else if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            *os << "\\u{" << std::hex << int(c.unicode()) << std::dec << "}";
        else
            *os << char(c.unicode());
    }
    *os << "\"}";
}

} // namespace vesk
