#pragma once

#include "JSONValue.h"

#include <QHashFunctions>
#include <QString>

#include <iosfwd>

namespace vesk {

// What R reports when its kernel is ready.
struct RInfo {
    QString version;
    qint32 pid = 0;
    // Left empty by the session.
    QString home;

    // From the "ready" event: "version" (a text, else "R") and "pid" (a
    // number as JSONValue::toInt() reads it, else 0). A pid that does not
    // fit 32 bits is stored as 0 rather than wrapped.
    static RInfo fromReadyEvent(const JSONValue &event);

    friend bool operator==(const RInfo &, const RInfo &) = default;
};

size_t qHash(const RInfo &info, size_t seed = 0) noexcept;
void PrintTo(const RInfo &info, std::ostream *os);

} // namespace vesk
