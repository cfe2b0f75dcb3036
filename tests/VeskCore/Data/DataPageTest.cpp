/*
 * Checks how a data page is built from JSON whose parts may be absent, ragged or of the wrong
 * type, and how column types are classified. Decoding repairs what it can, so that row numbers,
 * row names, columns and cells agree in length, and fails only for a reply or a column that is no
 * object. The lenient readers for single values and the mapping from R type names to kinds are
 * tested separately with tables of their own.
 */
#include "Data/DataPage.h"
#include "Data/Lenient.h"

#include "DataTestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;

namespace {

using Cells = QList<QList<std::optional<QString>>>;
// Stands for a missing cell in the expected tables, as distinct from an empty string or the text
// "NA".
const std::nullopt_t NA = std::nullopt;

DataColumnInfo column(const char *name, const char *type)
{
    return DataColumnInfo{QString::fromUtf8(name), QString::fromUtf8(type)};
}

} // namespace

TEST(DataPage, DecodesOddRepliesIntoConsistentPages)
{
    struct Case {
        const char *name;
        const char *json;
        DataPage expected;
    };
    // Given row numbers fix the page's length: two rows cut five cells to two. Without them the
    // longest cell list decides, and numbers run on from the offset, so offset 40 with three cells
    // gives 41, 42, 43. Short cell lists are filled with NA, but short row names with empty
    // strings. Given columns likewise fix the column count, dropping extra cell lists or adding NA
    // columns. An invented column is V1, V2 and so on with type character, while a given one
    // without a type is unknown.
    const Case cases[] = {
        {"empty object", "{}", DataPage(0, 0, 0, {}, std::nullopt, {}, {})},
        {"cells only, rows numbered from the offset",
         R"({"offset": 40, "cells": [["a","b","c"],["d","e","f"]]})",
         DataPage(3, 3, 40, {41, 42, 43}, std::nullopt, {column("V1", "character"), column("V2", "character")},
                  Cells{{"a", "b", "c"}, {"d", "e", "f"}})},
        {"ragged cells padded with NA", R"({"cells": [["a","b"],["1","2","3","4"]]})",
         DataPage(4, 4, 0, {1, 2, 3, 4}, std::nullopt, {column("V1", "character"), column("V2", "character")},
                  Cells{{"a", "b", NA, NA}, {"1", "2", "3", "4"}})},
        {"rows cut the cells", R"({"rows": [1, 2], "cells": [["a","b","c","d","e"]]})",
         DataPage(2, 2, 0, {1, 2}, std::nullopt, {column("V1", "character")}, Cells{{"a", "b"}})},
        {"cells of scalars are columns of one cell", R"({"cells": ["x", "y"]})",
         DataPage(1, 1, 0, {1}, std::nullopt, {column("V1", "character"), column("V2", "character")},
                  Cells{{"x"}, {"y"}})},
        {"a single cell", R"({"cells": "x"})",
         DataPage(1, 1, 0, {1}, std::nullopt, {column("V1", "character")}, Cells{{"x"}})},
        {"cell forms", R"({"cells": [[null, [1], {"a": 1}, true, 3, 2.5, 1e15, -12.0]]})",
         DataPage(8, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt, {column("V1", "character")},
                  Cells{{NA, NA, NA, "TRUE", "3", "2.5", "1e+15", "-12"}})},
        {"row numbers leniently", R"({"rows": 3.5, "cells": [["a"]]})",
         DataPage(1, 1, 0, {4}, std::nullopt, {column("V1", "character")}, Cells{{"a"}})},
        {"row number as a string; unreadable ones are 0", R"({"rows": ["7", "NA", null], "cells": [[]]})",
         DataPage(3, 3, 0, {7, 0, 0}, std::nullopt, {column("V1", "character")}, Cells{{NA, NA, NA}})},
        {"row names: null is NA, short lists padded", R"({"rows": [1, 2, 3], "rowNames": [null, "b"]})",
         DataPage(3, 3, 0, {1, 2, 3}, QStringList{"NA", "b", ""}, {}, {})},
        {"row names without rows are dropped", R"({"rowNames": ["a", "b"]})",
         DataPage(0, 0, 0, {}, std::nullopt, {}, {})},
        {"filtered alone stands for total", R"({"filtered": 10})", DataPage(10, 10, 0, {}, std::nullopt, {}, {})},
        {"total alone stands for filtered", R"({"total": 10})", DataPage(10, 10, 0, {}, std::nullopt, {}, {})},
        {"an unreadable total is absent", R"({"total": "NaN", "filtered": 4, "offset": [1]})",
         DataPage(4, 4, 0, {}, std::nullopt, {}, {})},
        {"more columns than cell lists", R"({"columns": [{"name": "a"}, {"name": "b", "type": "integer"}], "rows": [1]})",
         DataPage(1, 1, 0, {1}, std::nullopt, {column("a", "unknown"), column("b", "integer")}, Cells{{NA}, {NA}})},
        {"fewer columns than cell lists", R"({"columns": {"name": 12}, "cells": [["x"], ["y"]]})",
         DataPage(1, 1, 0, {1}, std::nullopt, {column("12", "unknown")}, Cells{{"x"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DataPage> page = DataPage::fromJson(json(c.json));
        // The assertion must stop the test here, because the next line dereferences the result.
        ASSERT_HAS_VALUE(page);
        EXPECT_EQ(*page, c.expected);
    }
}

TEST(DataPage, FailsOnlyForANonObjectOrAColumnThatIsNoObject)
{
    // A column that is no object fails the reply even when the one before it is good, since
    // dropping it would shift the later cell lists to the wrong columns.
    for (const char *text : {"null", "[]", "\"page\"", "3", R"({"columns": ["a"]})", R"({"columns": [{"name": "a"}, null]})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DataPage::fromJson(json(text)).has_value());
    }
    // By contrast, wrong types under these keys are tolerated, and null columns count as absent.
    EXPECT_TRUE(DataPage::fromJson(json(R"({"columns": null, "cells": 5, "rows": {}, "rowNames": 1})")).has_value());
}

TEST(DataPage, LenientReaders)
{
    // One JSON value goes through both readers, because the same input may be good text and yet no
    // number.
    struct Case {
        const char *json;
        std::optional<QString> text;
        std::optional<double> number;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Text is kept exactly as sent, while the number reader accepts only a string that is a number
    // from end to end: " 12" and "1,5" give none, and "0x1p4" gives 1 * 2^4 = 16. Booleans read as
    // R's TRUE and FALSE or as 1 and 0. A JSON number with no fraction loses its decimals as text,
    // so -12.0 becomes "-12".
    const Case cases[] = {
        {"null", std::nullopt, std::nullopt},
        {"\"12\"", "12", 12},
        {"\"-3.5e2\"", "-3.5e2", -350},
        {"\"0x1p4\"", "0x1p4", 16},
        {"\"+5\"", "+5", 5},
        {"\"Inf\"", "Inf", inf},
        {"\"-inf\"", "-inf", -inf},
        {"\"NA\"", "NA", std::nullopt},
        {"\"1,5\"", "1,5", std::nullopt},
        {"\"\"", "", std::nullopt},
        {"\" 12\"", " 12", std::nullopt},
        {"\"12 \"", "12 ", std::nullopt},
        {"true", "TRUE", 1},
        {"false", "FALSE", 0},
        {"-12.0", "-12", -12},
        {"0.5", "0.5", 0.5},
        {"123456789012345", "123456789012345", 123456789012345.0},
        {"[1]", std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Lenient::string(json(c.json)), c.text);
        EXPECT_EQ(Lenient::number(json(c.json)), c.number);
    }
    // NaN is unequal to itself, so it cannot be a row of the table above, which compares with
    // equality.
    EXPECT_TRUE(std::isnan(*Lenient::number(json("\"NaN\""))));
}

TEST(DataPage, ColumnKinds)
{
    struct Case {
        const char *type;
        DataColumnKind kind;
        const char *label;
        const char *displayName;
        bool numeric;
    };
    using K = DataColumnKind::Kind;
    // Several R names share a kind, such as numeric and double. Matching depends on case: "date"
    // and "Date" are dates, but "DATE" falls through to the other kind, which keeps the type name
    // and shows it as its display name.
    const Case cases[] = {
        {"numeric", K::Numeric, "num", "Numeric", true},
        {"double", K::Numeric, "num", "Numeric", true},
        {"integer", K::Integer, "int", "Integer", true},
        {"character", K::Character, "chr", "Character", false},
        {"ordered", K::Factor, "fct", "Factor", false},
        {"logical", K::Logical, "lgl", "Logical", false},
        {"date", K::Date, "date", "Date", false},
        {"Date", K::Date, "date", "Date", false},
        {"POSIXlt", K::DateTime, "dttm", "Date-time", false},
        {"list", K::List, "list", "List", false},
        {"DATE", DataColumnKind::other("DATE"), "DATE", "DATE", false},
        {"complex", DataColumnKind::other("complex"), "cplx", "complex", false},
        {"difftime", DataColumnKind::other("difftime"), "drtn", "difftime", true},
        {"integer64", DataColumnKind::other("integer64"), "i64", "integer64", true},
        {"hms", DataColumnKind::other("hms"), "time", "hms", false},
        {"units", DataColumnKind::other("units"), "units", "units", true},
        {"abcdef", DataColumnKind::other("abcdef"), "abcdef", "abcdef", false},
        {"unknown", DataColumnKind::other("unknown"), "unkno\u2026", "unknown", false},
        {"", DataColumnKind::other(""), "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const DataColumnKind kind = DataColumnKind::fromRType(QString::fromUtf8(c.type));
        EXPECT_EQ(kind, c.kind);
        // Some other types have a label of their own, such as cplx for complex. The rest use their
        // name, up to six characters: "abcdef" fits, while the seven of "unknown" are cut to five
        // and an ellipsis.
        EXPECT_EQ(kind.shortLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(kind.displayName(), QString::fromUtf8(c.displayName));
        // Being numeric does not follow from the kind alone: difftime, integer64 and units are of
        // the other kind and numeric, whereas complex and hms are not.
        EXPECT_EQ(kind.isNumeric(), c.numeric);
    }
    // Seven user-perceived characters, one of them two code points.
    EXPECT_EQ(DataColumnKind::fromRType(QString::fromUtf8("cafe\u0301abc")).shortLabel(),
              QString::fromUtf8("cafe\u0301a\u2026"));
}
