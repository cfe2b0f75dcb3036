/*
 * Reads typed members out of a JSON object for callers that must tell an absent value from a wrong
 * one. Each reader first asks lookUp: with nothing to read it returns true and leaves `out` as the
 * caller passed it, so `out` should start empty. A present value is then checked for its type, and
 * false means the caller should refuse the data.
 */
#include "Documents/SessionJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <limits>

namespace vesk::SessionJson {

namespace {

// Absent and null both leave `value` unset; true when the key is usable.
bool lookUp(const QJsonObject &object, const QString &key, QJsonValue &value)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return false;
    value = *it;
    return true;
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger returns its default for a number that is not whole, such as 1.5, so a default at
    // the very end of the range marks the failure.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(sentinel);
    if (integer == sentinel)
        return std::nullopt;
    return integer;
}

std::optional<int> intNumber(const QJsonValue &value)
{
    // Checked as 64 bits first: 3000000000 is whole but beyond int, and the cast below would
    // change its value.
    const std::optional<qint64> number = wholeNumber(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

} // namespace

bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    QJsonValue value;
    if (!lookUp(object, key, value))
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalDouble(const QJsonObject &object, const QString &key, std::optional<double> &out)
{
    QJsonValue value;
    if (!lookUp(object, key, value))
        return true;
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool readOptionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out)
{
    QJsonValue value;
    if (!lookUp(object, key, value))
        return true;
    // A value that is not a whole number leaves `out` empty and makes the result false.
    out = wholeNumber(value);
    return out.has_value();
}

bool readOptionalInt(const QJsonObject &object, const QString &key, std::optional<int> &out)
{
    QJsonValue value;
    if (!lookUp(object, key, value))
        return true;
    out = intNumber(value);
    return out.has_value();
}

bool readOptionalIntList(const QJsonObject &object, const QString &key, std::optional<QList<int>> &out)
{
    QJsonValue value;
    if (!lookUp(object, key, value))
        return true;
    if (!value.isArray())
        return false;
    // Gathered in a local list, so that a bad element halfway leaves `out` untouched.
    QList<int> list;
    for (const QJsonValue &element : value.toArray()) {
        const std::optional<int> number = intNumber(element);
        if (!number)
            return false;
        list.append(*number);
    }
    out = std::move(list);
    return true;
}

} // namespace vesk::SessionJson
