/*
 * Accumulates hex digits in a 64-bit value and takes the colour from its lowest 24 bits.
 */
#include "Support/HexColor.h"

#include <QString>

namespace vesk {

QColor HexColor::color(QStringView text)
{
    // The hashes go before the sign is looked for, so "#+FF0000" is red while "+#FF0000" keeps its
    // "#" and gives black.
    while (text.startsWith(u'#'))
        text = text.mid(1);
    while (text.endsWith(u'#'))
        text.chop(1);
    if (text.startsWith(u'+'))
        text = text.mid(1);
    quint64 value = 0;
    // More than 16 digits do not fit 64 bits.
    bool ok = !text.isEmpty() && text.size() <= 16;
    for (qsizetype i = 0; ok && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        ok = digit >= 0;
        value = value * 16 + quint64(ok ? digit : 0);
    }
    if (!ok)
        value = 0;
    // Short forms are not expanded: "#F00" is 0x000F00, so red 0, green 15, blue 0.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace vesk
