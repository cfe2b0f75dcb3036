// What follows R's reports of its state: the chips of what the running
// command changed, the packages' attached marks and the open scripts'
// files.
#include "App/EnvironmentFeed.h"

#include "Console/ConsoleModel.h"
#include "Console/WorkspaceChange.h"
#include "Panes/DocumentStore.h"
#include "Panes/PackageStore.h"
#include "Preferences/Preferences.h"
#include "R/EnvironmentListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace vesk;

namespace {

// A numeric vector of `length` values.
REnvObject value(const QString &name, double length)
{
    REnvObject result;
    result.name = name;
    result.kind = REnvObject::Kind::Value;
    result.type = QStringLiteral("double");
    result.length = length;
    return result;
}

// The feed over real parts; the listing's routes are kept here and fed by
// hand, as the workspace's router would feed them.
struct FeedFixture {
    // Autosave copies go to the test location, never into the user's.
    const bool testMode = (QStandardPaths::setTestModeEnabled(true), true);
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::multimap<SessionEvent::Kind, EnvironmentListing::EventHandler> routes;
    EnvironmentListing environment{[this](SessionEvent::Kind kind, QObject *, EnvironmentListing::EventHandler handler) {
                                       routes.emplace(kind, std::move(handler));
                                   },
                                   folder.path()};
    ConsoleModel console;
    PackageStore packages{{[](const QString &, QObject *, std::function<void(const Result<JSONValue> &)>) {},
                           [](const QString &, PackageStore::RunDone) {}}};
    DocumentStore documents{preferences};
    EnvironmentFeed feed{environment, console, packages, documents, preferences};

    void report(QList<REnvObject> env, std::optional<QList<REnvChange>> changes = std::nullopt,
                QStringList attached = {})
    {
        RSessionState state;
        state.wd = folder.path();
        state.env = std::move(env);
        state.attached = std::move(attached);
        const SessionEvent event = SessionEvent::State{state, std::move(changes)};
        const auto [from, to] = routes.equal_range(event.kind());
        for (auto it = from; it != to; ++it)
            it->second(event);
    }
    // The chips are worked out on the next turn of the event loop.
    void settle() { QCoreApplication::sendPostedEvents(); }
    // A cell's chips, the last one's by default, as "kind name".
    QStringList chips(qsizetype back = 1)
    {
        settle();
        QStringList out;
        if (console.cells().size() < back)
            return out;
        for (const WorkspaceChange &change : console.cells().at(console.cells().size() - back).changes) {
            const char *kind = change.kind == WorkspaceChange::Kind::Added     ? "added"
                               : change.kind == WorkspaceChange::Kind::Removed ? "removed"
                                                                               : "changed";
            out.append(QString::fromLatin1(kind) + u' ' + change.name);
        }
        return out;
    }
    QStringList attachedMarks() const
    {
        QStringList out;
        for (const RPackage &package : packages.packages()) {
            if (package.attached)
                out.append(package.name);
        }
        return out;
    }
};

} // namespace

TEST(EnvironmentFeed, TheRunningCommandsChipsComeFromTheReportWhileTheSettingShowsThem)
{
    FeedFixture f;
    const REnvObject a = value("a", 1), a2 = value("a", 3), b = value("b", 1), c = value("c", 1);

    // R's first report is no change of the command's: the listing held is
    // not that R's.
    f.console.begin("r1", "a <- 1; c <- 1", ExecOrigin::console());
    f.report({a, c});
    EXPECT_TRUE(f.chips().isEmpty());

    // A whole listing is compared with the one held before it.
    f.console.begin("r2", "a <- 1:3; b <- 1; rm(c)", ExecOrigin::console());
    f.report({a2, b});
    EXPECT_EQ(f.chips(), (QStringList{"changed a", "added b", "removed c"}));

    // Changes that follow the listing held are the chips themselves.
    f.console.begin("r3", "rm(b)", ExecOrigin::console());
    f.report({a2}, QList<REnvChange>{{b, std::nullopt, 1}});
    EXPECT_EQ(f.chips(), QStringList{"removed b"});

    // Switched off, a command shows none, and the listing still follows R.
    f.preferences.set(QStringLiteral("showWorkspaceChanges"), false);
    f.console.begin("r4", "b <- 1", ExecOrigin::console());
    f.report({a2, b}, QList<REnvChange>{{std::nullopt, b, 1}});
    EXPECT_TRUE(f.chips().isEmpty());
    EXPECT_EQ(f.environment.objects(), (QList<REnvObject>{a2, b}));

    // Worked out after the report, they still go to the command that was
    // running when it came, not to one begun since.
    f.preferences.set(QStringLiteral("showWorkspaceChanges"), true);
    f.console.begin("r5", "rm(b)", ExecOrigin::console());
    f.report({a2}, QList<REnvChange>{{b, std::nullopt, 1}});
    f.report({a2, c});
    f.console.begin("r6", "1", ExecOrigin::console());
    EXPECT_TRUE(f.chips().isEmpty());
    EXPECT_EQ(f.chips(2), (QStringList{"removed b", "added c"}));
}

TEST(EnvironmentFeed, ThePackagesMarksFollowWhatRReportsAttached)
{
    FeedFixture f;
    JSONValue::Array listing;
    for (const char *name : {"stats", "utils", "dplyr"})
        listing.push_back(JSONValue::object(
            {{"name", name}, {"version", "1.0"}, {"attached", false}, {"loaded", false}}));
    f.packages.takeListing(JSONValue(listing));
    ASSERT_EQ(f.packages.packages().size(), 3);

    f.report({}, std::nullopt, {"stats", "dplyr"});
    EXPECT_EQ(f.attachedMarks(), (QStringList{"stats", "dplyr"}));
    // Detached in R, unmarked here.
    f.report({}, QList<REnvChange>{}, {"stats"});
    EXPECT_EQ(f.attachedMarks(), QStringList{"stats"});
}

// R code may write a file a script shows: the report that follows the
// command lets the script notice it.
TEST(EnvironmentFeed, AReportLetsAnOpenScriptNoticeWhatRWroteToItsFile)
{
    FeedFixture f;
    const QString path = QDir(f.folder.path()).filePath(QStringLiteral("a.R"));
    const auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write("x <- 1\n");
    f.documents.open(QUrl::fromLocalFile(path));
    const std::shared_ptr<EditorDocument> script = f.documents.script(QUrl::fromLocalFile(path));
    ASSERT_TRUE(script);

    write("x <- 22\ny\n");
    EXPECT_EQ(script->text(), QStringLiteral("x <- 1\n")) << "nothing looks before R reports";
    f.report({value("x", 1)});
    EXPECT_EQ(script->text(), QStringLiteral("x <- 22\ny\n"));
}
