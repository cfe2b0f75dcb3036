/*
 * Pins down the exact R text a data request turns into, and what makes two requests or two views
 * equal. A DataQuery carries a window of rows, an optional sort column, a direction and a filter;
 * its view drops the window and is the DataViewKey that equality of views rests on. The last test
 * follows a column index from an old column list to a new one by name.
 */
#include "Data/DataQuery.h"
#include "Data/DataColumnInfo.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DataQuery, RequestTexts)
{
    // Columns count from 0 here and from 1 in R, so index 2 goes out as sort = 3L.
    const DataQuery sorted(200, 600, 2, true, "JFK");
    EXPECT_EQ(sorted.rCall("r7", "flights"),
              R"(.vesk$data("r7", "flights", offset = 200L, limit = 600L, sort = 3L, desc = TRUE, filter = "JFK"))");
    EXPECT_EQ(DataQuery(0, 200, DataViewKey(std::nullopt, true, QString())).rCall("r1", "df"),
              R"(.vesk$data("r1", "df", offset = 0L, limit = 200L, sort = NULL, desc = FALSE, filter = ""))");
    // An offset of 3000000000 is past R's 32-bit integer limit of 2147483647, so it is written
    // without the L suffix and R reads it as a double.
    EXPECT_EQ(DataQuery(3000000000LL, 200, 0, false, QString::fromUtf8("a\"b\\c\n\x01")).rCall("r2", ".vesk$views[[\"view1\"]]"),
              R"(.vesk$data("r2", ".vesk$views[[\"view1\"]]", offset = 3000000000, limit = 200L, sort = 1L, desc = FALSE, filter = "a\"b\\c\n\x01"))");
    EXPECT_EQ(DataQuery::profileCall("r8", "flights", 2), R"(.vesk$profile("r8", "flights", 3L))");
    DataQuery copying(0, 200, std::nullopt, false, "");
    copying.exact = true;
    EXPECT_EQ(copying.rCall("r9", "df"),
              R"(.vesk$data("r9", "df", offset = 0L, limit = 200L, sort = NULL, desc = FALSE, filter = "", exact = TRUE))");
}

TEST(DataQuery, KeysAndQueries)
{
    // A direction means nothing without a sort column, so the key drops it and the two keys below
    // are equal.
    EXPECT_FALSE(DataViewKey(std::nullopt, true, "").descending());
    EXPECT_EQ(DataViewKey(std::nullopt, true, ""), DataViewKey(std::nullopt, false, ""));
    EXPECT_NE(DataViewKey(1, true, ""), DataViewKey(1, false, ""));

    // The query itself keeps the direction the key drops: down and up differ and send different
    // calls, yet share one view.
    const DataQuery down(0, 200, std::nullopt, true, "");
    const DataQuery up(0, 200, std::nullopt, false, "");
    EXPECT_TRUE(down.descending);
    EXPECT_NE(down, up);
    EXPECT_EQ(down.view(), up.view());
    EXPECT_TRUE(down.rCall("r1", "x").contains("desc = TRUE"));

    EXPECT_EQ(DataQuery(400, 200, std::nullopt, false, "").rows(), (IndexRange{400, 600}));
    // A negative limit gives an empty range at the offset, not one that runs backwards.
    EXPECT_EQ(DataQuery(5, -3, std::nullopt, false, "").rows(), (IndexRange{5, 5}));
    EXPECT_EQ(DataQuery(0, 1, 0, false, "").sortArgument().literal(), "1L");
    EXPECT_EQ(DataQuery(0, 1, std::nullopt, false, "").sortArgument().literal(), "NULL");
}

TEST(DataQuery, RemapKeepsAColumnByName)
{
    const auto columns = [](std::initializer_list<const char *> names) {
        QList<DataColumnInfo> list;
        for (const char *name : names)
            list.append(DataColumnInfo{name, "numeric"});
        return list;
    };
    struct Case {
        const char *name;
        std::optional<qint64> index;
        QList<DataColumnInfo> from, to;
        std::optional<qint64> expected;
    };
    // The same index wins if it still holds the name; otherwise the first match does. Index 2 is
    // "b" in a, c, b, so b, b, x gives 0, while index 1 stays 1 in b, b.
    const Case cases[] = {
        {"unchanged", 1, columns({"a", "b", "c"}), columns({"a", "b", "c"}), 1},
        {"moved", 1, columns({"a", "b", "c"}), columns({"b", "a"}), 0},
        {"gone", 1, columns({"a", "b", "c"}), columns({"a", "x"}), std::nullopt},
        {"empty old list", 0, {}, columns({"a"}), std::nullopt},
        {"absent", std::nullopt, columns({"a"}), columns({"a"}), std::nullopt},
        {"negative", -1, columns({"a"}), columns({"a"}), std::nullopt},
        {"first of duplicates", 2, columns({"a", "c", "b"}), columns({"b", "b", "x"}), 0},
        {"same index holds a duplicate", 1, columns({"a", "b"}), columns({"b", "b"}), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataColumnInfo::remap(c.index, c.from, c.to), c.expected);
    }
    // The type does not matter.
    EXPECT_EQ(DataColumnInfo::remap(0, {DataColumnInfo{"a", "numeric"}}, {DataColumnInfo{"a", "integer"}}), 0);
}
