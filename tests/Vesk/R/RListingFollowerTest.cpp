// The environment listing that R's state events build: a whole listing,
// changes on it, and the whole listing asked for when changes cannot be
// applied.
#include "R/RListingFollower.h"

#include "R/RDecodedState.h"

#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace listing_follower_test {

// decode gives an RDecodedState even when members are missing; whether it can be used shows when a
// follower takes it, as with the stray that has no "wd".
RDecodedState state(const char *json)
{
    const Result<JSONValue> parsed = JSONValue::parse(QByteArray(json));
    EXPECT_HAS_VALUE(parsed) << json;
    return RDecodedState::decode(parsed.value_or(JSONValue()));
}

QStringList names(const RSessionState &listing)
{
    QStringList out;
    for (const REnvObject &object : listing.env)
        out << object.name;
    return out;
}

TEST(RListingFollower, ChangesApplyToTheirBaseOnlyAndAWholeListingIsAskedForOnce)
{
    std::vector<std::function<void()>> asked;
    // The follower asks for a whole listing through this callback. Storing "answered" instead of
    // calling it lets the test decide when the request counts as answered.
    RListingFollower follower([&](std::function<void()> answered) { asked.push_back(std::move(answered)); });
    const RDecodedState whole =
        state(R"({"wd":"/w","env":[{"name":"a"},{"name":"c"}],"attached":["stats"],"loaded":[],"revision":1})");

    std::optional<SessionEvent::State> reported = follower.take(whole);
    ASSERT_HAS_VALUE(reported);
    EXPECT_EQ(names(reported->state), QStringList({"a", "c"}));
    EXPECT_FALSE(reported->changes);
    EXPECT_EQ(follower.revision(), 1);

    // Base 1 equals the revision held, so the change applies: b ends up at index 1, between a and
    // c, and count 3 is the size of the result. The working directory and the package lists are
    // sent in full and replace the old ones.
    reported = follower.take(state(R"({"wd":"/v","attached":[],"loaded":["base"],"revision":2,"base":1,"count":3,)"
                                   R"("changed":[{"name":"b"}],"at":[1],"removed":[]})"));
    ASSERT_HAS_VALUE(reported);
    EXPECT_EQ(names(reported->state), QStringList({"a", "b", "c"}));
    EXPECT_EQ(reported->state.wd, QStringLiteral("/v"));
    EXPECT_EQ(reported->state.loaded, QStringList{"base"});
    ASSERT_HAS_VALUE(reported->changes);
    EXPECT_EQ(reported->changes->size(), 1);
    EXPECT_EQ(follower.listing(), reported->state);

    // Changes that cannot be applied: another base, a member missing, an
    // object removed that the listing does not hold. The listing is asked
    // for once until that request has its answer.
    const char *strays[] = {
        R"({"wd":"/v","attached":[],"loaded":[],"revision":8,"base":7,"count":3,"changed":[],"at":[],"removed":[]})",
        R"({"attached":[],"loaded":[],"revision":3,"base":2,"count":3,"changed":[],"at":[],"removed":[]})",
        R"({"wd":"/v","attached":[],"loaded":[],"revision":3,"base":2,"count":2,"changed":[],"at":[],"removed":["zz"]})",
    };
    for (const char *stray : strays) {
        SCOPED_TRACE(stray);
        RListingFollower fresh([&](std::function<void()> answered) { asked.push_back(std::move(answered)); });
        // Each follower is brought to revision 2 by a change that alters no object. A stray with
        // base 2 therefore matches, and what stops it is its missing member or its unknown object.
        fresh.take(whole);
        fresh.take(state(R"({"wd":"/v","attached":[],"loaded":[],"revision":2,"base":1,"count":2,)"
                         R"("changed":[],"at":[],"removed":[]})"));
        asked.clear();
        EXPECT_FALSE(fresh.take(state(stray)));
        // A change that does not fit also drops the revision held, so later changes have no base
        // until a whole listing arrives.
        EXPECT_EQ(fresh.revision(), std::nullopt);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_FALSE(fresh.take(state(stray)));
        EXPECT_EQ(asked.size(), 1u) << "asked already";
        // Ends the wait although no listing came, so the next stray asks again and the count goes
        // from 1 to 2.
        asked[0]();
        EXPECT_FALSE(fresh.take(state(stray)));
        EXPECT_EQ(asked.size(), 2u) << "the answer came without the listing";
        // A whole listing needs no base and is taken in any state, which puts the follower back at
        // revision 1.
        ASSERT_HAS_VALUE(fresh.take(whole));
        EXPECT_EQ(fresh.revision(), 1);
    }

    follower.reset();
    EXPECT_EQ(follower.revision(), std::nullopt);
    EXPECT_TRUE(follower.listing().env.isEmpty());
}

} // namespace listing_follower_test
