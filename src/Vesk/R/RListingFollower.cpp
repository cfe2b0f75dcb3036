/*
 * Keeps the environment listing in step with the kernel by taking whole listings and applying
 * deltas to them. m_revision is set only while m_listing can take a delta; once it is empty, each
 * further delta is refused until a whole listing arrives.
 */
#include "R/RListingFollower.h"

#include "R/RDecodedState.h"
#include "R/REnvDelta.h"

namespace vesk {

RListingFollower::RListingFollower(AskForListing ask) : m_ask(std::move(ask)) {}

std::optional<SessionEvent::State> RListingFollower::take(const RDecodedState &state)
{
    if (state.whole) {
        // A whole state without a decodable listing changes nothing here.
        if (!state.listing)
            return std::nullopt;
        m_listing = *state.listing;
        m_revision = state.revision;
        m_asked = false;
        return SessionEvent::State{m_listing, std::nullopt};
    }
    const std::optional<REnvDelta> &delta = state.delta;
    // An empty m_revision differs from every base, so this also refuses deltas after a failure.
    // With revision 4 held, a delta of base 4 passes and one of base 6 does not.
    if (!delta || !state.wd || !state.attached || !state.loaded || !state.revision || m_revision != delta->base) {
        m_revision.reset();
        askForListing();
        return std::nullopt;
    }
    Result<QList<REnvChange>> changes = delta->applyTo(m_listing.env);
    if (!changes) {
        // A failed applyTo() may have changed part of the listing, so its revision must go.
        m_revision.reset();
        askForListing();
        return std::nullopt;
    }
    m_listing.wd = *state.wd;
    m_listing.attached = *state.attached;
    m_listing.loaded = *state.loaded;
    m_revision = state.revision;
    return SessionEvent::State{m_listing, std::move(*changes)};
}

void RListingFollower::reset()
{
    m_listing = RSessionState{};
    m_revision.reset();
    m_asked = false;
}

void RListingFollower::askForListing()
{
    if (m_asked || !m_ask)
        return;
    // Set before the call because the answer can come at once, as when the session takes no work;
    // set afterwards, the flag would stay on and block later requests.
    m_asked = true;
    m_ask([this] { m_asked = false; });
}

} // namespace vesk
