#include "App/DebuggerState.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Preferences/Preferences.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vesk;

namespace {

struct Fixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace = make();

    std::unique_ptr<Workspace> make()
    {
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.findR = [](const QString &) { return std::nullopt; };
        return std::make_unique<Workspace>(preferences, services);
    }
    // What R's session hands the workspace.
    void deliver(const SessionEvent &event) { workspace->session().onEvent()(event); }
};

QUrl page(const char *name)
{
    return QUrl(QStringLiteral("http://127.0.0.1:1/") + QLatin1String(name));
}

} // namespace

TEST(WorkspaceRouting, AnOwnerReceivesExactlyItsKindsInOrder)
{
    Fixture f;
    QObject plots;
    QObject viewer;
    QStringList seen;
    f.workspace->routeEvents(SessionEvent::Kind::Plot, &plots, [&](const SessionEvent &event) {
        seen << QStringLiteral("plots:") + QString::number(std::get<SessionEvent::Plot>(event.value()).page);
    });
    f.workspace->routeEvents(SessionEvent::Kind::Viewer, &viewer, [&](const SessionEvent &event) {
        seen << QStringLiteral("viewer:") + std::get<SessionEvent::Viewer>(event.value()).url.path();
    });
    // A second owner of a kind hears it after the first.
    f.workspace->routeEvents(SessionEvent::Kind::Plot, &viewer, [&](const SessionEvent &) { seen << QStringLiteral("also"); });

    f.deliver(SessionEvent::Plot{1, true});
    f.deliver(SessionEvent::View{QStringLiteral("cars"), QStringLiteral("cars")});
    f.deliver(SessionEvent::Viewer{page("a")});
    f.deliver(SessionEvent::Plot{2, false});
    f.deliver(SessionEvent::Browse{page("b")});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("plots:1"), QStringLiteral("also"), QStringLiteral("viewer:/a"),
                                 QStringLiteral("plots:2"), QStringLiteral("also")}));
}

TEST(WorkspaceRouting, AnEventWithoutAnOwnerIsDroppedBeforeTheConsole)
{
    // No part registers for an interrupt or a prompt: after them the window
    // only brings the debugger up to the session's state.
    Fixture f;
    const qint64 revision = f.workspace->console().revision();
    f.deliver(SessionEvent::Interrupted{});
    f.deliver(SessionEvent::Prompted{});
    EXPECT_EQ(f.workspace->console().revision(), revision);
    EXPECT_TRUE(f.workspace->console().cells().isEmpty());

    // The console's own kinds still reach it.
    f.deliver(SessionEvent::ExecStarted{QStringLiteral("1"), QStringLiteral("1"), ExecOrigin::console()});
    f.deliver(SessionEvent::Output{QStringLiteral("[1] 1\n")});
    EXPECT_EQ(f.workspace->console().cells().size(), 1);
}

TEST(WorkspaceRouting, AGoneOwnerHearsNoMore)
{
    Fixture f;
    int heard = 0;
    auto owner = std::make_unique<QObject>();
    f.workspace->routeEvents(SessionEvent::Kind::Browse, owner.get(), [&](const SessionEvent &) { ++heard; });
    f.deliver(SessionEvent::Browse{page("a")});
    owner.reset();
    f.deliver(SessionEvent::Browse{page("b")});
    EXPECT_EQ(heard, 1);

    // A handler may drop its own owner while the event is delivered.
    auto dropping = std::make_unique<QObject>();
    f.workspace->routeEvents(SessionEvent::Kind::Browse, dropping.get(), [&](const SessionEvent &) {
        ++heard;
        dropping.reset();
    });
    f.deliver(SessionEvent::Browse{page("c")});
    f.deliver(SessionEvent::Browse{page("d")});
    EXPECT_EQ(heard, 2);
}

// A finished run reaches its owners in the window's order: the console
// closes the run's cell, the last run is read from that cell, and then the
// debugger leaves R's browser.
TEST(WorkspaceRouting, AFinishedRunReachesTheLastRunAndThenTheDebugger)
{
    Fixture f;
    f.deliver(SessionEvent::ExecStarted{QStringLiteral("r1"), QStringLiteral("f()"), ExecOrigin::console()});
    f.deliver(SessionEvent::Debug{{RFrame{QStringLiteral("f()"), std::nullopt, std::nullopt}}, {}});
    ASSERT_HAS_VALUE(f.workspace->debugger().debug());

    QStringList seen;
    QObject::connect(f.workspace.get(), &Workspace::lastRunChanged, [&] { seen << QStringLiteral("last run"); });
    QObject::connect(&f.workspace->debugger(), &DebuggerState::debugChanged, [&] { seen << QStringLiteral("debugger"); });
    ExecResult result;
    result.ok = true;
    f.deliver(SessionEvent::ExecFinished{QStringLiteral("r1"), result});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("last run"), QStringLiteral("debugger")}));
    ASSERT_HAS_VALUE(f.workspace->lastRun());
    EXPECT_TRUE(f.workspace->lastRun()->ok());
    EXPECT_FALSE(f.workspace->debugger().debug());
}
