#pragma once

#include "JSONValue.h"
#include "R/REnvObject.h"
#include "Result.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>

namespace vesk {

// The environment listing of the kernel's "state" event.
struct RSessionState {
    // R's working directory.
    QString wd;
    QList<REnvObject> env;
    // Attached packages.
    QStringList attached;
    // Loaded namespaces.
    QStringList loaded;

    // All four members are required; one object without a usable name
    // fails the whole state.
    static Result<RSessionState> fromJson(const JSONValue &json);

    friend bool operator==(const RSessionState &, const RSessionState &) = default;
};

size_t qHash(const RSessionState &state, size_t seed = 0) noexcept;
void PrintTo(const RSessionState &state, std::ostream *os);

} // namespace vesk
