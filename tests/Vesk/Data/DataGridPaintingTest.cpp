// The grid's painting rules as tables: placeholder bars, tooltips,
// sparklines and hairlines.
#include "Data/DataCellPainting.h"
#include "Data/DataGridStyle.h"
#include "Data/DataSparkline.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

using namespace vesk;

TEST(DataCellPainting, PlaceholderBars)
{
    // Seed 0 gives the shortest fraction, which makes the bar widths further down easy to work
    // out.
    EXPECT_DOUBLE_EQ(DataCellPainting::placeholderFraction(0), 0.3);
    // Seeds far apart in a column give different lengths, all in range.
    QSet<double> fractions;
    // Takes 40 seeds, 31 apart. More than 30 distinct results are asked for, so a few may
    // coincide.
    for (qint64 seed = 0; seed < 40 * 31; seed += 31) {
        const double f = DataCellPainting::placeholderFraction(seed);
        EXPECT_GE(f, 0.3);
        EXPECT_LT(f, 0.75);
        fractions.insert(f);
    }
    EXPECT_GT(fractions.size(), 30);
    // The multiplication wraps instead of overflowing.
    EXPECT_GE(DataCellPainting::placeholderFraction(std::numeric_limits<qint64>::max()), 0.3);

    struct Case {
        const char *name;
        qreal width;
        bool rowLabel;
        bool right;
        std::optional<QRectF> bar;
    };
    // The cell gives up 8 points on each side, and seed 0 fills 0.3 of the rest: at 116 wide, 100
    // remain and the bar is 30. An inset of 10 would give 3 and is raised to 12; one of 400 would
    // give 120 and is cut to 96, or to 28 for a row label. A bar of 6 in a height of 22 starts at
    // 8, and a right-aligned one ends 8 before the edge.
    const Case cases[] = {
        {"seed 0 at 100 wide", 116, false, false, QRectF(8, 8, 30, 6)},
        {"a narrow inset still 12", 16 + 10, false, false, QRectF(8, 8, 12, 6)},
        {"data capped at 96", 16 + 400, false, false, QRectF(8, 8, 96, 6)},
        {"row label capped at 28", 16 + 400, true, false, QRectF(8, 8, 28, 6)},
        {"right-aligned", 116, false, true, QRectF(116 - 8 - 30, 8, 30, 6)},
        {"inset of 4: none", 16 + 4, false, false, std::nullopt},
        {"inset of 4.5: a bar", 16 + 4.5, false, false, QRectF(8, 8, 12, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataCellPainting::placeholderBar(QRectF(0, 0, c.width, 22), 0, c.rowLabel, c.right), c.bar);
    }
}

TEST(DataCellPainting, Tooltips)
{
    // Stands in for font metrics, so results do not depend on the fonts installed. "12.5" measures
    // 28: it fits in 100 and not in 20.
    const auto width = [](const QString &text) { return qreal(text.size()) * 7; };
    const QString fits = QStringLiteral("12.5");
    EXPECT_EQ(DataCellPainting::tooltip(CellState::value(fits), fits, 100, width), QString());
    EXPECT_EQ(DataCellPainting::tooltip(CellState::value(fits), fits, 20, width), fits);
    // A display that differs (a line break flattened) always has one.
    const QString twoLines = QStringLiteral("a\nb");
    EXPECT_EQ(DataCellPainting::tooltip(CellState::value(twoLines), QStringLiteral("a b"), 100, width), twoLines);
    // Missing, loading and empty cells have no text to reveal, so even a width of 1 gives no
    // tooltip.
    EXPECT_EQ(DataCellPainting::tooltip(CellState::na(), QString(), 1, width), QString());
    EXPECT_EQ(DataCellPainting::tooltip(CellState::loading(), QString(), 1, width), QString());
    EXPECT_EQ(DataCellPainting::tooltip(CellState::value(QString()), QString(), 1, width), QString());
    const QString long5000(5000, QLatin1Char('x'));
    const QString tip = DataCellPainting::tooltip(CellState::value(long5000), long5000.first(500), 100, width);
    // The tooltip is built from the whole value, not from the 500 characters displayed, and is cut
    // after 4000 with an ellipsis.
    EXPECT_EQ(tip, QString(4000, QLatin1Char('x')) + QStringLiteral("\u2026"));
    // Counted in characters: a flag is two code points, one character.
    QString flags;
    for (int i = 0; i < 4001; ++i)
        flags += QStringLiteral("\U0001F1E9\U0001F1EA");
    // Each flag takes four UTF-16 units, so 4000 flags and the ellipsis make 16001. Cutting by
    // units would keep far fewer flags and could split one.
    EXPECT_EQ(DataCellPainting::tooltip(CellState::value(flags), QString(), 1, width).size(), 4000 * 4 + 1);
}

// Width 7 a character: a cell of 10 characters holds 70.
TEST(DataCellPainting, ElisionKeepsTheExponent)
{
    const auto width = [](const QString &text) { return qreal(text.size()) * 7; };
    struct Case {
        const char *name;
        const char *text;
        qreal available;
        const char *shown;
    };
    const Case cases[] = {
        {"fits", "2.731103e-07", 84, "2.731103e-07"},
        {"mantissa cut in the middle", "2.731103450059891e-07", 70, "2.731\u2026e-07"},
        {"negative, big exponent", "-1.5e+300", 56, "-1\u2026e+300"},
        {"one digit at least", "2.731103e-07", 42, "2\u2026e-07"},
        {"too narrow for that: cut on the right", "2.731103e-07", 28, "2.7\u2026"},
        {"not a number", "29405-12-31 and more", 70, "29405-12-\u2026"},
        {"a word with an e", "value", 28, "val\u2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataCellPainting::elided(QString::fromUtf8(c.text), c.available, width), QString::fromUtf8(c.shown));
    }
}

namespace {

ColumnProfile histogram(QList<qint64> bins)
{
    ColumnProfile profile;
    profile.n = 100;
    profile.histogram = std::move(bins);
    return profile;
}

ColumnProfile categories(int count, qint64 n)
{
    ColumnProfile profile;
    profile.n = n;
    // Every value counts 25 whatever the total, so n alone sets the share that each bar shows.
    for (int i = 0; i < count; ++i)
        profile.top.append(TopValue{QStringLiteral("v%1").arg(i), 25});
    return profile;
}

} // namespace

TEST(DataSparkline, Bars)
{
    const QRectF r(0, 0, 96, 12);
    // Bars are laid out from the right in steps of at most 9 points. Three empty bins draw none,
    // but a baseline of 27 points marks their place along the bottom edge.
    const DataSparkline zeros = DataSparkline::make(histogram({0, 0, 0}), r, 1, 1);
    EXPECT_TRUE(zeros.bars.isEmpty());
    ASSERT_HAS_VALUE(zeros.baseline);
    EXPECT_EQ(*zeros.baseline, QRectF(96 - 27, 12, 27, 1));

    const DataSparkline top = DataSparkline::make(categories(12, 100), r, 1, 1);
    // Twelve values are given and eight are drawn.
    ASSERT_EQ(top.bars.size(), 8);
    EXPECT_FALSE(top.baseline);
    // √(25 / 100) of 12 points.
    for (const QRectF &bar : top.bars)
        EXPECT_EQ(bar.height(), 6);
    // A total of zero gives no shares to draw, so there are no bars.
    EXPECT_TRUE(DataSparkline::make(categories(3, 0), r, 1, 1).bars.isEmpty());

    // 200 bins in 96 points: at most 48 bars, each at least a point high.
    QList<qint64> bins(200, 1);
    // Next to a million, a bin of 1 would be far thinner than a point; the minimum height keeps it
    // visible.
    bins[0] = 1'000'000;
    const DataSparkline grouped = DataSparkline::make(histogram(bins), r, 1, 1);
    EXPECT_LE(grouped.bars.size(), 48);
    EXPECT_GT(grouped.bars.size(), 24);
    for (const QRectF &bar : grouped.bars) {
        EXPECT_GE(bar.height(), 1);
        EXPECT_GE(bar.width(), 1);
        EXPECT_LE(bar.right(), 96);
    }
    EXPECT_EQ(grouped.bars.first().height(), 12);

    // Wide steps leave a one-point gap; narrow ones none.
    const DataSparkline wide = DataSparkline::make(histogram({1, 2}), QRectF(0, 0, 40, 12), 1, 1);
    ASSERT_EQ(wide.bars.size(), 2);
    EXPECT_EQ(wide.bars[0], QRectF(22, 6, 8, 6));
    EXPECT_EQ(wide.bars[1], QRectF(31, 0, 8, 12));
    // Eight bins in 16 points leave steps of 2, and the bars fill them completely.
    const DataSparkline narrow = DataSparkline::make(histogram(QList<qint64>(8, 3)), QRectF(0, 0, 16, 12), 1, 1);
    ASSERT_EQ(narrow.bars.size(), 8);
    EXPECT_EQ(narrow.bars[0].width(), 2);
}

TEST(DataGridStyle, Hairlines)
{
    // With true, the width is 1 divided by the first argument, but at most 1: 2 gives 0.5, while
    // 0.5 gives 1 and not 2. With false, 1 already gives 0.5.
    EXPECT_EQ(DataGridStyle::hairlineFor(1, true), 1);
    EXPECT_EQ(DataGridStyle::hairlineFor(2, true), 0.5);
    EXPECT_EQ(DataGridStyle::hairlineFor(0.5, true), 1);
    EXPECT_EQ(DataGridStyle::hairlineFor(1, false), 0.5);
}
