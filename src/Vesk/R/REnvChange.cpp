/*
 * Turns an old listing into the new one in two passes. Removals go first, by old positions;
 * replacements and insertions follow, by new positions, which hold only once the removed objects
 * are gone. Names are compared on the way to detect a listing that the changes were not made for.
 */
#include "R/REnvChange.h"

#include <ostream>

namespace vesk {

bool REnvChange::apply(QList<REnvObject> &listing, const QList<REnvChange> &changes)
{
    // Finds where the removals at the end begin; the loop below refuses one that stands before
    // that point.
    qsizetype firstRemoval = changes.size();
    while (firstRemoval > 0 && !changes[firstRemoval - 1].after)
        --firstRemoval;
    qsizetype inserted = 0;
    for (qsizetype i = 0; i < firstRemoval; ++i) {
        if (!changes[i].after)
            return false;
        if (!changes[i].before)
            ++inserted;
    }

    if (firstRemoval < changes.size()) {
        qsizetype kept = 0;
        qsizetype next = firstRemoval;
        for (qsizetype i = 0; i < listing.size(); ++i) {
            // Old a, b, c, d with b removed at 1 moves c and d to 1 and 2, leaving `kept` at 3. An
            // index out of order or past the end is never met, so `next` falls short and the call
            // fails.
            if (next < changes.size() && changes[next].index == i) {
                if (listing[i].name != changes[next].before->name)
                    return false;
                ++next;
            } else if (kept++ != i) {
                listing[kept - 1] = std::move(listing[i]);
            }
        }
        if (next != changes.size())
            return false;
        listing.resize(kept);
    }

    const qsizetype count = listing.size() + inserted;
    if (inserted == 0) {
        for (qsizetype i = 0; i < firstRemoval; ++i) {
            const REnvChange &change = changes[i];
            if (change.index >= listing.size() || listing[change.index].name != change.after->name)
                return false;
            listing[change.index] = *change.after;
        }
        return true;
    }
    // Anything put in makes a new list, built in one pass.
    QList<REnvObject> merged;
    merged.reserve(count);
    qsizetype next = 0;
    qsizetype old = 0;
    for (qsizetype position = 0; position < count; ++position) {
        if (next < firstRemoval && changes[next].index == position) {
            const REnvChange &change = changes[next++];
            if (change.before) {
                // A replacement uses up the old object of its name; a new object leaves `old`
                // where it is.
                if (old >= listing.size() || listing[old].name != change.after->name)
                    return false;
                ++old;
            }
            merged.append(*change.after);
        } else if (old < listing.size()) {
            merged.append(std::move(listing[old++]));
        } else {
            return false;
        }
    }
    // A change whose index was never reached, or an old object left over, means a misfit.
    if (next != firstRemoval || old != listing.size())
        return false;
    listing = std::move(merged);
    return true;
}

void PrintTo(const REnvChange &change, std::ostream *os)
{
    *os << "REnvChange(";
    if (change.before)
        PrintTo(*change.before, os);
    else
        *os << "new";
    *os << " -> ";
    if (change.after)
        PrintTo(*change.after, os);
    else
        *os << "removed";
    *os << " at " << change.index << ")";
}

} // namespace vesk
