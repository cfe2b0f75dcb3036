/*
 * Converts between the bytes of a text file and a QString. Decoding goes through decodeRaw, which
 * refuses binary data, picks the encoding from the mark or by trying decoders from strict to
 * lenient, and returns the text with its line breaks untouched; decode and decodeText then
 * normalize the breaks. Encoding runs the other way: encode applies the line ending, and
 * encodeAsIs puts the mark first and appends the bytes. Failure is reported as an empty optional.
 * The sniffing functions look at no more than the first sniffLength bytes, so their answer says
 * nothing about the rest of a longer file.
 */
#include "Documents/TextFileCodec.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

using Bytes = QByteArrayView;

// char may be signed, and then a comparison such as >= 0x80 would fail for just the bytes it is
// meant to find.
inline uchar byteAt(Bytes data, qsizetype i) noexcept
{
    return uchar(data[i]);
}

// Windows-1252 in 0x80–0x9F; 0 marks the five bytes it leaves undefined.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::optional<TextFileEncoding> bom(Bytes data) noexcept
{
    // The size is tested before the bytes are read, so data shorter than a mark simply has none.
    if (data.size() >= 3 && byteAt(data, 0) == 0xEF && byteAt(data, 1) == 0xBB && byteAt(data, 2) == 0xBF)
        return TextFileEncoding::utf8BOM;
    if (data.size() >= 2 && byteAt(data, 0) == 0xFE && byteAt(data, 1) == 0xFF)
        return TextFileEncoding::utf16BE;
    if (data.size() >= 2 && byteAt(data, 0) == 0xFF && byteAt(data, 1) == 0xFE)
        return TextFileEncoding::utf16LE;
    return std::nullopt;
}

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when it is
// malformed (Unicode's table of well-formed byte sequences).
inline int utf8SequenceLength(Bytes data, qsizetype i) noexcept
{
    const uchar lead = byteAt(data, i);
    if (lead < 0x80)
        return 1;
    const qsizetype left = data.size() - i;
    // Tests the bound before it reads, so a sequence cut off by the end of the data counts as
    // malformed.
    auto continuation = [&](qsizetype k, uchar low = 0x80, uchar high = 0xBF) {
        return k < left && byteAt(data, i + k) >= low && byteAt(data, i + k) <= high;
    };
    // The leads 0xC0 and 0xC1 are left out: they could only spell values below 0x80, which must
    // take one byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be an overlong form of a value under 0x800.
        // After 0xED one above 0x9F would encode a surrogate, 0xD800 to 0xDFFF.
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same limits for four bytes: F0 90 80 80 is U+10000, the first value that needs them,
        // and F4 8F BF BF is U+10FFFF, the last one there is.
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

std::optional<QString> decodeUTF8(Bytes data)
{
    QString text;
    text.resize(data.size()); // a byte never makes more than one UTF-16 unit
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype length = 0;
    const qsizetype size = data.size();
    qsizetype i = 0;
    const uchar *bytes = reinterpret_cast<const uchar *>(data.data());
    while (i < size) {
        // ASCII eight bytes at a time: most of a source file.
        while (i + 8 <= size) {
            quint64 word;
            // Copied, not read through a cast pointer, because `bytes + i` need not be aligned for
            // a 64-bit read.
            std::memcpy(&word, bytes + i, 8);
            // The mask picks the top bit of each of the eight bytes, so the test does not depend
            // on the machine's byte order.
            if (word & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[length + k] = bytes[i + k];
            length += 8;
            i += 8;
        }
        // The fast loop may have used up the data, and the read below would then go past the end.
        if (i >= size)
            break;
        const uchar lead = byteAt(data, i);
        // Reached for ASCII that shares its eight bytes with something else, and for the last few
        // bytes of the data.
        if (lead < 0x80) {
            out[length++] = lead;
            ++i;
            continue;
        }
        const int n = utf8SequenceLength(data, i);
        if (n == 0)
            return std::nullopt;
        // The lead gives its low bits and each further byte gives six. E2 82 AC is 0x2000 | 0x80 |
        // 0x2C, which is U+20AC, "€". The length check above has already ruled out values that
        // must not occur.
        char32_t scalar = 0;
        if (n == 2)
            scalar = char32_t(lead & 0x1F) << 6 | (byteAt(data, i + 1) & 0x3F);
        else if (n == 3)
            scalar = char32_t(lead & 0x0F) << 12 | char32_t(byteAt(data, i + 1) & 0x3F) << 6
                     | (byteAt(data, i + 2) & 0x3F);
        else
            scalar = char32_t(lead & 0x07) << 18 | char32_t(byteAt(data, i + 1) & 0x3F) << 12
                     | char32_t(byteAt(data, i + 2) & 0x3F) << 6 | (byteAt(data, i + 3) & 0x3F);
        // Two units for four bytes, so the output still fits the size reserved at the start.
        if (scalar >= 0x10000) {
            out[length++] = QChar::highSurrogate(scalar);
            out[length++] = QChar::lowSurrogate(scalar);
        } else {
            out[length++] = char16_t(scalar);
        }
        i += n;
    }
    text.truncate(length);
    return text;
}

std::optional<QString> decodeUTF16(Bytes data, bool bigEndian)
{
    // An odd byte count would leave half a unit at the end.
    if (data.size() % 2 != 0)
        return std::nullopt;
    const qsizetype count = data.size() / 2;
    QString text;
    text.resize(count);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype k = 0; k < count; ++k) {
        const uchar first = byteAt(data, 2 * k);
        const uchar second = byteAt(data, 2 * k + 1);
        out[k] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    // A second pass over the finished units refuses surrogates without a partner, so the text
    // returned is well-formed UTF-16.
    for (qsizetype k = 0; k < count; ++k) {
        if (QChar::isHighSurrogate(out[k])) {
            if (k + 1 >= count || !QChar::isLowSurrogate(out[k + 1]))
                return std::nullopt;
            // Steps over the low half of a good pair; the next turn would otherwise take it for an
            // unpaired one.
            ++k;
        } else if (QChar::isLowSurrogate(out[k])) {
            return std::nullopt;
        }
    }
    return text;
}

std::optional<QString> decodeWindows1252(Bytes data)
{
    QString text;
    text.resize(data.size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar byte = byteAt(data, i);
        if (byte >= 0x80 && byte <= 0x9F) {
            const char16_t unit = windows1252High[byte - 0x80];
            // One undefined byte, such as 0x81, refuses the whole text, and decodeLegacy then
            // turns to Latin 1. A defined one is looked up: 0x80 is entry 0, 0x20AC.
            if (unit == 0)
                return std::nullopt;
            out[i] = unit;
        } else {
            // Outside 0x80 to 0x9F the byte's value is also its code point.
            out[i] = byte;
        }
    }
    return text;
}

// Cannot fail, since each byte value is a code point of its own. That is why it comes last.
QString decodeLatin1(Bytes data)
{
    return QString::fromLatin1(data.data(), data.size());
}

DecodedText finish(const QString &raw, TextFileEncoding encoding)
{
    // The line ending is detected on the raw text, because normalizing removes what tells the
    // endings apart.
    DecodedText decoded{LineEnding::normalize(raw), encoding, LineEnding::detect(raw), std::nullopt};
    // Normalized text no longer says which break stood where, so the raw text is kept along with
    // it when the breaks are mixed.
    if (LineEnding::isMixed(raw))
        decoded.mixedText = raw;
    return decoded;
}

// The text as the file holds it, line breaks and all, and its encoding.
struct RawText {
    QString text;
    TextFileEncoding encoding;
};

RawText decodeLegacy(Bytes data)
{
    if (std::optional<QString> text = decodeWindows1252(data))
        return {std::move(*text), TextFileEncoding::windows1252};
    return {decodeLatin1(data), TextFileEncoding::latin1};
}

// Binary data and UTF-16 that does not decode give none. Order: UTF-16 by
// mark, UTF-8 (after a mark, then without), Windows-1252, ISO Latin 1.
std::optional<RawText> decodeRaw(Bytes data)
{
    // Must come first: Latin 1 accepts any bytes, so without this test no binary file would ever
    // be refused.
    if (TextFileCodec::looksBinary(data))
        return std::nullopt;
    const std::optional<TextFileEncoding> mark = bom(data);
    if (mark == TextFileEncoding::utf16BE || mark == TextFileEncoding::utf16LE) {
        // The two bytes of the mark are cut off so that they do not become a character of the
        // text.
        std::optional<QString> text = decodeUTF16(data.sliced(2), *mark == TextFileEncoding::utf16BE);
        if (!text)
            return std::nullopt;
        return RawText{std::move(*text), *mark};
    }
    if (mark == TextFileEncoding::utf8BOM) {
        if (std::optional<QString> text = decodeUTF8(data.sliced(3)))
            return RawText{std::move(*text), TextFileEncoding::utf8BOM};
        // The whole data is passed on, mark included. Its three bytes become ordinary characters,
        // and writing the text in the same encoding gives them back.
        return decodeLegacy(data);
    }
    if (std::optional<QString> text = decodeUTF8(data))
        return RawText{std::move(*text), TextFileEncoding::utf8};
    return decodeLegacy(data);
}

void appendUTF8(QByteArray &out, const QString &text)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    // Sized exactly first: appending byte by byte is slow for large files.
    qsizetype needed = 0;
    // This count and the writing loop below must agree for each character, because that loop
    // writes through a bare pointer without a bound.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = in[i];
        if (unit < 0x80)
            needed += 1;
        else if (unit < 0x800)
            needed += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
            needed += 4, ++i;
        else
            needed += 3; // also an unpaired surrogate, written as U+FFFD
    }
    // `out` may already hold a byte order mark, so the text goes after what is there.
    const qsizetype start = out.size();
    out.resize(start + needed);
    uchar *bytes = reinterpret_cast<uchar *>(out.data()) + start;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = in[i];
        if (scalar < 0x80) {
            *bytes++ = uchar(scalar);
            continue;
        }
        // Taking the low half here with ++i matches the skip in the counting loop.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
            scalar = QChar::surrogateToUcs4(char16_t(scalar), in[++i]);
        else if (QChar::isSurrogate(scalar))
            scalar = QChar::ReplacementCharacter;
        // Each branch writes all bytes but the last, which the line after them shares. U+00E9
        // gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
        if (scalar < 0x800) {
            *bytes++ = uchar(0xC0 | scalar >> 6);
        } else if (scalar < 0x10000) {
            *bytes++ = uchar(0xE0 | scalar >> 12);
            *bytes++ = uchar(0x80 | (scalar >> 6 & 0x3F));
        } else {
            *bytes++ = uchar(0xF0 | scalar >> 18);
            *bytes++ = uchar(0x80 | (scalar >> 12 & 0x3F));
            *bytes++ = uchar(0x80 | (scalar >> 6 & 0x3F));
        }
        *bytes++ = uchar(0x80 | (scalar & 0x3F));
    }
}

