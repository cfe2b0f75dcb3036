/*
 * Covers two sets of rules about files by name. FileTypes picks the route for opening a file,
 * first from fixed sets of extensions and then, by path, from the type declared for it; sniff is
 * the answer when neither knows. FileNameRules judges a name typed for a new or renamed file,
 * reduces a proposed path to a bare file name, and finds a free name by counting up. The reduced
 * names are fed back into the judging rule, so the two must agree.
 */
#include "Documents/FileNameRules.h"
#include "Documents/FileTypes.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(FileTypes, SetsHaveTheirSizesAndAreDisjoint)
{
    // The sizes are fixed on purpose: adding or dropping an extension fails here until the number
    // is changed with it.
    EXPECT_EQ(FileTypes::data().size(), 7);
    EXPECT_EQ(FileTypes::viewer().size(), 15);
    EXPECT_EQ(FileTypes::text().size(), 70);
    EXPECT_EQ(FileTypes::external().size(), 72);
    // An extension in two sets would have two routes, and the order of lookup would decide between
    // them. Starting j at i + 1 compares the four sets in six pairs.
    const QList<const QSet<QString> *> sets = {&FileTypes::data(), &FileTypes::viewer(), &FileTypes::text(),
                                               &FileTypes::external()};
    for (int i = 0; i < sets.size(); ++i) {
        for (int j = i + 1; j < sets.size(); ++j)
            EXPECT_FALSE(sets[i]->intersects(*sets[j])) << i << " and " << j;
    }
}

