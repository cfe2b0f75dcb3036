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
    // The position of `after` in the new listing, or of `before` in the old
    // one for a removed object.
    qsizetype index = 0;

    const QString &name() const { return after ? after->name : before->name; }

    // Turns `listing`, the old listing of `changes` (changed and new objects
    // in ascending new positions, then removed ones in ascending old
    // positions), into the new one. Objects keep their place unless others
    // are removed or put in. False, leaving `listing` unusable, when the
    // changes do not fit it.
    static bool apply(QList<REnvObject> &listing, const QList<REnvChange> &changes);

    friend bool operator==(const REnvChange &, const REnvChange &) = default;
};

void PrintTo(const REnvChange &change, std::ostream *os);

} // namespace vesk
