#pragma once

#include "Result.h"

#include <gtest/gtest.h>

#include <optional>

// ASSERT_HAS_VALUE(x) and EXPECT_HAS_VALUE(x) for a Result or an optional:
// a failure names the expression and, for a Result, the error it holds,
// where ASSERT_TRUE(x.has_value()) says only "false". Further text streams
// on as after ASSERT_TRUE.
#define ASSERT_HAS_VALUE(x) ASSERT_PRED_FORMAT1(::vesk::test::holdsValue, x)
#define EXPECT_HAS_VALUE(x) EXPECT_PRED_FORMAT1(::vesk::test::holdsValue, x)

namespace vesk::test {

template <typename T>
::testing::AssertionResult holdsValue(const char *expression, const Result<T> &result)
{
    if (result.has_value())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << expression << " holds the error \"" << result.error().message.toStdString() << '"';
}

template <typename T>
::testing::AssertionResult holdsValue(const char *expression, const std::optional<T> &value)
{
    if (value.has_value())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expression << " holds no value";
}

} // namespace vesk::test
