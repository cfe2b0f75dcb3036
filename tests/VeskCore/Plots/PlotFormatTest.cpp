// The read-out and tooltip texts, also in a child whose C library writes a
// decimal comma: only the coordinate without a resolution may follow it.
#include "Plots/PlotFormat.h"

#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using namespace vesk;

namespace {

// The text is formatted while the table is built, so the process that calls formatCases() tests
// the formatting under its own C locale.
struct FormatCase {
    const char *name;
    QString text;
    const char *expected;
};

// One table, run here and in the comma-decimal child.
QList<FormatCase> formatCases()
{
    // The resolution sets the digits: 2.5e7 at 1000 gets four decimals, since 0.0001e7 is 1000.
    // They stop at eight even for 5e-10, and -0.01 at 0.25 rounds to zero and loses its sign.
    // 4.2e-8 has no resolution, yet it can stand in this table because its scientific form keeps
    // the point under a comma locale too.
    return {
        {"large at a coarse resolution", PlotFormat::coordinate(2.5e7, 1000), "2.5000e+07"},
        {"two decimals", PlotFormat::coordinate(0.5, 0.01), "0.50"},
        {"at most eight decimals", PlotFormat::coordinate(3.14159, 5e-10), "3.14159000"},
        {"zero", PlotFormat::coordinate(0, 0.01), "0.00"},
        {"no negative zero", PlotFormat::coordinate(-0.01, 0.25), "0.0"},
        {"tiny without a resolution", PlotFormat::coordinate(4.2e-8, 0), "4.20e-08"},
        {"not finite", PlotFormat::coordinate(qQNaN(), 1), "\u2013"},
        {"scientific", PlotFormat::scientific(4.2e8, 3), "4.20e+08"},
        {"value whole", PlotFormat::value(3), "3"},
        {"value negative zero", PlotFormat::value(-0.0), "0"},
        {"value half", PlotFormat::value(2.5), "2.5"},
        {"value six digits", PlotFormat::value(1234.5678), "1234.57"},
        {"value 1e15", PlotFormat::value(1e15), "1e+15"},
        {"value negative", PlotFormat::value(-7), "-7"},
        {"value NaN", PlotFormat::value(qQNaN()), "NA"},
        {"value -Inf", PlotFormat::value(-qInf()), "-Inf"},
    };
}

} // namespace

TEST(PlotFormat, Texts)
{
    for (const FormatCase &c : formatCases())
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.name;
    // Only the coordinate without a usable resolution follows the locale.
    EXPECT_EQ(PlotFormat::coordinate(3.14159, 0, QLocale(QLocale::English)), "3.142");
    EXPECT_EQ(PlotFormat::coordinate(3.14159, 0, QLocale(QLocale::German)), "3,142");
    // An infinite resolution counts as none: 12345.6 is rounded to four significant digits and
    // gets no group separator.
    EXPECT_EQ(PlotFormat::coordinate(12345.6, qInf(), QLocale(QLocale::German)), "12350");
    EXPECT_EQ(PlotFormat::coordinate(0.5, -1, QLocale(QLocale::English)), "0.5");
}

TEST(PlotFormat, NearestLabel)
{
    const QList<double> ticks{1, 2, 3};
    const QStringList labels{"a", "b", "c"};
    EXPECT_EQ(PlotFormat::nearestLabel(2.4, ticks, labels), "b");
    // Half the gap away from two ticks: the first of them.
    EXPECT_EQ(PlotFormat::nearestLabel(2.5, ticks, labels), "b");
    // The reach is half the gap between ticks, 0.5 here, and 3.6 is 0.6 away from 3.
    EXPECT_EQ(PlotFormat::nearestLabel(3.6, ticks, labels), std::nullopt);
    // Ticks may be unsorted; labels belong to them by position, so the 1 in second place brings
    // "a".
    EXPECT_EQ(PlotFormat::nearestLabel(1.2, {3, 1, 2}, {"c", "a", "b"}), "a");
    // A single tick has no gap to limit the reach, so it answers at any distance.
    EXPECT_EQ(PlotFormat::nearestLabel(100, {5}, {"only"}), "only");
    // Ticks and labels of different counts cannot be paired, so there is no label even on an exact
    // tick.
    EXPECT_EQ(PlotFormat::nearestLabel(1, {1, 2}, {"a"}), std::nullopt);
    // Repeated ticks snap at distance 0 only.
    EXPECT_EQ(PlotFormat::nearestLabel(1.1, {1, 1}, {"a", "b"}), std::nullopt);
    EXPECT_EQ(PlotFormat::nearestLabel(qQNaN(), ticks, labels), std::nullopt);
}

TEST(PlotFormat, ClampedInt)
{
    EXPECT_EQ(PlotFormat::clampedInt(qQNaN(), 1, 6), 1);
    EXPECT_EQ(PlotFormat::clampedInt(qInf(), 1, 6), 6);
    EXPECT_EQ(PlotFormat::clampedInt(-qInf(), 1, 6), 1);
    // The limits must apply before the conversion, because turning a double beyond int's range
    // into an int is undefined in C++.
    EXPECT_EQ(PlotFormat::clampedInt(1e300, 0, 8), 8);
    EXPECT_EQ(PlotFormat::clampedInt(3, 0, 8), 3);
}

// Runs in a child process, since setlocale changes the whole process. Each exit code names one
// stage: 3 for no locale, 4 for no decimal comma, 5 for a wrong text.
VESK_TEST_STANDIN(plotFormatCommaLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::fprintf(stderr, "de_DE.UTF-8 could not be set\n");
        return 3;
    }
    char printed[32];
    // Proves that the C library really writes a comma; otherwise the table would pass without
    // testing anything.
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    if (QByteArray(printed) != "0,5") {
        std::fprintf(stderr, "the locale does not use a decimal comma: %s\n", printed);
        return 4;
    }
    int failures = 0;
    for (const FormatCase &c : formatCases()) {
        if (c.text != QString::fromUtf8(c.expected)) {
            std::fprintf(stderr, "%s: %s\n", c.name, c.text.toUtf8().constData());
            ++failures;
        }
    }
    // The system locale comes from the environment: German here.
    std::printf("%s\n", PlotFormat::coordinate(3.14159, 0).toUtf8().constData());
    return failures == 0 ? 0 : 5;
}

TEST(PlotFormat, TextsIgnoreACommaDecimalLocale)
{
    // Holds the compiled locale and deletes it on destruction, so it has to outlive the child.
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    ASSERT_TRUE(localedef.waitForFinished(60000)) << "localedef did not finish";
    // localedef exits with 1 when it gave warnings but still wrote the locale.
    ASSERT_LE(localedef.exitCode(), 1) << localedef.readAllStandardError().toStdString();

    QProcess child;
    QStringList environment = test::standInEnvironment(QStringLiteral("plotFormatCommaLocale"));
    // Inherited locale settings go first, so that no second LC_ALL entry stands beside the one
    // added below.
    environment.removeIf([](const QString &entry) {
        return entry.startsWith(QLatin1String("LC_")) || entry.startsWith(QLatin1String("LANG="));
    });
    // LOCPATH makes glibc search the temporary directory, where the compiled locale's name has to
    // match LC_ALL.
    environment << QStringLiteral("LOCPATH=") + locales.path() << QStringLiteral("LC_ALL=de_DE.UTF-8");
    child.setEnvironment(environment);
    child.start(test::standInProgram(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), "3,142");
}
