/*
 * Checks how file bytes become text and turn back into the same bytes. Decoding picks an encoding,
 * normalizes line breaks to LF and remembers the prevailing one; encoding takes the text, encoding
 * and ending and reverses this. Files with mixed breaks also keep their raw text, since the
 * normalized form can't restore them. Several checks sit right at 8192 bytes, the length of the
 * opening stretch that the binary and UTF-8 prefix tests look at.
 */
#include "Documents/TextFileCodec.h"
#include "ValueAssertions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vesk;

namespace {

// fromHex skips characters that aren't hex digits, so a typing error in a table changes the bytes
// without any error message.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The last field stays empty, so a row built with this also expects that the file's breaks were
// not mixed.
DecodedText decoded(const QString &text, TextFileEncoding encoding, LineEnding ending = LineEnding::lf)
{
    return DecodedText{text, encoding, ending, std::nullopt};
}

// A file of mixed breaks keeps them beside the normalized text.
DecodedText mixed(const QString &text, const QString &raw, LineEnding ending)
{
    return DecodedText{text, TextFileEncoding::utf8, ending, raw};
}

} // namespace

TEST(TextFileCodec, DecodeTable)
{
    // The rows follow the order of decisions. A UTF-16 mark settles the encoding at once, and
    // malformed data after it fails with no fallback. Otherwise binary data is refused, then
    // strict UTF-8 is tried, then Windows-1252, and at last Latin-1, which has a character for
    // every byte.
    struct Case {
        const char *name;
        QByteArray bytes;
        // Empty means the bytes are refused: binary, or broken UTF-16.
        std::optional<DecodedText> expected;
    };
    // A UTF-8 mark is only trusted if the rest is valid; before a bad byte its three bytes turn
    // into visible Windows-1252 characters. One byte that Windows-1252 leaves undefined moves the
    // whole file to Latin-1: in f4908080 the 90 does so, and 80 then reads as U+0080, not as the
    // euro sign. Overlong forms, encoded surrogates and values above U+10FFFF aren't UTF-8 either.
    // In the mixed rows the most frequent break wins, so two CR beat one CRLF.
    const Case cases[] = {
        {"empty", {}, decoded({}, TextFileEncoding::utf8)},
        {"utf16LE mark alone", hex("fffe"), decoded({}, TextFileEncoding::utf16LE)},
        {"utf16BE mark alone", hex("feff"), decoded({}, TextFileEncoding::utf16BE)},
        {"utf16LE odd byte count", hex("fffe610062"), std::nullopt},
        {"utf16BE odd byte count", hex("feff00"), std::nullopt},
        {"utf16LE lone high surrogate", hex("fffe3dd86100"), std::nullopt},
        {"utf16LE high surrogate at end", hex("fffe61003dd8"), std::nullopt},
        {"utf16BE lone low surrogate", hex("feffde000061"), std::nullopt},
        {"utf16BE pair in wrong order", hex("feffde00d83d"), std::nullopt},
        {"utf16LE astral pair", hex("fffe3dd800de"), decoded(QString::fromUtf8("\xF0\x9F\x98\x80"), TextFileEncoding::utf16LE)},
        {"utf16 mark skips the binary test", hex("fffe610000000a00"), decoded(QStringLiteral("a").append(QChar(0)).append(u'\n'), TextFileEncoding::utf16LE)},
        {"utf16BE second mark is a character", hex("fefffeff0061"), decoded(QString(QChar(0xFEFF)) + u'a', TextFileEncoding::utf16BE)},
        {"utf16BE crlf", hex("feff0061000d000a0062"), decoded(QStringLiteral("a\nb"), TextFileEncoding::utf16BE, LineEnding::crlf)},
        {"utf8 mark", hex("efbbbf61"), decoded(QStringLiteral("a"), TextFileEncoding::utf8BOM)},
        {"utf8 mark then malformed", hex("efbbbfff"), decoded(QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF"), TextFileEncoding::windows1252)},
        {"utf8 four bytes", hex("f09f9880"), decoded(QString::fromUtf8("\xF0\x9F\x98\x80"), TextFileEncoding::utf8)},
        {"utf8 largest scalar", hex("f48fbfbf"), decoded(QString(QChar::highSurrogate(0x10FFFF)) + QChar::lowSurrogate(0x10FFFF), TextFileEncoding::utf8)},
        {"windows1252 letter", hex("636166e9"), decoded(QString::fromUtf8("caf\xC3\xA9"), TextFileEncoding::windows1252)},
        {"windows1252 euro", hex("3580"), decoded(QString::fromUtf8("5\xE2\x82\xAC"), TextFileEncoding::windows1252)},
        {"undefined 0x81 goes latin1", hex("618162"), decoded(QStringLiteral("a") + QChar(0x81) + u'b', TextFileEncoding::latin1)},
        {"undefined 0x8d goes latin1", hex("8d"), decoded(QString(QChar(0x8D)), TextFileEncoding::latin1)},
        {"undefined 0x8f goes latin1", hex("8f"), decoded(QString(QChar(0x8F)), TextFileEncoding::latin1)},
        {"undefined 0x90 goes latin1", hex("90"), decoded(QString(QChar(0x90)), TextFileEncoding::latin1)},
        {"undefined 0x9d goes latin1", hex("e99d"), decoded(QString::fromUtf8("\xC3\xA9\xC2\x9D"), TextFileEncoding::latin1)},
        {"overlong slash", hex("c0af"), decoded(QString::fromUtf8("\xC3\x80\xC2\xAF"), TextFileEncoding::windows1252)},
        {"overlong three bytes", hex("e080af"), decoded(QString::fromUtf8("\xC3\xA0\xE2\x82\xAC\xC2\xAF"), TextFileEncoding::windows1252)},
        {"encoded surrogate", hex("eda080"), decoded(QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC"), TextFileEncoding::windows1252)},
        {"above U+10FFFF", hex("f4908080"), decoded(QString::fromUtf8("\xC3\xB4") + QChar(0x90) + QChar(0x80) + QChar(0x80), TextFileEncoding::latin1)},
        {"lead byte F5", hex("f5"), decoded(QString::fromUtf8("\xC3\xB5"), TextFileEncoding::windows1252)},
        {"truncated at end", hex("61e282"), decoded(QString::fromUtf8("a\xC3\xA2\xE2\x80\x9A"), TextFileEncoding::windows1252)},
        {"bad byte far from the start", QByteArray(10000, 'a') + hex("e9"), decoded(QString(10000, u'a') + QChar(0xE9), TextFileEncoding::windows1252)},
        {"one crlf and one cr", QByteArray("a\r\nb\rc"), mixed(QStringLiteral("a\nb\nc"), QStringLiteral("a\r\nb\rc"), LineEnding::crlf)},
        {"one lf and one crlf", QByteArray("a\nb\r\nc"), mixed(QStringLiteral("a\nb\nc"), QStringLiteral("a\nb\r\nc"), LineEnding::lf)},
        {"two cr and one crlf", QByteArray("a\rb\rc\r\nd"), mixed(QStringLiteral("a\nb\nc\nd"), QStringLiteral("a\rb\rc\r\nd"), LineEnding::cr)},
        {"no break", QByteArray("abc"), decoded(QStringLiteral("abc"), TextFileEncoding::utf8)},
        {"NUL at 8191 is binary", QByteArray(8191, 'a') + QByteArray(1, '\0'), std::nullopt},
        {"NUL at 8192 is text", QByteArray(8192, 'a') + QByteArray(1, '\0'), decoded(QString(8192, u'a') + QChar(0), TextFileEncoding::utf8)},
        {"control bytes", QByteArray("\x01\x02\x03"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the text, encoding, line ending and raw mixed text together, so a row can fail
        // on any of them.
        EXPECT_EQ(TextFileCodec::decode(c.bytes), c.expected);
        // The search's decoding gives the same text, or none alike.
        EXPECT_EQ(TextFileCodec::decodeText(c.bytes),
                  c.expected ? std::optional<QString>(c.expected->text) : std::nullopt);
    }
}

TEST(TextFileCodec, BinaryTestCountsControlBytes)
{
    // Spreads the control bytes nine apart. 820 of them end at index 7371, inside the 8192 bytes;
    // more than 911 would run past the end.
    auto sniff = [](int controls, char control) {
        QByteArray data(8192, 'a');
        for (int i = 0; i < controls; ++i)
            data[i * 9] = control;
        return data + QByteArray(100, '\x01'); // beyond the sniff: never counted
    };
    // The limit is a tenth of the 8192 bytes, 819.2, so 820 control bytes are over it and 819 are
    // not. If the tail of 100 were counted, the second check would fail.
    EXPECT_TRUE(TextFileCodec::looksBinary(sniff(820, '\x01')));
    EXPECT_FALSE(TextFileCodec::looksBinary(sniff(819, '\x01')));
    // Vertical tab and backspace count as control bytes, unlike the characters in the loop below.
    EXPECT_TRUE(TextFileCodec::looksBinary(sniff(820, '\x0B')));
    EXPECT_TRUE(TextFileCodec::looksBinary(sniff(820, '\x08')));
    // None of these count, even when they fill the whole stretch: the usual blanks and breaks,
    // form feed, escape, DEL and bytes from 0x80 up.
    for (char harmless : {'\t', '\n', '\x0C', '\r', '\x1B', '\x7F', '\x80'}) {
        SCOPED_TRACE(int(uchar(harmless)));
        EXPECT_FALSE(TextFileCodec::looksBinary(QByteArray(8192, harmless)));
    }
    // The share is taken of the actual length, so one control byte alone is enough, while empty
    // data is not binary.
    EXPECT_TRUE(TextFileCodec::looksBinary(QByteArray("\x01")));
    EXPECT_FALSE(TextFileCodec::looksBinary({}));
    // After a UTF-16 mark NUL bytes are normal, so the test is skipped. A UTF-8 mark gives no such
    // exemption, as the next line shows.
    EXPECT_FALSE(TextFileCodec::looksBinary(hex("feff0000")));
    EXPECT_TRUE(TextFileCodec::looksBinary(hex("efbbbf00")));

    // Index 8191 is the last byte looked at; a NUL at 8192 goes unnoticed.
    EXPECT_TRUE(TextFileCodec::hasNULBytes(QByteArray(8191, 'a') + QByteArray(1, '\0')));
    EXPECT_FALSE(TextFileCodec::hasNULBytes(QByteArray(8192, 'a') + QByteArray(1, '\0')));
}

// Fixture files of every encoding and line ending, written out by hand, read
// and written back byte for byte.
TEST(TextFileCodec, FixturesRoundTripByteForByte)
{
    // The breaks are given as bytes of the fixture's own encoding, since LF is one byte in UTF-8
    // but two in UTF-16, in an order that depends on the variant. CRLF is put together from the
    // two.
    struct Fixture {
        const char *name;
        TextFileEncoding encoding;
        const char *mark;
        QList<const char *> lines; // hex, without breaks
        const char *lf;
        const char *cr;
        QString text; // LF-joined
    };
    const QString accents = QString::fromUtf8("x <- \"caf\xC3\xA9\"");
    const QString unicode = QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80");
    // Each fixture has two lines, so there is at least one break to detect even without a final
    // one. With two UTF-8 marks the first is the file's mark and the second stays in the text as
    // U+FEFF. The byte 81 in the last row is what separates Latin-1 from Windows-1252.
    const Fixture fixtures[] = {
        {"utf8", TextFileEncoding::utf8, "", {"78203c2d2022636166c3a922", "e282ac20f09f9880"}, "0a", "0d", accents + u'\n' + unicode},
        {"utf8 with BOM", TextFileEncoding::utf8BOM, "efbbbf", {"78203c2d2022636166c3a922", "e282ac20f09f9880"}, "0a", "0d", accents + u'\n' + unicode},
        {"utf8 with two marks", TextFileEncoding::utf8BOM, "efbbbf", {"efbbbf61", "62"}, "0a", "0d", QString(QChar(0xFEFF)) + QStringLiteral("a\nb")},
        {"utf16LE", TextFileEncoding::utf16LE, "fffe", {"78002000ac20", "3dd800de"}, "0a00", "0d00", QString::fromUtf8("x \xE2\x82\xAC\n\xF0\x9F\x98\x80")},
        {"utf16BE", TextFileEncoding::utf16BE, "feff", {"0078002020ac", "d83dde00"}, "000a", "000d", QString::fromUtf8("x \xE2\x82\xAC\n\xF0\x9F\x98\x80")},
        {"windows1252", TextFileEncoding::windows1252, "", {"78203c2d2022636166e922", "8093"}, "0a", "0d", accents + QString::fromUtf8("\n\xE2\x82\xAC\xE2\x80\x9C")},
        {"latin1", TextFileEncoding::latin1, "", {"78203c2d2022636166e922", "e981ff"}, "0a", "0d", accents + QStringLiteral("\n\u00e9") + QChar(0x81) + QChar(0xFF)},
    };
    for (const Fixture &f : fixtures) {
        for (LineEnding ending : LineEnding::allCases) {
            for (bool finalBreak : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, final break %3")
                                 .arg(QLatin1String(f.name), ending.rawValue())
                                 .arg(finalBreak)
                                 .toStdString());
                // Whatever is neither LF nor CR is taken as CRLF, with CR first.
                const QByteArray lineBreak = ending == LineEnding::lf ? hex(f.lf)
                                             : ending == LineEnding::cr ? hex(f.cr)
                                                                        : hex(f.cr) + hex(f.lf);
                QByteArray bytes = hex(f.mark);
                for (int i = 0; i < f.lines.size(); ++i) {
                    // The break goes between lines, so the final one is added separately and both
                    // kinds of file end are covered.
                    if (i > 0)
                        bytes += lineBreak;
                    bytes += hex(f.lines[i]);
                }
                if (finalBreak)
                    bytes += lineBreak;

                const std::optional<DecodedText> text = TextFileCodec::decode(bytes);
                ASSERT_HAS_VALUE(text);
                // Expects no mixed text, which holds because one file uses a single kind of break.
                EXPECT_EQ(*text, decoded(finalBreak ? f.text + u'\n' : f.text, f.encoding, ending));
                // Encodes with the values that decoding reported, not the fixture's, so a wrong
                // guess can't be hidden by the expected ones.
                EXPECT_EQ(TextFileCodec::encode(text->text, text->encoding, text->lineEnding), bytes);
            }
        }
    }
}

TEST(TextFileCodec, MixedEndingsAreWrittenInThePrevailingOne)
{
    // Three CRLF, one LF and one CR, so CRLF prevails.
    const std::optional<DecodedText> text = TextFileCodec::decode(QByteArray("a\r\nb\nc\r\nd\re\r\n"));
    ASSERT_HAS_VALUE(text);
    EXPECT_EQ(text->lineEnding, LineEnding::crlf);
    // Encoding the normalized text gives every line the prevailing break, so the lone LF after "b"
    // and the CR after "d" are changed.
    EXPECT_EQ(TextFileCodec::encode(text->text, text->encoding, text->lineEnding),
              QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\n"));
    // The file's own breaks come back byte for byte.
    ASSERT_HAS_VALUE(text->mixedText);
    // encodeAsIs() takes the raw text and leaves its breaks alone, so the original bytes need this
    // path and not encode().
    EXPECT_EQ(TextFileCodec::encodeAsIs(*text->mixedText, TextFileEncoding::utf8), QByteArray("a\r\nb\nc\r\nd\re\r\n"));
}

TEST(TextFileCodec, EncodeTable)
{
    struct Case {
        const char *name;
        QString text;
        TextFileEncoding encoding;
        LineEnding ending;
        // Empty means the text can't be written in that encoding, so nothing is returned rather
        // than a file with substitutes.
        std::optional<QByteArray> expected;
    };
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The single-byte encodings refuse a character they lack, such as the euro sign in Latin-1.
    // Breaks are normalized first and then replaced, so CRLF under CR gives one CR and not two
    // breaks. A lone surrogate is refused in UTF-16 but becomes U+FFFD, efbfbd, in UTF-8. Empty
    // text in UTF-16 still gets its mark, without which the encoding would be lost on the next
    // read, while empty UTF-8 gives an empty array, which is a result and not a failure.
    const Case cases[] = {
        {"é as latin1", QStringLiteral("\u00e9"), TextFileEncoding::latin1, LineEnding::lf, hex("e9")},
        {"€ as latin1", euro, TextFileEncoding::latin1, LineEnding::lf, std::nullopt},
        {"€ as windows1252", euro, TextFileEncoding::windows1252, LineEnding::lf, hex("80")},
        {"U+0100 as windows1252", QStringLiteral("\u0100"), TextFileEncoding::windows1252, LineEnding::lf, std::nullopt},
        {"U+0081 as windows1252", QString(QChar(0x81)), TextFileEncoding::windows1252, LineEnding::lf, std::nullopt},
        {"U+0081 as latin1", QString(QChar(0x81)), TextFileEncoding::latin1, LineEnding::lf, hex("81")},
        {"emoji as windows1252", emoji, TextFileEncoding::windows1252, LineEnding::lf, std::nullopt},
        {"crlf utf16LE", QStringLiteral("a\nb"), TextFileEncoding::utf16LE, LineEnding::crlf, hex("fffe61000d000a006200")},
        {"lf utf8BOM", QStringLiteral("a\nb"), TextFileEncoding::utf8BOM, LineEnding::lf, hex("efbbbf610a62")},
        {"emoji utf16BE", emoji, TextFileEncoding::utf16BE, LineEnding::lf, hex("feffd83dde00")},
        {"cr breaks written", QStringLiteral("a\r\nb\nc"), TextFileEncoding::utf8, LineEnding::cr, QByteArray("a\rb\rc")},
        {"lf normalizes", QStringLiteral("a\r\nb\rc"), TextFileEncoding::utf8, LineEnding::lf, QByteArray("a\nb\nc")},
        {"lone surrogate in utf16", QString(QChar(0xD83D)), TextFileEncoding::utf16LE, LineEnding::lf, std::nullopt},
        {"lone low surrogate in utf16", QStringLiteral("a") + QChar(0xDE00), TextFileEncoding::utf16BE, LineEnding::lf, std::nullopt},
        {"lone surrogate in utf8 is repaired", QStringLiteral("a") + QChar(0xD83D) + u'b', TextFileEncoding::utf8, LineEnding::lf, hex("61efbfbd62")},
        {"empty utf16LE", QString(), TextFileEncoding::utf16LE, LineEnding::crlf, hex("fffe")},
        {"empty utf8", QString(), TextFileEncoding::utf8, LineEnding::lf, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFileCodec::encode(c.text, c.encoding, c.ending), c.expected);
    }
}

TEST(TextFileCodec, EveryRepresentableCharacterRoundTrips)
{
    // Every BMP unit that is not a surrogate, and astral samples, through
    // the Unicode encodings; every byte value through the single-byte ones.
    QString all;
    // Carriage returns are left out because decoding turns them into LF and the texts would
    // differ. Surrogates are skipped since alone they aren't characters; the pairs come from the
    // astral samples below.
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (!QChar::isSurrogate(u) && u != u'\r')
            all.append(QChar(char16_t(u)));
    }
    for (char32_t u : {0x10000u, 0x1F600u, 0x10FFFFu})
        all.append(QString::fromUcs4(&u, 1));
    for (TextFileEncoding encoding : {TextFileEncoding::utf8, TextFileEncoding::utf8BOM, TextFileEncoding::utf16LE,
                                      TextFileEncoding::utf16BE}) {
        SCOPED_TRACE(encoding.rawValue().toStdString());
        // A sniff dense with control characters would read as binary.
        const QString text = QString(90000, u'a') + all;
        const std::optional<QByteArray> bytes = TextFileCodec::encode(text, encoding, LineEnding::lf);
        ASSERT_HAS_VALUE(bytes);
        const std::optional<DecodedText> back = TextFileCodec::decode(*bytes);
        ASSERT_HAS_VALUE(back);
        EXPECT_EQ(back->encoding, encoding);
        // Compared inside EXPECT_TRUE, so that a failure doesn't print two texts of over 150000
        // characters.
        EXPECT_TRUE(back->text == text);
    }

    // The padding pushes the special bytes past the stretch that is tested for binary data, and
    // the loop starts at 0x20 to leave out most control bytes.
    QByteArray bytes(20000, 'a');
    for (int b = 0x20; b < 0x100; ++b)
        bytes.append(char(b));
    const std::optional<DecodedText> latin = TextFileCodec::decode(bytes);
    ASSERT_HAS_VALUE(latin);
    // The bytes aren't valid UTF-8, and the five that Windows-1252 leaves undefined are among
    // them, so only Latin-1 remains.
    EXPECT_EQ(latin->encoding, TextFileEncoding::latin1);
    EXPECT_EQ(TextFileCodec::encode(latin->text, latin->encoding, latin->lineEnding), bytes);

    // With those five replaced, each byte has a Windows-1252 character, and the same data is now
    // read as that encoding.
    for (char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        bytes.replace(char(undefined), 'b');
    const std::optional<DecodedText> western = TextFileCodec::decode(bytes);
    ASSERT_HAS_VALUE(western);
    EXPECT_EQ(western->encoding, TextFileEncoding::windows1252);
    EXPECT_EQ(TextFileCodec::encode(western->text, western->encoding, western->lineEnding), bytes);
}

TEST(TextFileCodec, UTF8PrefixAllowsACutCharacterOnlyWhenTheDataGoesOn)
{
    const QByteArray twoByte = hex("c3a9");
    // The stretch of 8192 bytes ends between c3 and a9. More data follows, so the cut character is
    // not held against the file.
    QByteArray longer(8191, 'a');
    longer += twoByte + "tail";
    EXPECT_TRUE(TextFileCodec::isUTF8Prefix(longer));

    // Here the data itself ends after c3, at exactly 8192 bytes, so the character is truly
    // incomplete.
    QByteArray exact(8191, 'a');
    exact += twoByte.left(1);
    EXPECT_FALSE(TextFileCodec::isUTF8Prefix(exact));

    // The same cut in a four-byte character: two bytes fall inside the stretch and two outside.
    QByteArray fourByte(8190, 'a');
    fourByte += hex("f09f9880");
    EXPECT_TRUE(TextFileCodec::isUTF8Prefix(fourByte));

    QByteArray badInside(100, 'a');
    badInside[50] = char(0xFF);
    EXPECT_FALSE(TextFileCodec::isUTF8Prefix(badInside + QByteArray(9000, 'a')));
    // The bad byte at index 9000 lies beyond the stretch, so a true result says nothing about the
    // rest of a long file.
    EXPECT_TRUE(TextFileCodec::isUTF8Prefix(QByteArray(9000, 'a') + hex("ff")));
    EXPECT_TRUE(TextFileCodec::isUTF8Prefix({}));
}

TEST(LineEnding, DetectAndNormalize)
{
    struct Case {
        const char *name;
        QString text;
        LineEnding prevailing;
        QString normalized;
    };
    // On a tie LF wins over CRLF, and CRLF over CR; text without breaks counts as LF. CRLF is
    // matched as a pair before single characters, so CR CR LF is one CR and one CRLF, while LF CR
    // is two separate breaks. Normalizing also replaces an unpaired surrogate with U+FFFD.
    const Case cases[] = {
        {"none", QStringLiteral("abc"), LineEnding::lf, QStringLiteral("abc")},
        {"empty", QString(), LineEnding::lf, QString()},
        {"cr only", QStringLiteral("a\rb\r"), LineEnding::cr, QStringLiteral("a\nb\n")},
        {"crlf only", QStringLiteral("a\r\nb\r\n"), LineEnding::crlf, QStringLiteral("a\nb\n")},
        {"lf ties crlf", QStringLiteral("a\nb\r\n"), LineEnding::lf, QStringLiteral("a\nb\n")},
        {"lf ties cr", QStringLiteral("a\nb\r"), LineEnding::lf, QStringLiteral("a\nb\n")},
        {"crlf ties cr", QStringLiteral("a\r\nb\r"), LineEnding::crlf, QStringLiteral("a\nb\n")},
        {"lf cr is two breaks", QStringLiteral("a\n\rb"), LineEnding::lf, QStringLiteral("a\n\nb")},
        {"cr cr lf ties crlf", QStringLiteral("a\r\r\nb"), LineEnding::crlf, QStringLiteral("a\n\nb")},
        {"unpaired surrogate repaired", QStringLiteral("\r") + QChar(0xD800) + u'x', LineEnding::cr,
         QStringLiteral("\n") + QChar(QChar::ReplacementCharacter) + u'x'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineEnding::detect(c.text), c.prevailing);
        EXPECT_EQ(LineEnding::normalize(c.text), c.normalized);
        // The mixed rows are picked by name, so renaming or adding one in the table means changing
        // this list as well.
        const bool several = QStringList{QStringLiteral("lf ties crlf"), QStringLiteral("lf ties cr"),
                                         QStringLiteral("crlf ties cr"), QStringLiteral("lf cr is two breaks"),
                                         QStringLiteral("cr cr lf ties crlf")}
                                 .contains(QString::fromLatin1(c.name));
        EXPECT_EQ(LineEnding::isMixed(c.text), several);
    }

    const QString plain = QString::fromLatin1("no carriage return\n");
    // Equal pointers show that text with nothing to change comes back sharing the same buffer
    // instead of a copy.
    EXPECT_EQ(LineEnding::normalize(plain).constData(), plain.constData());
    // apply() accepts any mix of breaks and converts them all, so the CR and the LF both become
    // CRLF.
    EXPECT_EQ(LineEnding(LineEnding::crlf).apply(QStringLiteral("a\rb\n")), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(LineEnding(LineEnding::cr).apply(QStringLiteral("a\r\nb")), QStringLiteral("a\rb"));
}

TEST(TextFileEncoding, NamesAndRawValues)
{
    struct Case {
        TextFileEncoding encoding;
        const char *raw;
        const char *display;
        const char *rName;
        bool unicode;
    };
    // Both UTF-16 variants share one display name, so only the raw value can be turned back into
    // an encoding.
    const Case cases[] = {
        {TextFileEncoding::utf8, "utf8", "UTF-8", "UTF-8", true},
        {TextFileEncoding::utf8BOM, "utf8BOM", "UTF-8 with BOM", "UTF-8-BOM", true},
        {TextFileEncoding::utf16LE, "utf16LE", "UTF-16", "UTF-16LE", true},
        {TextFileEncoding::utf16BE, "utf16BE", "UTF-16", "UTF-16", true},
        {TextFileEncoding::windows1252, "windows1252", "Western (Windows Latin 1)", "CP1252", false},
        {TextFileEncoding::latin1, "latin1", "Western (ISO Latin 1)", "latin1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(c.encoding.rawValue(), QLatin1String(c.raw));
        EXPECT_EQ(TextFileEncoding::fromRawValue(QString::fromLatin1(c.raw)), c.encoding);
        EXPECT_EQ(c.encoding.displayName(), QLatin1String(c.display));
        EXPECT_EQ(c.encoding.rName(), QLatin1String(c.rName));
        EXPECT_EQ(c.encoding.isUnicode(), c.unicode);
    }
    // Raw values match exactly, case included, and an unknown one gives nothing rather than a
    // default.
    EXPECT_EQ(TextFileEncoding::fromRawValue(u"UTF8"), std::nullopt);
    EXPECT_EQ(TextFileEncoding::fromRawValue(u""), std::nullopt);

    EXPECT_EQ(LineEnding::fromRawValue(u"crlf"), LineEnding::crlf);
    EXPECT_EQ(LineEnding::fromRawValue(u"CRLF"), std::nullopt);
    EXPECT_EQ(LineEnding(LineEnding::crlf).displayName(), QStringLiteral("CRLF"));
    EXPECT_EQ(LineEnding(LineEnding::cr).characters(), QStringLiteral("\r"));
}

TEST(TextFileEncoding, DetectReadsTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are on disk before detect() opens
    // it. EXPECT is used because ASSERT can't return from a function that yields a value.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A file that is missing, a folder, empty or binary falls back to UTF-8, so this result alone
    // doesn't show that the file could be read.
    EXPECT_EQ(TextFileEncoding::detect(dir.filePath(QStringLiteral("missing.R"))), TextFileEncoding::utf8);
    EXPECT_EQ(TextFileEncoding::detect(dir.path()), TextFileEncoding::utf8);
    EXPECT_EQ(TextFileEncoding::detect(write(QStringLiteral("empty.R"), {})), TextFileEncoding::utf8);
    EXPECT_EQ(TextFileEncoding::detect(write(QStringLiteral("binary.R"), hex("0001"))), TextFileEncoding::utf8);
    EXPECT_EQ(TextFileEncoding::detect(write(QStringLiteral("be.R"), hex("feff0061"))), TextFileEncoding::utf16BE);
    // In UTF-8 the byte e9 needs two more after it and only one follows, so the bytes are read as
    // Windows-1252.
    EXPECT_EQ(TextFileEncoding::detect(write(QStringLiteral("cp.R"), hex("e980"))), TextFileEncoding::windows1252);
}
