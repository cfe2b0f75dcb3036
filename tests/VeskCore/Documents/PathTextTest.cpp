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

// Every bidirectional control is written out, so a name reads as it is;
// line breaks show as one mark; everything else, right-to-left letters
// included, stays, and a name shown once shows the same again.
TEST(PathText, NamesAreShownWithTheirControlsWrittenOut)
{
    const char16_t controls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F};
    for (const char16_t control : controls) {
        const QString name = QStringLiteral("a") + QChar(control) + QStringLiteral(".R");
        const QString shown = PathText::displayName(name);
        EXPECT_EQ(shown, QStringLiteral("a\\u") + QString::number(control, 16).toUpper() + QStringLiteral(".R"));
        EXPECT_EQ(PathText::displayName(shown), shown);
        EXPECT_TRUE(PathText::isBidiControl(QChar(control)));
    }
    EXPECT_EQ(PathText::displayName(QStringLiteral("two\nlines\r\u2028.R")), QStringLiteral("two\u23CElines\u23CE\u23CE.R"));
    for (const QString &plain : {QStringLiteral("caf\u00E9 \U0001F600.R"), QStringLiteral("zero\u200Bwidth.R"),
                                QStringLiteral("a \u05E9\u05DC\u05D5\u05DD.R")}) {
        EXPECT_EQ(PathText::displayName(plain), plain);
    }
    // A name that starts in Hebrew or Arabic reads from the left, led by a
    // mark of that, which a second showing keeps and no other name gets.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    for (const auto &[name, shown] :
         {std::pair{hebrew + QStringLiteral("\u202E.R"), QStringLiteral("\u200E") + hebrew + QStringLiteral("\\u202E.R")},
          std::pair{hebrew + QStringLiteral(".R"), QStringLiteral("\u200E") + hebrew + QStringLiteral(".R")},
          std::pair{QStringLiteral("\u200E") + hebrew, QStringLiteral("\u200E") + hebrew},
          std::pair{QStringLiteral("\u200Eabc"), QStringLiteral("\\u200Eabc")},
          std::pair{QStringLiteral("\u202E") + hebrew, QStringLiteral("\\u202E") + hebrew},
          std::pair{QStringLiteral("2024 ") + hebrew, QStringLiteral("\u200E2024 ") + hebrew},
          std::pair{QStringLiteral("\u0645\u0644\u0641.R"), QStringLiteral("\u200E\u0645\u0644\u0641.R")}}) {
        EXPECT_EQ(PathText::displayName(name), shown) << name.toStdString();
        EXPECT_EQ(PathText::displayName(shown), shown) << name.toStdString();
    }
    EXPECT_FALSE(PathText::isBidiControl(QChar(0x200B)));
    EXPECT_FALSE(PathText::isBidiControl(QChar(0x2065)));
}
