#pragma once

#include "JSONValue.h"
#include "R/RDecodedEvent.h"
#include "R/REnvDelta.h"
#include "R/RSessionState.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vesk {

// The "state" member of a kernel "state" event, decoded on the thread that
// reads R's output: either a whole listing, or the changes to the listing
// of an earlier revision with the session's other members. What did not
// decode is absent.
struct RDecodedState final : RDecodedEvent {
    std::optional<qint64> revision;
    // A whole listing: the event has no "base".
    bool whole = false;
    std::optional<RSessionState> listing;
    std::optional<REnvDelta> delta;
    std::optional<QString> wd;
    std::optional<QStringList> attached;
    std::optional<QStringList> loaded;

    static std::shared_ptr<const RDecodedState> decode(const JSONValue &state);
    // An RProcess event decoder: the decoded state of a kernel event of the
    // type "state", which keeps only its type (the rest is released here);
    // null, leaving it as it is, for any other event.
    static std::shared_ptr<const RDecodedEvent> decodeEvent(JSONValue &event);
};

} // namespace vesk
