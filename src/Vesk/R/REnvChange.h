#pragma once

#include "R/REnvObject.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One object that differs between two listings of an environment.
struct REnvChange {
    // Absent for an object that is new.
    std::optional<REnvObject> before;
    // Absent for an object that was removed.
    std::optional<REnvObject> after;

    const QString &name() const { return after ? after->name : before->name; }

    friend bool operator==(const REnvChange &, const REnvChange &) = default;
};

void PrintTo(const REnvChange &change, std::ostream *os);

} // namespace vesk
