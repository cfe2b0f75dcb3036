#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// Strict readers of session-file members: a missing key or null leaves the
// optional empty; a present value of another type (or a number that is not
// a whole number in range, where an integer is asked) is a failure.
namespace SessionJson {

bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out);
bool readOptionalDouble(const QJsonObject &object, const QString &key, std::optional<double> &out);
bool readOptionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out);
bool readOptionalInt(const QJsonObject &object, const QString &key, std::optional<int> &out);
bool readOptionalIntList(const QJsonObject &object, const QString &key, std::optional<QList<int>> &out);

} // namespace SessionJson
} // namespace vesk
