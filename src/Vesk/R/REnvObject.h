#pragma once

#include "JSONValue.h"
#include "Result.h"

#include <QHashFunctions>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

namespace vesk {

// One object of R's global environment or of a debugger frame, as the
// kernel describes it. Only the name is certain; every other field is
// whatever the kernel could tell.
struct REnvObject {
    // Text values, in this order: "data", "function", "environment",
    // "list", "value", "other".
    enum class Kind { Data, Function, Environment, List, Value, Other };

    // One column of a data object.
    struct Column {
        QString name;
        QString type;

        // Both members are required.
        static Result<Column> fromJson(const JSONValue &json);

        friend bool operator==(const Column &, const Column &) = default;
    };

    QString name;
    Kind kind = Kind::Other;
    // R's class vector.
    QStringList classes;
    // R's storage type, such as "double" or "character".
    std::optional<QString> type;
    // Bytes.
    std::optional<double> size;
    std::optional<double> length;
    std::optional<QList<double>> dim;
    std::optional<QString> summary;
    std::optional<QList<Column>> columns;
    // Names of the objects it was made from.
    std::optional<QStringList> from;

    const QString &id() const { return name; }

    static QString kindText(Kind kind);
    // Other for a text that names no kind.
    static Kind kindFromText(QStringView text);

    // Lenient: only "name" is required (a text); every other member falls
    // back to its default when missing, null or of the wrong shape, and one
    // bad column drops the whole column list.
    static Result<REnvObject> fromJson(const JSONValue &json);
    // Fails as a whole when one object has no usable name.
    static Result<QList<REnvObject>> listFromJson(const JSONValue &json);

    // "rows × columns" with the locale's digit grouping, for exactly two
    // dimensions; nothing otherwise.
    std::optional<QString> dimensionText(const QLocale &locale = QLocale()) const;
    // The size in binary multiples ("1.2 MB"), for a size above 0.
    std::optional<QString> sizeText(const QLocale &locale = QLocale()) const;
    // The symbol name of the object's icon.
    QString symbol() const;

    friend bool operator==(const REnvObject &, const REnvObject &) = default;
};

size_t qHash(REnvObject::Kind kind, size_t seed = 0) noexcept;
size_t qHash(const REnvObject::Column &column, size_t seed = 0) noexcept;
size_t qHash(const REnvObject &object, size_t seed = 0) noexcept;
void PrintTo(REnvObject::Kind kind, std::ostream *os);
void PrintTo(const REnvObject::Column &column, std::ostream *os);
void PrintTo(const REnvObject &object, std::ostream *os);

} // namespace vesk
