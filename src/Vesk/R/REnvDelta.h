#pragma once

#include "JSONValue.h"
#include "R/REnvChange.h"
#include "R/REnvObject.h"
#include "Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk {

// What a kernel "state" event carries in place of the whole listing once
// the application holds one: the listing of revision `base` without the
// objects `removed`, with the objects `changed` at their positions `at` in
// the new listing (replacing the object of that name there, or put in),
// which then holds `count` objects.
struct REnvDelta {
    qint64 base = 0;
    qint64 count = 0;
    QList<REnvObject> changed;
    // Ascending, one for each changed object.
    QList<qint64> at;
    QStringList removed;

    // Reads "base", "count", "changed", "at" and "removed" of the event's
    // "state" object; all are required.
    static Result<REnvDelta> fromJson(const JSONValue &state);

    // Turns `listing`, the listing of revision `base`, into the new one and
    // returns the changes in the order REnvChange::apply() takes them. Work
    // follows the size of the delta, except that removing or putting in
    // objects moves the others once. Fails when the delta does not fit the
    // listing, which is then unusable.
    Result<QList<REnvChange>> applyTo(QList<REnvObject> &listing) const;

    friend bool operator==(const REnvDelta &, const REnvDelta &) = default;
};

} // namespace vesk