TEST(FileTypes, RouteByExtension)
{
    struct Case {
        const char *extension;
        FileOpenRoute route;
    };
    // Case does not count, so csv, CSV and Csv take one route. An empty or unlisted extension is
    // not an error but goes to sniff.
    const Case cases[] = {
        {"csv", FileOpenRoute::importData},  {"CSV", FileOpenRoute::importData}, {"Csv", FileOpenRoute::importData},
        {"RData", FileOpenRoute::importData}, {"Rmd", FileOpenRoute::editor},    {"R", FileOpenRoute::editor},
        {"gitignore", FileOpenRoute::editor}, {"PDF", FileOpenRoute::viewer},    {"svg", FileOpenRoute::viewer},
        {"parquet", FileOpenRoute::external}, {"", FileOpenRoute::sniff},        {"kt", FileOpenRoute::sniff},
        {"xyz123", FileOpenRoute::sniff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(FileTypes::route(QString::fromLatin1(c.extension)), c.route);
    }
}

TEST(FileTypes, RouteByDeclaredType)
{
    struct Case {
        const char *path;
        FileOpenRoute route;
        bool knownBinary;
    };
    // No file is created at these paths, so the answers come from the names alone. The extension
    // kt, which the table above leaves to sniff, is settled here as source code. In these rows the
    // binary flag goes with the viewer and external routes, never with editor or sniff.
    const Case cases[] = {
        {"/p/Makefile", FileOpenRoute::sniff, false},   // no extension
        {"/p/a.xyz123", FileOpenRoute::sniff, false},   // nothing declares it
        {"/p/Main.kt", FileOpenRoute::editor, false},   // source code
        {"/p/notes.jsonl", FileOpenRoute::sniff, false},
        {"/p/mod.pyc", FileOpenRoute::external, true},  // data, not text
        {"/p/pic.svgz", FileOpenRoute::viewer, true},   // an image
        {"/p/logo.xcf", FileOpenRoute::viewer, true},
        {"/p/a.tar.lz4", FileOpenRoute::external, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(FileTypes::routeByType(path), c.route);
        EXPECT_EQ(FileTypes::isKnownBinaryType(path), c.knownBinary);
    }
}

TEST(FileNameRules, Problems)
{
    struct Case {
        const char *name;
        QString proposed;
        QStringList existing;
        // The name the entry has now when it is being renamed; absent when a new one is created.
        std::optional<QString> current;
        // Absent means the name may be used.
        std::optional<QString> message;
    };
    // Length counts in UTF-8 bytes, not characters: 86 characters of three bytes make 258, over
    // the limit of 255. Existing names are compared without regard to case, but the entry's own
    // current name does not block it, so Data.csv may become data.csv. A second entry that differs
    // only in case still does, unless the name is left unchanged. The proposed name is trimmed
    // first while existing ones are taken as they are, so " a.R" does not block a.R.
    const Case cases[] = {
        {"spaces only", QStringLiteral("   "), {}, std::nullopt, QStringLiteral("Enter a name.")},
        {"newline only", QStringLiteral("\n\t"), {}, std::nullopt, QStringLiteral("Enter a name.")},
        {"dot", QStringLiteral("."), {}, std::nullopt, QStringLiteral("\u201C.\u201D is reserved by the system.")},
        {"two dots with spaces", QStringLiteral(" .. "), {}, std::nullopt,
         QStringLiteral("\u201C..\u201D is reserved by the system.")},
        {"colon", QStringLiteral("a:b"), {}, std::nullopt,
         QStringLiteral("Names can\u2019t contain \u201C/\u201D or \u201C:\u201D.")},
        {"slash", QStringLiteral("a/b"), {}, std::nullopt,
         QStringLiteral("Names can\u2019t contain \u201C/\u201D or \u201C:\u201D.")},
        {"255 bytes", QString(255, u'a'), {}, std::nullopt, std::nullopt},
        {"256 bytes", QString(256, u'a'), {}, std::nullopt, QStringLiteral("The name is too long.")},
        {"86 three-byte characters", QString(86, QChar(0x20AC)), {}, std::nullopt,
         QStringLiteral("The name is too long.")},
        {"case-only rename", QStringLiteral("data.csv"), {QStringLiteral("Data.csv")}, QStringLiteral("Data.csv"),
         std::nullopt},
        {"create over a case twin", QStringLiteral(" data.csv "), {QStringLiteral("Data.csv")}, std::nullopt,
         QStringLiteral("\u201Cdata.csv\u201D already exists. Choose a different name.")},
        {"rename onto another", QStringLiteral("b.R"), {QStringLiteral("a.R"), QStringLiteral("B.r")},
         QStringLiteral("a.R"), QStringLiteral("\u201Cb.R\u201D already exists. Choose a different name.")},
        {"case-only rename beside a distinct twin", QStringLiteral("A.R"), {QStringLiteral("a.R"), QStringLiteral("A.R")},
         QStringLiteral("a.R"), QStringLiteral("\u201CA.R\u201D already exists. Choose a different name.")},
        {"case-only rename beside another case", QStringLiteral("A.R"), {QStringLiteral("a.R"), QStringLiteral("a.r")},
         QStringLiteral("a.R"), QStringLiteral("\u201CA.R\u201D already exists. Choose a different name.")},
        {"case-only rename, current not listed", QStringLiteral("A.R"), {}, QStringLiteral("a.R"), std::nullopt},
        {"unchanged name beside a case twin", QStringLiteral("a.R"), {QStringLiteral("a.R"), QStringLiteral("A.R")},
         QStringLiteral("a.R"), std::nullopt},
        {"free", QStringLiteral("new.R"), {QStringLiteral("a.R")}, std::nullopt, std::nullopt},
        {"existing compared untrimmed", QStringLiteral("a.R"), {QStringLiteral(" a.R")}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNameRules::problem(c.proposed, c.existing, c.current), c.message);
    }
    // Only the ends are trimmed, line breaks and tabs included; the space inside stays.
    EXPECT_EQ(FileNameRules::cleaned(QStringLiteral(" \n a b \t")), QStringLiteral("a b"));
}

TEST(FileNameRules, AProposedNameComesDownToAFileName)
{
    // Only the part after the last slash or backslash counts, so a path cannot lead out of the
    // folder. Leading dots and spaces go, which keeps the result from being a hidden file, and so
    // do colons, line breaks, direction marks and invisible characters. A zero-width joiner
    // survives between two emoji, where it forms one picture, but not after the x. When nothing is
    // left, as with "x/", there is no name.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("analysis.R"), QStringLiteral("analysis.R")},
        {QStringLiteral("../../../../x/escaped.R"), QStringLiteral("escaped.R")},
        {QStringLiteral("/etc/profile.d/x.sh"), QStringLiteral("x.sh")},
        {QStringLiteral("a\\..\\b.R"), QStringLiteral("b.R")},
        {QStringLiteral(".Rprofile"), QStringLiteral("Rprofile")},
        {QStringLiteral(" .. report.Rmd "), QStringLiteral("report.Rmd")},
        {QStringLiteral("C:report.R"), QStringLiteral("Creport.R")},
        {QStringLiteral("two\nlines.R"), QStringLiteral("twolines.R")},
        {QStringLiteral("escaped4.R\u202E"), QStringLiteral("escaped4.R")},
        {QStringLiteral("\u2067\u05E9\u05DC\u202Bx\u200F.R\u2069"), QStringLiteral("\u05E9\u05DCx.R")},
        {QStringLiteral("\u202E\u2066"), std::nullopt},
        {QStringLiteral("ab\u200Bcd.R"), QStringLiteral("abcd.R")},
        {QStringLiteral("\uFEFF\u2060x\u200D\U000E0041.R\u00AD"), QStringLiteral("x.R")},
        {QStringLiteral("\U0001F468\u200D\U0001F469.R"), QStringLiteral("\U0001F468\u200D\U0001F469.R")},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("x/"), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
    };
    for (const auto &[proposed, name] : cases) {
        SCOPED_TRACE(proposed.toStdString());
        const std::optional<QString> reduced = FileNameRules::fileNameFrom(proposed);
        EXPECT_EQ(reduced, name);
        if (reduced) {
            // A reduced name must also pass the check for typed names, so a rule added there has
            // to be met by the reduction too.
            EXPECT_EQ(FileNameRules::problem(*reduced, {}, std::nullopt), std::nullopt);
        }
    }
    // At most 255 bytes, cut between characters.
    const std::optional<QString> longest = FileNameRules::fileNameFrom(QString(100, QChar(0x20AC)) + QStringLiteral(".R"));
    ASSERT_HAS_VALUE(longest);
    // The input takes 100 × 3 + 2 = 302 bytes. The cut at 255 leaves exactly 85 characters of
    // three bytes, and the extension is lost with the rest.
    EXPECT_EQ(*longest, QString(85, QChar(0x20AC)));
}

TEST(FileNameRules, UniqueName)
{
    const QString untitled = QStringLiteral("untitled");
    EXPECT_EQ(FileNameRules::uniqueName(untitled, QStringLiteral("R"), {}), QStringLiteral("untitled.R"));
    // Numbering starts at 2, and the number goes before the extension.
    EXPECT_EQ(FileNameRules::uniqueName(untitled, QStringLiteral("R"), {QStringLiteral("untitled.R")}),
              QStringLiteral("untitled 2.R"));
    // Taken names are compared without regard to case, so both the plain name and number 2 are in
    // use and 3 is the first one free.
    EXPECT_EQ(FileNameRules::uniqueName(untitled, QStringLiteral("R"),
                                        {QStringLiteral("Untitled.R"), QStringLiteral("UNTITLED 2.r")}),
              QStringLiteral("untitled 3.R"));
    EXPECT_EQ(FileNameRules::uniqueName(QStringLiteral("untitled folder"), std::nullopt,
                                        {QStringLiteral("untitled folder")}),
              QStringLiteral("untitled folder 2"));
    // An empty extension adds no dot, so the candidate is plain "untitled", which untitled.R does
    // not block.
    EXPECT_EQ(FileNameRules::uniqueName(untitled, QString(), {QStringLiteral("untitled.R")}), untitled);
    EXPECT_EQ(FileNameRules::uniqueName(untitled, QString(), {untitled}), QStringLiteral("untitled 2"));
}
