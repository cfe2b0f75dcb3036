/*
 * Checks that the value assertions fail with the expression's text and any held error, and pass on
 * a present value.
 */
#include "ValueAssertions.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

using namespace vesk;

namespace {

// At namespace scope because EXPECT_FATAL_FAILURE runs its statement in a static function, which
// cannot use a test's locals.
Result<int> failing()
{
    return Error{QStringLiteral("The disk is full.")};
}

} // namespace

TEST(ValueAssertions, AFailureNamesTheExpressionAndTheErrorItHolds)
{
    EXPECT_FATAL_FAILURE(ASSERT_HAS_VALUE(failing()), "failing() holds the error \"The disk is full.\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_HAS_VALUE(failing()) << "while saving", "while saving");
    EXPECT_NONFATAL_FAILURE(EXPECT_HAS_VALUE(std::optional<int>()), "std::optional<int>() holds no value");
    EXPECT_NONFATAL_FAILURE(EXPECT_HAS_VALUE(Result<void>(Error{QStringLiteral("R is not running.")})),
                            "holds the error \"R is not running.\"");
}

TEST(ValueAssertions, AValuePasses)
{
    ASSERT_HAS_VALUE(Result<int>(3));
    // Zero passes: presence counts, not truth.
    EXPECT_HAS_VALUE(std::optional<int>(0));
    EXPECT_HAS_VALUE(Result<void>());
}
