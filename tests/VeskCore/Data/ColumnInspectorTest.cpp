// The column inspector's derived values as tables: overview texts,
// statistics, histogram range and bars, other values, notes, share bars and
// axis values.
#include "Data/ColumnInspector.h"
#include "Data/DataFormat.h"

#include "DataTestSupport.h"

#include <cmath>
#include <functional>

using namespace vesk;
using namespace vesk::ColumnInspector;

namespace {

// Gives a complete, valid profile, so that a test can change one field and know that this field
// caused the result.
ColumnProfile numeric(double min, double max)
{
    ColumnProfile profile;
    profile.name = QStringLiteral("x");
    profile.type = QStringLiteral("numeric");
    profile.n = 8;
    profile.min = ProfileValue::number(min);
    profile.max = ProfileValue::number(max);
    profile.histogram = {1, 2, 3};
    return profile;
}

} // namespace

namespace vesk::ColumnInspector {
// GoogleTest finds this function through the namespace of `Range`, so it has to stand here and not
// in the unnamed namespace above.
void PrintTo(const Range &range, std::ostream *os)
{
    *os << range.lower << "…" << range.upper;
}
} // namespace vesk::ColumnInspector

TEST(ColumnInspector, OverviewTexts)
{
    ColumnProfile profile = numeric(1, 2);
    profile.missing = 2;
    // The first check ties the text to the shared formatters, the second fixes the literal result:
    // 2 of 8 rows is 25%.
    EXPECT_EQ(missingText(profile), DataFormat::count(2) + QStringLiteral(" (") + DataFormat::percent(2, 8) + u')');
    EXPECT_EQ(missingText(profile), QStringLiteral("2 (25%)"));
    profile.missing = 0;
    // With nothing missing, the percentage is left out.
    EXPECT_EQ(missingText(profile), QStringLiteral("0"));
    profile.n = 12345;
    profile.missing = 12000;
    // 12000 of 12345 is 97.2%, shown without decimals. The thousands are grouped with a narrow
    // no-break space, which looks like a plain space but does not compare equal to one.
    EXPECT_EQ(missingText(profile), QStringLiteral("12\u202F000 (97%)"));

    // Known R types get a display name, while an unknown class such as "myClass" is shown
    // unchanged.
    const struct {
        const char *type;
        const char *shown;
    } kinds[] = {{"numeric", "Numeric"},   {"integer", "Integer"}, {"character", "Character"}, {"factor", "Factor"},
                 {"logical", "Logical"},   {"Date", "Date"},       {"POSIXct", "Date-time"},   {"list", "List"},
                 {"myClass", "myClass"}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.type);
        profile.type = QString::fromLatin1(kind.type);
        EXPECT_EQ(kindName(profile), QString::fromLatin1(kind.shown));
    }
}

TEST(ColumnInspector, StatisticsAndDateRanges)
{
    ColumnProfile numbers = numeric(10.4, 33.9);
    numbers.mean = 20.090625;
    numbers.median = 19.2;
    numbers.sd = 6.0269480520891;
    EXPECT_EQ(statisticsTitle(numbers), QStringLiteral("Statistics"));
    // Values are shown with up to five significant digits: 20.090625 becomes 20.091 and 6.02694…
    // becomes 6.0269.
    const QList<Statistic> expected{{"Minimum", "10.4"},
                                    {"Maximum", "33.9"},
                                    {"Mean", "20.091"},
                                    {"Median", "19.2"},
                                    {"Standard deviation", "6.0269"}};
    EXPECT_EQ(statistics(numbers), expected);

    ColumnProfile dates;
    dates.type = QStringLiteral("Date");
    dates.min = ProfileValue::text(QStringLiteral("2024-01-01"));
    dates.max = ProfileValue::text(QStringLiteral("2024-12-31"));
    // Mean, median and deviation are set on purpose: for a date column they must not appear, so
    // just the two ends are expected.
    dates.mean = 19000;
    dates.median = 19001;
    dates.sd = 3;
    EXPECT_EQ(statisticsTitle(dates), QStringLiteral("Range"));
    EXPECT_EQ(statistics(dates), (QList<Statistic>{{"Earliest", "2024-01-01"}, {"Latest", "2024-12-31"}}));

    // A statistic that is absent adds no row, so a profile with just a deviation gives a single
    // entry.
    ColumnProfile partial;
    partial.sd = 0.5;
    EXPECT_EQ(statistics(partial), (QList<Statistic>{{"Standard deviation", "0.5"}}));
}

