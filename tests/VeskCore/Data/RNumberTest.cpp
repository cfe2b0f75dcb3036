/*
 * Tabulates how an optional double from R becomes a qint64: absent, non-finite and too large
 * values give nothing, the rest are rounded.
 */
#include "Data/RNumber.h"

#include <gtest/gtest.h>

#include <limits>

using vesk::intFromRNumber;

TEST(RNumber, IntFromRNumberTable)
{
    struct Case {
        const char *name;
        std::optional<double> value;
        std::optional<qint64> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero, so -2.5 gives -3. The bound of 9.2e18 is itself refused; it
    // lies below the qint64 maximum of about 9.22e18, so the conversion cannot overflow.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", inf, std::nullopt},
        {"minus infinity", -inf, std::nullopt},
        {"at the bound", 9.2e18, std::nullopt},
        {"at the negative bound", -9.2e18, std::nullopt},
        {"just below the bound", 9.19e18, qint64(9190000000000000000LL)},
        {"half up", 2.5, 3},
        {"negative half", -2.5, -3},
        {"minus a half", -0.5, -1},
        {"below a half", 0.49, 0},
        {"rounds up", 1234.5, 1235},
        {"whole", 42.0, 42},
        {"negative zero", -0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intFromRNumber(c.value), c.expected);
    }
}
