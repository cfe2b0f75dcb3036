#include "R/EnvironmentListing.h"

#include <gtest/gtest.h>

#include <map>

using namespace vesk;

namespace {

REnvObject listed(const QString &name, const QString &summary, std::optional<QStringList> from = std::nullopt)
{
    REnvObject result;
    result.name = name;
    result.kind = REnvObject::Kind::Value;
    result.summary = summary;
    result.from = std::move(from);
    return result;
}

// A listing whose routes are kept here and fed by hand, as the workspace's
// router would feed them.
struct ListingFixture {
    std::multimap<SessionEvent::Kind, EnvironmentListing::EventHandler> routes;
    EnvironmentListing listing{[this](SessionEvent::Kind kind, QObject *, EnvironmentListing::EventHandler handler) {
                                   routes.emplace(kind, std::move(handler));
                               },
                               QStringLiteral("/home/someone")};
    QStringList heard;

    ListingFixture()
    {
        QObject::connect(&listing, &EnvironmentListing::environmentReplaced, [this] { heard << "replaced"; });
        QObject::connect(&listing, &EnvironmentListing::environmentChangesApplied,
                         [this](const QList<REnvChange> &changes) { heard << "applied:" + QString::number(changes.size()); });
        QObject::connect(&listing, &EnvironmentListing::stateArriving,
                         [this](const SessionEvent::State &, bool follows) {
                             // The previous listing is still what the listing holds.
                             heard << QStringLiteral("arriving:%1:%2").arg(follows).arg(listing.objects().size());
                         });
    }
    void deliver(const SessionEvent &event)
    {
        const auto [from, to] = routes.equal_range(event.kind());
        for (auto it = from; it != to; ++it)
            it->second(event);
    }
    void report(QList<REnvObject> env, std::optional<QList<REnvChange>> changes = std::nullopt,
                QStringList attached = {}, QString wd = QStringLiteral("/work"))
    {
        RSessionState state;
        state.wd = wd;
        state.env = std::move(env);
        state.attached = std::move(attached);
        deliver(SessionEvent::State{state, std::move(changes)});
    }
};

} // namespace

TEST(EnvironmentListing, TakesWholeListingsThenChangesThatFollowIt)
{
    ListingFixture f;
    const REnvObject a = listed("a", "1"), b = listed("b", "2", QStringList{"a"}), a2 = listed("a", "3");
    // Changes before any listing is held cannot be applied: the whole
    // listing is taken.
    f.report({a, b}, QList<REnvChange>{{std::nullopt, a, 0}, {std::nullopt, b, 1}}, {"stats"});
    EXPECT_EQ(f.listing.objects(), (QList<REnvObject>{a, b}));
    EXPECT_EQ(f.listing.workingDirectory(), QStringLiteral("/work"));
    EXPECT_EQ(f.listing.attachedPackages(), QStringList{"stats"});
    EXPECT_EQ(f.listing.stateRevision(), 1);
    EXPECT_TRUE(f.listing.isCurrent());
    // Now the session's changes lead from the listing held and are applied
    // in place.
    f.report({a2, b}, QList<REnvChange>{{a, a2, 0}});
    EXPECT_EQ(f.listing.objects(), (QList<REnvObject>{a2, b}));
    // No changes: nothing is said about the objects.
    f.report({a2, b}, QList<REnvChange>{});
    EXPECT_EQ(f.heard, (QStringList{"arriving:0:0", "replaced", "arriving:1:2", "applied:1", "arriving:1:2"}));
    EXPECT_EQ(f.listing.stateRevision(), 3);

    // Changes that do not fit the listing held give way to the whole one.
    f.heard.clear();
    f.report({b}, QList<REnvChange>{{listed("zz", "9"), std::nullopt, 7}});
    EXPECT_EQ(f.listing.objects(), QList<REnvObject>{b});
    EXPECT_EQ(f.heard, (QStringList{"arriving:1:2", "replaced"}));
}

TEST(EnvironmentListing, AResetEmptiesItAndTheNextReportIsWhole)
{
    ListingFixture f;
    const REnvObject a = listed("a", "1");
    f.report({a}, std::nullopt, {"stats"});
    f.listing.reset();
    EXPECT_TRUE(f.listing.objects().isEmpty());
    EXPECT_TRUE(f.listing.attachedPackages().isEmpty());
    EXPECT_EQ(f.listing.workingDirectory(), QStringLiteral("/work")) << "R's folder stays until R reports another";
    EXPECT_EQ(f.listing.stateRevision(), 2);
    // The first report after a reset is taken whole even with changes.
    f.heard.clear();
    f.report({a}, QList<REnvChange>{});
    EXPECT_EQ(f.listing.objects(), QList<REnvObject>{a});
    EXPECT_EQ(f.heard, (QStringList{"arriving:0:0", "replaced"}));

    // A starting R's first report is not current until it is ready or has
    // reported.
    f.listing.sessionStarting();
    EXPECT_FALSE(f.listing.isCurrent());
    f.deliver(SessionEvent::Ready{});
    EXPECT_TRUE(f.listing.isCurrent());
}

TEST(EnvironmentListing, LineageReadsTheObjectsMadeFromOthers)
{
    ListingFixture f;
    f.report({listed("raw", "1"), listed("clean", "2", QStringList{"raw"}), listed("model", "3", QStringList{"clean", "raw"}),
              listed("plot", "4", QStringList{})});
    EXPECT_EQ(f.listing.inputs("model"), (QStringList{"clean", "raw"}));
    EXPECT_EQ(f.listing.inputs("raw"), QStringList());
    EXPECT_EQ(f.listing.inputs("missing"), QStringList());
    EXPECT_EQ(f.listing.dependents("raw"), (QStringList{"clean", "model"}));
    EXPECT_EQ(f.listing.dependents("plot"), QStringList());
}
