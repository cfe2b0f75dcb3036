/*
 * Walks a row selection through mouse clicks, arrow keys and a shrinking table, and compares the
 * sorted, half-open ranges it keeps. An anchor row, set by a plain or Control-click, is the fixed
 * end that a later extension starts from.
 */
#include "Data/DataRowSelection.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QList<IndexRange> ranges(std::initializer_list<std::pair<qint64, qint64>> list)
{
    QList<IndexRange> out;
    for (const auto &[lower, upper] : list)
        out.append(IndexRange{lower, upper});
    return out;
}

} // namespace

TEST(DataRowSelection, ClicksShiftAndControl)
{
    DataRowSelection s;
    s.select(5);
    s.extend(2);
    EXPECT_EQ(s.ranges(), ranges({{2, 6}}));
    EXPECT_EQ(s.anchor(), 5);
    // Row 9 was outside and is added; row 3 was inside, so removing it splits 2 to 6 into 2 to 3
    // and 4 to 6.
    s.toggle(9);
    s.toggle(3);
    EXPECT_EQ(s.ranges(), ranges({{2, 3}, {4, 6}, {9, 10}}));
    EXPECT_EQ(s.count(), 4);
    EXPECT_TRUE(s.contains(4));
    EXPECT_FALSE(s.contains(3));
    // Toggling the gap back in joins the ranges again.
    s.toggle(3);
    EXPECT_EQ(s.ranges(), ranges({{2, 6}, {9, 10}}));
    // Shift extends from the last Control-click.
    s.extend(12);
    EXPECT_EQ(s.ranges(), ranges({{3, 13}}));
}

TEST(DataRowSelection, KeysAtBothEnds)
{
    DataRowSelection s;
    s.move(1, 10, false);
    EXPECT_EQ(s.ranges(), ranges({{0, 1}}));
    s.move(-1, 10, false);
    EXPECT_EQ(s.ranges(), ranges({{0, 1}}));
    DataRowSelection fromNothing;
    // With nothing selected, moving up starts at the last row, as moving down starts at the first.
    fromNothing.move(-1, 10, false);
    EXPECT_EQ(fromNothing.ranges(), ranges({{9, 10}}));
    fromNothing.move(1, 10, false);
    EXPECT_EQ(fromNothing.ranges(), ranges({{9, 10}}));
    s.move(1, 10, true);
    s.move(1, 10, true);
    EXPECT_EQ(s.ranges(), ranges({{0, 3}}));
    // The moving end goes back from row 2 to row 1 while the anchor stays at row 0.
    s.move(-1, 10, true);
    EXPECT_EQ(s.ranges(), ranges({{0, 2}}));
    DataRowSelection empty;
    empty.move(1, 0, false);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(DataRowSelection, AllOfTenMillionIsOneRange)
{
    DataRowSelection s;
    s.selectAll(10'000'000);
    EXPECT_EQ(s.ranges(), ranges({{0, 10'000'000}}));
    s.limit(50);
    EXPECT_EQ(s.ranges(), ranges({{0, 50}}));
    s.limit(0);
    EXPECT_TRUE(s.isEmpty());
}
