#pragma once

#include "JSONValue.h"
#include "Result.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One installed package as the kernel lists it.
struct RPackage {
    QString name;
    QString version;
    std::optional<QString> library;
    std::optional<QString> title;
    // R's priority, such as "base" or "recommended".
    std::optional<QString> priority;
    bool attached = false;
    bool loaded = false;

    const QString &id() const { return name; }

    // "name", "version", "attached" and "loaded" are required; a member of
    // the wrong kind fails the package.
    static Result<RPackage> fromJson(const JSONValue &json);
    static Result<QList<RPackage>> listFromJson(const JSONValue &json);

    friend bool operator==(const RPackage &, const RPackage &) = default;
};

size_t qHash(const RPackage &package, size_t seed = 0) noexcept;
void PrintTo(const RPackage &package, std::ostream *os);

} // namespace vesk