// Unlike appendUTF8, which replaces an unpaired surrogate, this refuses it. On false, `out` is
// left partly filled and must be dropped.
bool appendUTF16(QByteArray &out, const QString &text, bool bigEndian)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    const qsizetype start = out.size();
    out.resize(start + 2 * size);
    char *bytes = out.data() + start;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = in[i];
        // A high half looks ahead and a low half looks back, so both halves of a pair are written
        // by their own turn of the loop. In D800 DC00 DC00 the last unit follows a low half and is
        // refused.
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(in[i + 1]))
                return false;
        } else if (QChar::isLowSurrogate(unit) && (i == 0 || !QChar::isHighSurrogate(in[i - 1]))) {
            return false;
        }
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    return true;
}

std::optional<uchar> windows1252Byte(char16_t unit) noexcept
{
    // These code points equal their byte. U+0080 to U+009F do not pass here, and as the table
    // holds none of them they end with no byte.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return uchar(unit);
    for (int k = 0; k < 32; ++k) {
        // The table is searched backwards from character to byte: U+201C stands at index 19 and
        // gives 0x93.
        if (windows1252High[k] != 0 && windows1252High[k] == unit)
            return uchar(0x80 + k);
    }
    return std::nullopt;
}

bool appendSingleByte(QByteArray &out, const QString &text, bool windows1252)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    // Going unit by unit is enough: a surrogate is above 0xFF and not in the Windows-1252 table,
    // so a character made of two units fails in both encodings.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (windows1252) {
            const std::optional<uchar> byte = windows1252Byte(unit);
            if (!byte)
                return false;
            bytes[i] = char(*byte);
        } else {
            if (unit > 0xFF)
                return false;
            bytes[i] = char(unit);
        }
    }
    return true;
}

} // namespace

