#pragma once

#include "JSONValue.h"
#include "R/REnvDelta.h"
#include "R/RSessionState.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The "state" member of a kernel "state" event, decoded on the thread that
// reads R's output: either a whole listing, or the changes to the listing
// of an earlier revision with the session's other members. What did not
// decode is absent.
struct RDecodedState {
    std::optional<qint64> revision;
    // A whole listing: the event has no "base".
    bool whole = false;
    std::optional<RSessionState> listing;
    std::optional<REnvDelta> delta;
    std::optional<QString> wd;
    std::optional<QStringList> attached;
    std::optional<QStringList> loaded;

    static RDecodedState decode(const JSONValue &state);
};

} // namespace vesk
