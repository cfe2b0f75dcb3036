#include "JSONValue.h"
#include "R/RArgument.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using vesk::RArgument;

// Runs in a child whose LOCPATH points at a generated comma-decimal locale:
// the locale must take effect (or the test would prove nothing), and the
// numbers we write must still use ".".
VESK_TEST_STANDIN(commaLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::fprintf(stderr, "de_DE.UTF-8 could not be set\n");
        // A non-zero status fails the parent's exit code assertion, which then shows this message
        // from standard error.
        return 3;
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    if (QByteArray(printed) != "0,5") {
        std::fprintf(stderr, "the locale does not use a decimal comma: %s\n", printed);
        return 4;
    }
    const QString literal = RArgument(QList<double>{0.5, 1234.25, 0.1}).literal();
    std::printf("%s\n", literal.toUtf8().constData());
    std::printf("%s\n", vesk::JSONValue::array({0.5, 1e-7}).serialized().constData());
    // Covers reading: a parser built on strtod would stop after the 2 here, since the point is no
    // decimal sign in this locale.
    const auto parsed = vesk::JSONValue::parse(QByteArray("[2.25]"));
    std::printf("%s\n", parsed ? parsed->serialized().constData() : "parse failed");
    return 0;
}

TEST(RLiteral, DoublesIgnoreACommaDecimalLocale)
{
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    ASSERT_TRUE(localedef.waitForFinished(60000)) << "localedef did not finish";
    // localedef exits 1 for warnings while still writing the locale.
    ASSERT_LE(localedef.exitCode(), 1) << localedef.readAllStandardError().toStdString();

    QProcess child;
    QStringList environment = vesk::test::standInEnvironment(QStringLiteral("commaLocale"));
    // LOCPATH names the folder that holds the de_DE.UTF-8 folder, not that folder itself.
    environment << QStringLiteral("LOCPATH=") + locales.path();
    child.setEnvironment(environment);
    child.start(vesk::test::standInProgram(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    ASSERT_EQ(child.exitCode(), 0) << errors.toStdString();
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    // Guards the indexing below; three printed lines split into four parts, the last one empty.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("c(0.5,1234.25,0.10000000000000001)"));
    EXPECT_EQ(lines[1], QStringLiteral("[0.5,1e-07]"));
    EXPECT_EQ(lines[2], QStringLiteral("[2.25]"));
}
