/*
 * Checks that a delta between two object listings, applied in place, gives the same listing as a
 * fresh one. applyTo() turns the delta into a list of changes, and REnvChange::apply() replays
 * those on a second copy, so both copies must stay equal from one step to the next. Random and
 * bulk edits exercise this path, with a delta builder here taking the kernel's part. Other tests
 * fix the exact changes produced, the deltas that must be refused and the JSON that must not
 * decode.
 */
#include "R/REnvDelta.h"

#include "Console/WorkspaceChange.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <map>

using vesk::JSONValue;
using vesk::REnvChange;
using vesk::REnvDelta;
using vesk::REnvObject;
using vesk::WorkspaceChange;

namespace {

// Only the name and summary vary, so two objects made here are equal exactly when both of those
// are.
REnvObject object(const QString &name, const QString &summary)
{
    REnvObject result;
    result.name = name;
    result.kind = REnvObject::Kind::Value;
    result.length = 1;
    result.summary = summary;
    return result;
}

// The map iterates in key order, which gives the listing the name order that the positions of a
// delta rely on.
QList<REnvObject> listingOf(const std::map<QString, QString> &objects)
{
    QList<REnvObject> listing;
    for (const auto &[name, summary] : objects)
        listing.append(object(name, summary));
    return listing;
}

// The delta the kernel sends from `before` to `after`, both in name order.
REnvDelta deltaBetween(const std::map<QString, QString> &before, const std::map<QString, QString> &after)
{
    // Positions count in the new listing. From {a:1, b:2} to {a:1, bb:3} the delta has count 2, bb
    // changed at 1 and b removed; a is not mentioned at all.
    REnvDelta delta;
    delta.count = qint64(after.size());
    qint64 position = 0;
    for (const auto &[name, summary] : after) {
        const auto old = before.find(name);
        // New objects and altered ones go into the same list. The receiver tells them apart by
        // whether its own listing has the name.
        if (old == before.end() || old->second != summary) {
            delta.changed.append(object(name, summary));
            delta.at.append(position);
        }
        // Unchanged objects advance the position too, otherwise what follows them would land too
        // early.
        ++position;
    }
    for (const auto &[name, summary] : before) {
        if (!after.count(name))
            delta.removed.append(name);
    }
    return delta;
}

// Broken text is reported as a non-fatal failure and yields a default value, so a typo in a test's
// JSON shows as a parse failure first.
JSONValue json(const char *text)
{
    auto parsed = JSONValue::parse(QByteArray(text));
    EXPECT_HAS_VALUE(parsed) << text;
    return parsed.value_or(JSONValue());
}

} // namespace

// Random listings and commands: the delta applied in the session and the
// changes applied to a second copy both give the new listing, and the
// change chips from the changes equal those from comparing the listings.
TEST(REnvDelta, AppliesLikeAFreshListing)
{
    // `current` is the truth the deltas are built from. `session` is changed by the deltas and
    // `workspace` only by the resulting changes; neither is rebuilt between steps, so an error in
    // one step would carry into the next.
    std::map<QString, QString> current;
    QList<REnvObject> session;
    QList<REnvObject> workspace;
    const auto step = [&](const std::map<QString, QString> &next) {
        const REnvDelta delta = deltaBetween(current, next);
        // applyTo() edits the listing in place, so the comparison of old and new below needs this
        // copy taken first.
        const QList<REnvObject> old = session;
        auto changes = delta.applyTo(session);
        // A failed ASSERT leaves only this lambda, not the test, and needs it to return void.
        ASSERT_HAS_VALUE(changes);
        const QList<REnvObject> expected = listingOf(next);
        EXPECT_EQ(session, expected);
        ASSERT_TRUE(REnvChange::apply(workspace, *changes));
        EXPECT_EQ(workspace, expected);
        EXPECT_EQ(WorkspaceChange::diff(*changes), WorkspaceChange::diff(old, expected));
        current = next;
    };

    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced
    // from its number in the trace.
    QRandomGenerator random(23);
    for (int round = 0; round < 300; ++round) {
        std::map<QString, QString> next = current;
        const int operations = int(random.bounded(6));
        for (int i = 0; i < operations; ++i) {
            // 26 letters by 3 digits make only 78 names, so that edits often hit objects already
            // there and not just new ones.
            const QString name = QString(QChar(u'a' + char16_t(random.bounded(26)))) + QString::number(random.bounded(3));
            // One operation in three erases, and erasing a name that is absent does nothing. The
            // round and index make a written summary differ from earlier ones. With 0 operations
            // the delta is empty, which must work as well.
            switch (random.bounded(3)) {
            case 0: next.erase(name); break;
            default: next[name] = QString::number(round) + QLatin1Char('.') + QString::number(i); break;
            }
        }
        // Rounds 49, 99 and so on up to 299 remove everything, and the round after fills an empty
        // listing. As 299 is the last round, the bulk steps below start from nothing.
        if (round % 50 == 49)
            next.clear();
        SCOPED_TRACE(round);
        step(next);
    }

    // Commands that touch many objects: 10,000 new beside 10,000 kept,
    // 10,000 changed among 20,000, then all of them removed.
    struct Bulk {
        const char *name;
        std::function<void(std::map<QString, QString> &)> apply;
    };
    // The steps build on each other. After the first, x sits at position 10000 behind the v names;
    // the w names then push it to 20000 without changing it, so an unmentioned object must move
    // correctly. The last step removes 10,000 v, 10,000 w and x, hence 20,001.
    const Bulk bulks[] = {
        {"10,000 new", [](auto &next) {
             next[QStringLiteral("x")] = QStringLiteral("list");
             for (int i = 1; i <= 10000; ++i)
                 next[QStringLiteral("v%1").arg(i)] = QString::number(i);
         }},
        {"10,000 more beside them", [](auto &next) {
             for (int i = 1; i <= 10000; ++i)
                 next[QStringLiteral("w%1").arg(i)] = QString::number(i);
         }},
        {"10,000 changed", [](auto &next) {
             for (int i = 1; i <= 10000; ++i)
                 next[QStringLiteral("w%1").arg(i)] = QString::number(i + 0.5);
         }},
        {"20,001 removed", [](auto &next) { next.clear(); }},
    };
    for (const Bulk &bulk : bulks) {
        SCOPED_TRACE(bulk.name);
        std::map<QString, QString> next = current;
        bulk.apply(next);
        step(next);
    }
}

