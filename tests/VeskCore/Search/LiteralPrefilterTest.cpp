/*
 * Checks the quick look at a file's raw bytes that rules it out without decoding. A no must be
 * certain, while a yes only means that the text has to be searched. The tests compare the case
 * folding rule with the regex engine, check which queries yield a byte needle, and probe the
 * caseless scan at block and word boundaries.
 */
#include "Search/LiteralPrefilter.h"

#include <QRegularExpression>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;

// The byte test is exact only if "k" and "s" are the only ASCII characters
// the engine matches with characters outside ASCII: ask the engine.
TEST(LiteralPrefilterTest, WideCaseFoldingAgreesWithTheEngine)
{
    QString beyondASCII;
    // All characters go into one string, so each ASCII character needs a single search. Surrogates
    // are skipped because they are not characters on their own.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            beyondASCII += QString::fromUcs4(&c, 1);
    }
    for (char c = 0x20; c < 0x7F; ++c) {
        // Escaped, since a bare "." would match anything and "(" would not compile.
        const QRegularExpression expression(QRegularExpression::escape(QString(QChar(c))),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
        EXPECT_EQ(expression.match(beyondASCII).hasMatch(), LiteralPrefilter::hasWideCaseFolding(c)) << c;
    }
}

TEST(LiteralPrefilterTest, WhenBytesCanDecide)
{
    struct Case {
        const char *name;
        SearchOptions options;
        std::optional<QByteArray> needle;
    };
    // No needle means that the bytes cannot decide. Caseless "Mask_Select" breaks at each s and k
    // into "ma", "_" and "elect", and the longest run is kept in lower case.
    const Case cases[] = {
        {"case-sensitive ASCII", {"Needle", true, false, false}, QByteArray("Needle")},
        {"whole words change nothing", {"df", true, true, false}, QByteArray("df")},
        {"caseless: longest run without k or s", {"Mask_Select", false, false, false}, QByteArray("elect")},
        {"caseless: only k and s", {"ks", false, false, false}, std::nullopt},
        {"regular expression", {"needle", true, false, true}, std::nullopt},
        {"non-ASCII", {"caf\u00e9", true, false, false}, std::nullopt},
        {"line break", {"a\nb", true, false, false}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto prefilter = LiteralPrefilter::make(c.options);
        ASSERT_EQ(prefilter.has_value(), c.needle.has_value());
        if (prefilter) {
            EXPECT_EQ(prefilter->needle(), *c.needle);
        }
    }

    const auto caseless = *LiteralPrefilter::make({"NEEDLE", false, false, false});
    EXPECT_TRUE(caseless.mayMatch("a needle"));
    EXPECT_TRUE(caseless.mayMatch("a NeEdLe"));
    EXPECT_FALSE(caseless.mayMatch("a neeedle"));
    EXPECT_TRUE(caseless.mayMatch(QByteArray("\xFF\xFE", 2))) << "UTF-16 is decoded first";
    // An occurrence across the boundary of the lower-casing blocks.
    QByteArray large(64 * 1024 - 3, 'x');
    // The word starts at 65533, so three of its bytes lie before the 64 KiB mark and three after
    // it.
    large += "NEEDLE";
    EXPECT_TRUE(caseless.mayMatch(large));
    EXPECT_FALSE(caseless.mayMatch(QByteArray(200'000, 'x')));

    // Every capital, at every place in an eight-byte word, next to bytes
    // beyond ASCII whose low seven bits spell letters.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // A lone k or s yields no needle, so the dereference below would have nothing to read.
        if (LiteralPrefilter::hasWideCaseFolding(letter))
            continue;
        const auto one = *LiteralPrefilter::make({QString(QChar(letter)).toLower(), false, false, false});
        for (int offset = 0; offset < 9; ++offset) {
            // 17 bytes make two words of eight and one left over. 0xC1 is 'A' with the high bit
            // set.
            QByteArray data(17, '\xC1');
            data[offset] = letter;
            EXPECT_TRUE(one.mayMatch(data)) << letter << offset;
            // 'B' (0x42) becomes 0xC2, which is no letter in ASCII. A scan that dropped the high
            // bit would wrongly find it.
            data[offset] = char(letter | 0x80);
            EXPECT_FALSE(one.mayMatch(data)) << letter << offset;
        }
    }
}
