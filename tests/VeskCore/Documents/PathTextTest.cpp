#include "PathText.h"

#include <gtest/gtest.h>

#include <utility>

using namespace vesk;

TEST(PathText, AbbreviatesOnlyTheHomeFolder)
{
    struct Case {
        const char *path;
        const char *home;
        const char *expected;
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/x/y.R", "/home/ann", "~/x/y.R"},
        {"/home/ann/", "/home/ann", "~/"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/home/annex", "/home/ann", "/home/annex"},
        {"/home", "/home/ann", "/home"},
        {"/srv/home/ann/x", "/home/ann", "/srv/home/ann/x"},
        {"/home/ann/x", "/home/ann/", "~/x"},
        {"/x", "/", "/x"},
        {"/home/ann/x", "", "/home/ann/x"},
        {"", "/home/ann", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with home " + c.home);
        EXPECT_EQ(PathText::abbreviatingHome(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.expected));
    }
}

// Every bidirectional control is written out wherever it stands, leading
// the name too, so a name reads as it is; line breaks show as one mark;
// everything else, right-to-left letters included, stays.
TEST(PathText, NamesAreShownWithTheirControlsWrittenOut)
{
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const char16_t controls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F};
    for (const char16_t control : controls) {
        const QString written = QStringLiteral("\\u") + QString::number(control, 16).toUpper();
        SCOPED_TRACE(written.toStdString());
        for (const auto &[name, shown] : {
                 std::pair{QStringLiteral("a") + QChar(control) + QStringLiteral(".R"), QStringLiteral("a") + written + QStringLiteral(".R")},
                 std::pair{QChar(control) + QStringLiteral("a.R"), written + QStringLiteral("a.R")},
                 std::pair{QStringLiteral("a.R") + QChar(control), QStringLiteral("a.R") + written},
                 // Leading a right-to-left name: the name's own control shows,
                 // and the shown text then reads from the left by its "\u".
                 std::pair{QChar(control) + hebrew + QStringLiteral(".R"), written + hebrew + QStringLiteral(".R")},
                 std::pair{hebrew + QChar(control) + QStringLiteral(".R"),
                           QStringLiteral("\u200E") + hebrew + written + QStringLiteral(".R")},
             }) {
            EXPECT_EQ(PathText::displayName(name), shown) << name.toStdString();
        }
    }
    EXPECT_EQ(PathText::displayName(QStringLiteral("two\nlines\r\u2028.R")), QStringLiteral("two\u23CElines\u23CE\u23CE.R"));
    for (const QString &plain : {QStringLiteral("caf\u00E9 \U0001F600.R"), QStringLiteral("a \u05E9\u05DC\u05D5\u05DD.R"),
                                // An emoji's joiner and selector are what it draws.
                                QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467.R"),
                                QStringLiteral("\u2764\uFE0F\u200D\U0001F525 \U0001F44D\U0001F3FD\u200D\u2642\uFE0F.R")}) {
        EXPECT_EQ(PathText::displayName(plain), plain);
    }
    // A name that starts in Hebrew or Arabic reads from the left, led by a
    // mark of that, which no other name gets.
    for (const auto &[name, shown] :
         {std::pair{hebrew + QStringLiteral(".R"), QStringLiteral("\u200E") + hebrew + QStringLiteral(".R")},
          std::pair{QStringLiteral("2024 ") + hebrew, QStringLiteral("\u200E2024 ") + hebrew},
          std::pair{QStringLiteral("\u0645\u0644\u0641.R"), QStringLiteral("\u200E\u0645\u0644\u0641.R")}}) {
        EXPECT_EQ(PathText::displayName(name), shown) << name.toStdString();
    }
}

// What has no glyph of its own is written out as bidirectional controls
// are: a name never holds what its reader cannot see.
TEST(PathText, HiddenCharactersOfNamesAreWrittenOut)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ab\u200Bcd.R"), QStringLiteral("ab\\u200Bcd.R")},
        {QStringLiteral("ab\u200Ccd\u200D.R"), QStringLiteral("ab\\u200Ccd\\u200D.R")},
        {QStringLiteral("\u2060x\uFEFF.R"), QStringLiteral("\\u2060x\\uFEFF.R")},
        {QStringLiteral("soft\u00ADhyphen\u180E.R"), QStringLiteral("soft\\u00ADhyphen\\u180E.R")},
        {QStringLiteral("a\uFE0F.R"), QStringLiteral("a\\uFE0F.R")},
        {QStringLiteral("tag\U000E0041.R"), QStringLiteral("tag\\uE0041.R")},
        {QStringLiteral("\U0001F468\u200Dx.R"), QStringLiteral("\U0001F468\\u200Dx.R")},
        {QStringLiteral("a\u2065b"), QStringLiteral("a\\u2065b")},
    };
    for (const auto &[name, shown] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(PathText::displayName(name), shown);
    }
}