namespace TextFileCodec {

// Applies the same sequence rules as decodeUTF8 but builds no text, so the two agree on what is
// valid.
bool isValidUTF8(QByteArrayView data) noexcept
{
    qsizetype i = 0;
    const qsizetype size = data.size();
    while (i < size) {
        if (byteAt(data, i) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8SequenceLength(data, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool hasNULBytes(QByteArrayView data) noexcept
{
    // A NUL after the first sniffLength bytes goes unnoticed.
    return data.first(std::min(data.size(), sniffLength)).contains('\0');
}

bool looksBinary(QByteArrayView data) noexcept
{
    // Tested first, because plain English text in UTF-16 has a NUL in every other byte and would
    // look binary below.
    if (const std::optional<TextFileEncoding> mark = bom(data);
        mark == TextFileEncoding::utf16LE || mark == TextFileEncoding::utf16BE)
        return false;
    const Bytes sniff = data.first(std::min(data.size(), sniffLength));
    if (sniff.contains('\0'))
        return true;
    if (sniff.isEmpty())
        return false;
    // Counted without branches, so that the loop runs many bytes a step: a
    // search sniffs every file it reads.
    qsizetype controls = 0;
    for (const char c : sniff) {
        const uchar byte = uchar(c);
        // Tab, line feed, form feed, carriage return and escape occur in text and are not counted.
        // The single & keeps the test free of branches.
        controls += qsizetype((byte < 0x20) & (byte != 0x09) & (byte != 0x0A) & (byte != 0x0C) & (byte != 0x0D)
                              & (byte != 0x1B));
    }
    // Binary when more than a tenth are control bytes: of 100 bytes, 10 still pass as text and 11
    // do not.
    return sniff.size() < 10 * controls;
}

bool isUTF8Prefix(QByteArrayView data) noexcept
{
    const Bytes sniff = data.first(std::min(data.size(), sniffLength));
    if (isValidUTF8(sniff))
        return true;
    // The sniff was the whole data, so no cut can explain the malformed sequence.
    if (data.size() <= sniffLength)
        return false;
    // The sniff may end inside a character. The longest takes four bytes, so at most three of them
    // can be left dangling, and dropping up to three is enough.
    for (qsizetype cut = 1; cut <= 3; ++cut) {
        if (isValidUTF8(sniff.first(sniff.size() - cut)))
            return true;
    }
    return false;
}

std::optional<DecodedText> decode(QByteArrayView data)
{
    std::optional<RawText> raw = decodeRaw(data);
    if (!raw)
        return std::nullopt;
    return finish(raw->text, raw->encoding);
}

std::optional<QString> decodeText(QByteArrayView data)
{
    std::optional<RawText> raw = decodeRaw(data);
    if (!raw)
        return std::nullopt;
    // Leaves out the line ending detection and the raw copy that decode makes, for callers that
    // need just the text.
    return LineEnding::normalize(raw->text);
}

std::optional<QByteArray> encode(const QString &text, TextFileEncoding encoding, LineEnding lineEnding)
{
    // The breaks are applied before encoding, so they are written in the target encoding like the
    // rest of the text.
    return encodeAsIs(lineEnding.apply(text), encoding);
}

std::optional<QByteArray> encodeAsIs(const QString &written, TextFileEncoding encoding)
{
    // The mark goes in first, and the append functions add the text after it.
    QByteArray out = encoding.byteOrderMark();
    switch (encoding) {
    case TextFileEncoding::utf8:
    case TextFileEncoding::utf8BOM:
        // Has no failure to report, as each code point has a UTF-8 form and unpaired surrogates
        // are replaced.
        appendUTF8(out, written);
        return out;
    case TextFileEncoding::utf16LE:
    case TextFileEncoding::utf16BE:
        if (!appendUTF16(out, written, encoding == TextFileEncoding::utf16BE))
            return std::nullopt;
        return out;
    case TextFileEncoding::windows1252:
    case TextFileEncoding::latin1:
        // A character the encoding lacks gives no bytes at all, so a caller never gets a file with
        // letters missing.
        if (!appendSingleByte(out, written, encoding == TextFileEncoding::windows1252))
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

} // namespace TextFileCodec

} // namespace vesk
