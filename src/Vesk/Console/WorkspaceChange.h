#pragma once

#include "R/REnvChange.h"
#include "R/REnvObject.h"

#include <QHashFunctions>
#include <QList>
#include <QLocale>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One object that a command created, changed or removed in R's global
// environment, with a short description of what happened to it.
struct WorkspaceChange {
    enum class Kind { Added, Removed, Changed };

    Kind kind = Kind::Added;
    QString name;
    // Always absent for removed objects.
    std::optional<QString> detail;
    // Whether the data viewer can open the object; false for removed ones.
    bool isData = false;

    // "added-df": unique within one diff, since names are unique in a listing.
    QString id() const;

    // Added and changed objects in the order of `newListing`, then removed
    // objects in the order of `oldListing`. Numbers are grouped the way
    // `locale` groups thousands.
    static QList<WorkspaceChange> diff(const QList<REnvObject> &oldListing, const QList<REnvObject> &newListing,
                                       const QLocale &locale = QLocale());
    // The same from the objects that differ between the two listings, in
    // the order of REnvDelta::applyTo(): work follows the changes alone.
    static QList<WorkspaceChange> diff(const QList<REnvChange> &changes, const QLocale &locale = QLocale());

    friend bool operator==(const WorkspaceChange &, const WorkspaceChange &) = default;
};

size_t qHash(const WorkspaceChange &change, size_t seed = 0) noexcept;
void PrintTo(const WorkspaceChange &change, std::ostream *out);

} // namespace vesk