TEST(ColumnInspector, HistogramRanges)
{
    // Both ends are finite, but their distance of 2e308 is more than a double can hold, so no
    // range can be given.
    const double huge = 1e308;
    // A single value has no width, so the range is widened by 0.5 on each side: 3 gives 2.5 to
    // 3.5. Ends that are reversed, not finite, not numeric or absent give no range.
    const struct Case {
        const char *name;
        std::function<ColumnProfile()> profile;
        std::optional<Range> range;
    } cases[] = {
        {"ordered", [] { return numeric(1, 5); }, Range{1, 5}},
        {"one value", [] { return numeric(3, 3); }, Range{2.5, 3.5}},
        {"reversed", [] { return numeric(5, 1); }, std::nullopt},
        {"too wide for a double", [huge] { return numeric(-huge, huge); }, std::nullopt},
        {"infinite", [] { return numeric(0, INFINITY); }, std::nullopt},
        {"NaN", [] { return numeric(NAN, 1); }, std::nullopt},
        {"text", [] {
             // Starts from valid numbers and replaces just the ends, so the text values are the
             // reason for the missing range.
             ColumnProfile p = numeric(1, 2);
             p.min = ProfileValue::text(QStringLiteral("a"));
             p.max = ProfileValue::text(QStringLiteral("z"));
             return p;
         }, std::nullopt},
        {"no max", [] {
             ColumnProfile p = numeric(1, 2);
             p.max.reset();
             return p;
         }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(histogramRange(c.profile()), c.range);
    }
}

TEST(ColumnInspector, BinsAreEqualSlicesWithGaps)
{
    const QList<Bin> one = bins({4}, Range{2.5, 3.5});
    ASSERT_EQ(one.size(), 1);
    // The bar leaves a gap of 6% of the bin's width on each side: for a width of 1 it runs from
    // 2.5 + 0.06 to 3.5 - 0.06.
    EXPECT_DOUBLE_EQ(one[0].barLower(), 2.56);
    EXPECT_DOUBLE_EQ(one[0].barUpper(), 3.44);

    const QList<Bin> three = bins({5, 0, 2}, Range{0, 30});
    ASSERT_EQ(three.size(), 3);
    // An empty bin stays in the list with its index and borders, so the bars after it keep their
    // places.
    EXPECT_EQ(three[1], (Bin{1, 10, 20, 0}));
    EXPECT_DOUBLE_EQ(three[2].barLower(), 20.6);
    EXPECT_TRUE(bins({}, Range{0, 1}).isEmpty());
}

TEST(ColumnInspector, OtherValuesAndNotes)
{
    const auto withTop = [](std::optional<qint64> unique, QList<TopValue> top, qint64 n, qint64 missing) {
        ColumnProfile profile;
        profile.type = QStringLiteral("character");
        profile.unique = unique;
        profile.top = std::move(top);
        profile.n = n;
        profile.missing = missing;
        return profile;
    };
    // These rows add up to 50, the number that the cases below subtract.
    const QList<TopValue> three{{"a", 30}, {"b", 15}, {"c", 5}};
    // The number of other values is the distinct count minus the listed ones, and their rows are
    // `n` minus missing minus listed. The first case gives 10 - 3 = 7 values and 100 - 20 - 50 =
    // 30 rows. With `n` at 70 no rows remain, so there is no entry even though the distinct count
    // is still 10.
    const struct {
        const char *name;
        ColumnProfile profile;
        std::optional<OtherValues> other;
    } cases[] = {
        {"seven others", withTop(10, three, 100, 20), OtherValues{"7 other values", 30}},
        {"one other", withTop(4, three, 100, 20), OtherValues{"1 other value", 30}},
        {"all listed", withTop(3, three, 100, 20), std::nullopt},
        {"listed values cover every row", withTop(10, three, 70, 20), std::nullopt},
        {"no unique", withTop(std::nullopt, three, 100, 20), std::nullopt},
        {"no top", withTop(10, {}, 100, 20), std::nullopt},
        {"many others", withTop(20003, three, 100000, 0), OtherValues{"20\u202F000 other values", 99950}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(otherValues(c.profile), c.other);
    }

    ColumnProfile list;
    list.type = QStringLiteral("list");
    list.n = 3;
    EXPECT_EQ(note(list), QStringLiteral("No summary for list columns."));
    // `n` keeps its default, which must count as a column without rows.
    ColumnProfile empty;
    empty.type = QStringLiteral("numeric");
    EXPECT_EQ(note(empty), QStringLiteral("The column is empty."));
    ColumnProfile missing = numeric(1, 1);
    // The minimum, maximum and histogram are still set, so the missing count alone must lead to
    // this note.
    missing.missing = missing.n;
    EXPECT_EQ(note(missing), QStringLiteral("All values are missing."));
    EXPECT_EQ(note(numeric(1, 2)), std::nullopt);
}

TEST(ColumnInspector, ShareWidths)
{
    // A small positive share is raised to a width of 4 so that it stays visible: 0.001 of 200
    // would be 0.2. Zero, negative and NaN shares give no bar, and shares above 1 stop at the full
    // track. The minimum wins over the track, so a track of 2 still gives 4.
    const struct {
        double fraction;
        double track;
        double width;
    } cases[] = {{0.001, 200, 4}, {0, 200, 0}, {-1, 200, 0}, {NAN, 200, 0}, {0.5, 200, 100}, {1, 200, 200}, {1, 2, 4}, {2, 200, 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " of " << c.track);
        EXPECT_DOUBLE_EQ(shareWidth(c.fraction, c.track), c.width);
    }
}

TEST(ColumnInspector, NiceAxisValues)
{
    // Ticks are multiples of a round step inside the range, so the ends appear only when they are
    // multiples themselves: 10.4 to 33.9 with a step of 5 gives 15 to 30. An empty or reversed
    // range, or one whose width overflows, gives none.
    const struct {
        double lower;
        double upper;
        QList<double> ticks;
    } cases[] = {
        {2.5, 3.5, {2.6, 2.8, 3, 3.2, 3.4}},
        {10.4, 33.9, {15, 20, 25, 30}},
        {0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {-3, 3, {-2, 0, 2}},
        {4.3, 7.9, {5, 6, 7}},
        {1e6, 5e6, {1e6, 2e6, 3e6, 4e6, 5e6}},
        {1, 1, {}},
        {5, 1, {}},
        {-1e308, 1e308, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << "…" << c.upper);
        // The 4 is a number to aim for, not a maximum: 0 to 1 gives six ticks and -3 to 3 gives
        // three.
        const QList<double> ticks = niceTicks(c.lower, c.upper, 4);
        // The loop below indexes both lists, so different sizes must end the test here.
        ASSERT_EQ(ticks.size(), c.ticks.size());
        // Multiples of steps such as 0.2 are not exact in binary, so a small error is allowed. It
        // grows with values above 1, to 0.001 at one million.
        for (qsizetype i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9 * std::max(1.0, std::abs(c.ticks[i])));
    }
    // Count axes start at 0, use whole steps and end at or above the largest count: 12 needs a
    // step of 5 and ends at 15.
    EXPECT_EQ(countTicks(12, 3), (QList<double>{0, 5, 10, 15}));
    EXPECT_EQ(countTicks(2, 3), (QList<double>{0, 1, 2}));
    // A largest count of 0 still gets the ticks 0 and 1, so the axis has a height.
    EXPECT_EQ(countTicks(0, 3), (QList<double>{0, 1}));
    EXPECT_EQ(countTicks(950, 3), (QList<double>{0, 500, 1000}));
}