TEST(REnvDelta, ChangesListTheObjectsBeforeAndAfter)
{
    QList<REnvObject> listing = listingOf({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    REnvDelta delta;
    delta.count = 4;
    delta.changed = {object("a", "10"), object("bb", "new")};
    delta.at = {0, 2};
    delta.removed = {"c"};
    auto changes = delta.applyTo(listing);
    ASSERT_HAS_VALUE(changes);
    // The changes come in name order, not grouped by kind. The 2 for bb is its place in the new
    // listing, after a and b, while the 2 for c is where it stood in the old one.
    EXPECT_EQ(*changes, (QList<REnvChange>{{object("a", "1"), object("a", "10"), 0},
                                           {std::nullopt, object("bb", "new"), 2},
                                           {object("c", "3"), std::nullopt, 2}}));
    EXPECT_EQ(listing, listingOf({{"a", "10"}, {"b", "2"}, {"bb", "new"}, {"d", "4"}}));
}

TEST(REnvDelta, FailsWhenItDoesNotFitTheListing)
{
    struct Case {
        const char *name;
        QStringList removed;
        QList<REnvObject> changed;
        QList<qint64> at;
        qint64 count;
    };
    // All cases start from a and b. Position 0 holds a, so b cannot be replaced there. The count
    // is a check on the whole: two kept and one added make 3, so a count of 4 is refused, as is 1
    // when nothing is removed. Positions have to rise.
    const Case cases[] = {
        {"removes an object the listing lacks", {"zz"}, {}, {}, 2},
        {"replaces at a position held by another name", {}, {object("b", "9")}, {0}, 2},
        {"position past the end", {}, {object("c", "9")}, {5}, 3},
        {"more objects than it brings", {}, {object("c", "9")}, {2}, 4},
        {"fewer objects than it keeps", {}, {}, {}, 1},
        {"positions out of order", {}, {object("b", "8"), object("a", "9")}, {1, 0}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so nothing a refused delta leaves behind can reach the next
        // one.
        QList<REnvObject> listing = listingOf({{"a", "1"}, {"b", "2"}});
        REnvDelta delta;
        delta.removed = c.removed;
        delta.changed = c.changed;
        delta.at = c.at;
        delta.count = c.count;
        EXPECT_FALSE(delta.applyTo(listing).has_value());
    }
    QList<REnvObject> listing = listingOf({{"a", "1"}});
    EXPECT_FALSE(REnvChange::apply(listing, {{object("b", "1"), std::nullopt, 0}})) << "removes another name";
}

TEST(REnvDelta, DecodesTheStateObject)
{
    // The delta travels in the same object as the rest of the state, so keys that are not part of
    // it, such as `wd`, must not stop it from decoding.
    auto delta = REnvDelta::fromJson(json(R"({"wd":"/","attached":[],"loaded":[],"revision":3,"base":2,"count":2,
        "changed":[{"name":"x","kind":"value"}],"at":[1],"removed":["y"]})"));
    ASSERT_HAS_VALUE(delta);
    EXPECT_EQ(delta->base, 2);
    EXPECT_EQ(delta->count, 2);
    ASSERT_EQ(delta->changed.size(), 1);
    EXPECT_EQ(delta->changed[0].name, QStringLiteral("x"));
    EXPECT_EQ(delta->at, QList<qint64>{1});
    EXPECT_EQ(delta->removed, QStringList{"y"});

    // In turn: no base to apply to, a changed object without a position, an object without a name,
    // a position that is no whole number, and a single name where a list is needed.
    const char *broken[] = {
        R"({"count":1,"changed":[],"at":[],"removed":[]})",
        R"({"base":1,"count":1,"changed":[{"name":"x"}],"at":[],"removed":[]})",
        R"({"base":1,"count":1,"changed":[{"kind":"value"}],"at":[0],"removed":[]})",
        R"({"base":1,"count":1,"changed":[{"name":"x"}],"at":[0.5],"removed":[]})",
        R"({"base":1,"count":1,"changed":[],"at":[],"removed":"y"})",
    };
    for (const char *text : broken)
        EXPECT_FALSE(REnvDelta::fromJson(json(text)).has_value()) << text;
}
