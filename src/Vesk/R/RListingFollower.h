#pragma once

#include "R/RSessionState.h"
#include "R/SessionEvent.h"

#include <functional>
#include <optional>

namespace vesk {

struct RDecodedState;

// The environment listing that the kernel's "state" events build, and the
// kernel's revision of it while its changes can be applied to it. A whole
// listing replaces the one held; changes apply to the listing of their
// base revision only. Changes that cannot be applied leave the listing
// unusable until the whole listing, asked for once, arrives.
class RListingFollower {
public:
    // Asks the kernel for a whole listing, which comes in a "state" event of
    // its own; `answered` runs when the request has its answer, never after
    // the follower is gone.
    using AskForListing = std::function<void(std::function<void()> answered)>;

    explicit RListingFollower(AskForListing ask);
    RListingFollower(const RListingFollower &) = delete;
    RListingFollower &operator=(const RListingFollower &) = delete;

    // What the session reports for a state event; none when the event
    // could not be applied.
    std::optional<SessionEvent::State> take(const RDecodedState &state);
    // A new kernel starts with a whole listing.
    void reset();

    const RSessionState &listing() const noexcept { return m_listing; }
    const std::optional<qint64> &revision() const noexcept { return m_revision; }

private:
    void askForListing();

    AskForListing m_ask;
    RSessionState m_listing;
    std::optional<qint64> m_revision;
    bool m_asked = false;
};

} // namespace vesk
