#pragma once

#include "JSONValue.h"
#include "Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reading typed members of the R records out of a JSONValue object. The
// strict readers fail on a member of the wrong kind; "optional" readers
// accept a missing member or JSON null as nothing.
namespace vesk::RecordFields {

Error missing(const char *record, const char *key);
Error wrongKind(const char *record, const char *key);

Result<QString> requiredText(const JSONValue &object, const char *record, const char *key);
Result<bool> requiredBool(const JSONValue &object, const char *record, const char *key);
Result<std::optional<QString>> optionalText(const JSONValue &object, const char *record, const char *key);
// An integer member: a number without a fraction that fits a signed 64-bit
// integer. Anything else (a fraction, 1e19, a text) fails.
Result<std::optional<qint64>> optionalInteger(const JSONValue &object, const char *record, const char *key);
Result<QStringList> requiredTextList(const JSONValue &object, const char *record, const char *key);

// Lenient forms: nothing for a missing member, null or the wrong shape.
std::optional<QString> textOrNothing(const JSONValue *value);
std::optional<double> numberOrNothing(const JSONValue *value);
std::optional<QStringList> textListOrNothing(const JSONValue *value);
std::optional<QList<double>> numberListOrNothing(const JSONValue *value);

// The value as a signed integer when it is a finite whole number within
// the signed 64-bit range; never converts anything else.
std::optional<qint64> wholeNumber(double value);

} // namespace vesk::RecordFields
