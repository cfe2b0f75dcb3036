#pragma once

#include "JSONValue.h"
#include "QtPrinters.h"
#include "ValueAssertions.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for Qt strings.

// A JSON fixture; a text that does not parse fails the test.
inline vesk::JSONValue json(const char *text)
{
    vesk::Result<vesk::JSONValue> value = vesk::JSONValue::parse(QByteArray(text));
    EXPECT_HAS_VALUE(value) << text;
    return value.value_or(vesk::JSONValue());
}
