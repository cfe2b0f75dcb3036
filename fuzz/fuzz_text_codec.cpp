// Feeds arbitrary bytes to the text codec as the contents of a file.
//
// For every input it decodes as text, encoding the result again in the
// detected encoding and line ending (the file's own breaks when it mixes
// them) gives the input back byte for byte.
//
// The binary test agrees with itself on prefixes, in its own terms: only
// the first `sniffLength` bytes count, so data and its sniff get the same
// verdict; a UTF-16 mark makes every prefix of two bytes or more text; and
// without one, a NUL inside the sniff is decisive, so every prefix that
// holds it (and everything longer) is binary.
#include "Documents/TextFileCodec.h"

#include "FuzzCuts.h"

using namespace vesk;

namespace {

bool hasUTF16Mark(QByteArrayView data)
{
    return data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype sniff = TextFileCodec::sniffLength;
    const bool binary = TextFileCodec::looksBinary(bytes);

    // Repeated past the sniff, the data keeps its verdict.
    QByteArray longer = bytes.toByteArray();
    while (!longer.isEmpty() && longer.size() <= sniff)
        longer += longer;
    FUZZ_CHECK(TextFileCodec::looksBinary(longer) == TextFileCodec::looksBinary(longer.first(std::min(longer.size(), sniff))),
               "the binary verdict depends only on the sniff");
    FUZZ_CHECK(TextFileCodec::looksBinary(longer) == binary || bytes.size() < sniff,
               "bytes beyond the sniff change the binary verdict");

    const qsizetype nul = bytes.first(std::min(bytes.size(), sniff)).indexOf('\0');
    for (qsizetype k = 1; k <= bytes.size(); k += 1 + k / 8) {
        const bool prefixBinary = TextFileCodec::looksBinary(bytes.first(k));
        if (hasUTF16Mark(bytes) && k >= 2)
            FUZZ_CHECK(!prefixBinary, "a prefix with a UTF-16 mark is binary");
        else if (nul >= 0 && k > nul)
            FUZZ_CHECK(prefixBinary, "a prefix holding a NUL is text");
    }
    if (hasUTF16Mark(bytes))
        FUZZ_CHECK(!binary, "data with a UTF-16 mark is binary");
    else if (nul >= 0)
        FUZZ_CHECK(binary, "data with a NUL in its sniff is text");

    if (TextFileCodec::isValidUTF8(bytes))
        FUZZ_CHECK(TextFileCodec::isUTF8Prefix(bytes), "valid UTF-8 is not a UTF-8 prefix");
    if (TextFileCodec::isValidUTF8(longer))
        FUZZ_CHECK(TextFileCodec::isUTF8Prefix(longer), "long valid UTF-8 is not a UTF-8 prefix");

    const std::optional<DecodedText> decoded = TextFileCodec::decode(bytes);
    if (!decoded) {
        FUZZ_CHECK(binary || hasUTF16Mark(bytes), "text that is neither binary nor UTF-16 is refused");
        FUZZ_CHECK(!TextFileCodec::decodeText(bytes), "decodeText accepts what decode refuses");
        return 0;
    }
    FUZZ_CHECK(!binary, "binary data decodes as text");
    FUZZ_CHECK(!decoded->text.contains(u'\r'), "decoded text holds a CR");
    FUZZ_CHECK(TextFileCodec::decodeText(bytes) == decoded->text, "decodeText differs from decode");
    const std::optional<QByteArray> written = decoded->mixedText
        ? TextFileCodec::encodeAsIs(*decoded->mixedText, decoded->encoding)
        : TextFileCodec::encode(decoded->text, decoded->encoding, decoded->lineEnding);
    FUZZ_CHECK(written.has_value(), "decoded text cannot be written back in its own encoding");
    FUZZ_CHECK(*written == bytes, "decoding and encoding again changes the bytes");
    return 0;
}
