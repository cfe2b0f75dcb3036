/*
 * Checks the console history on its way from a run to the disk and back, and ends with a fresh
 * workspace's defaults and a few helpers. A run is recorded in memory, saved to the project's file
 * after a delay, and read again by whichever workspace loads that project. Loading comes first:
 * until then nothing is saved, and after a change of project it is the load that swaps the
 * histories. The tests share a fixture whose temporary folder holds both preferences and history,
 * and whose clock dates the entries.
 */
#include "App/BrowseRouter.h"
#include "App/HistoryStore.h"
#include "Panes/PlotSession.h"
#include "Preferences/Preferences.h"
#include "App/ConsoleHistory.h"
#include "App/ConsoleSession.h"
#include "App/Workspace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vesk;

namespace {

// A workspace with its own preferences, history folder and clock; R is
// never started.
struct Fixture {
    // The order of the members matters. The preferences need the folder, and make() uses the
    // folder and the preferences, so the workspace comes last. It is also destroyed first, while
    // both still exist.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    // Stands still unless a test changes it, so an entry's date can be compared exactly.
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(978307200000 + 1000, Qt::UTC);
    std::unique_ptr<Workspace> workspace = make();

    std::unique_ptr<Workspace> make()
    {
        Workspace::Services services;
        // Reads the fixture's member on each call, so the workspace sees a changed clock. The
        // captured pointer ties each workspace to this fixture's lifetime.
        services.clock = [this] { return clock; };
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.findR = [](const QString &) { return std::nullopt; };
        return std::make_unique<Workspace>(preferences, services);
    }
    QString historyFolder() const { return folder.filePath(QStringLiteral("History")); }
};

QStringList codes(const QList<HistoryEntry> &entries)
{
    QStringList out;
    for (const HistoryEntry &entry : entries)
        out.append(entry.code);
    return out;
}

} // namespace

// Code is trimmed before it is compared, so "  x <- 1\n" and the "x <- 1" after it make one entry.
// Only neighbours are merged: the agent's "x <- 1" follows "y" and is kept.
TEST(WorkspaceHistory, RecordsTrimmedRunsOnceAndNeverSystemCode)
{
    Fixture f;
    Workspace &w = *f.workspace;
    std::optional<ExecResult> blank;
    // Blank code still answers its callback, with a cancelled result and before run() returns; a
    // caller waiting for the end of its run is not left hanging.
    w.run(QStringLiteral(" \n\t"), ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { blank = r; });
    EXPECT_EQ(blank, ExecResult::cancelled());
    w.run(QStringLiteral("  x <- 1\n"), ExecOrigin::console(), std::nullopt, 1);
    w.run(QStringLiteral("x <- 1"), ExecOrigin::console(), std::nullopt, 1);
    w.run(QStringLiteral("y"), ExecOrigin::editor(QStringLiteral("a.R")), std::nullopt, 1);
    w.run(QStringLiteral("x <- 1"), ExecOrigin::agent(QStringLiteral("Analyst")), std::nullopt, 1);
    w.run(QStringLiteral("internal()"), ExecOrigin::system(), std::nullopt, 1);
    EXPECT_EQ(codes(w.consoleHistory().history()), (QStringList{"x <- 1", "y", "x <- 1"}));
    // A console run carries no origin, an editor run the script's name and an agent run the
    // agent's name.
    EXPECT_EQ(w.consoleHistory().history()[0].origin, std::nullopt);
    EXPECT_EQ(w.consoleHistory().history()[1].origin, QStringLiteral("a.R"));
    EXPECT_EQ(w.consoleHistory().history()[2].origin, QStringLiteral("Analyst"));
    EXPECT_EQ(w.consoleHistory().history()[0].date, f.clock);
}

TEST(WorkspaceHistory, KeepsTwoThousandAndSavesTheNewestThousandPerProject)
{
    Fixture f;
    Workspace &w = *f.workspace;
    const QString project = f.folder.filePath(QStringLiteral("project"));
    w.setProjectURL(QUrl::fromLocalFile(project));
    w.loadHistory();
    // The runs are "0" to "2000", one more than memory keeps, so "0" drops out and "1" becomes the
    // oldest. The file then gets the newest half, "1001" to "2000".
    for (int i = 0; i < 2001; ++i)
        w.run(QString::number(i), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_EQ(w.consoleHistory().history().size(), 2000);
    EXPECT_EQ(w.consoleHistory().history().first().code, QStringLiteral("1"));
    const QString file = HistoryStore::filePath(project, f.historyFolder());
    // Recording alone writes nothing, however many commands arrive; the file appears later, while
    // the test waits.
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(file); }, 20000));
    const QList<HistoryEntry> saved = HistoryStore::load(project, f.historyFolder());
    ASSERT_EQ(saved.size(), 1000);
    EXPECT_EQ(saved.last().code, QStringLiteral("2000"));

    // Another project gets its own history; the first is saved on the way.
    w.run(QStringLiteral("last"), ExecOrigin::console(), std::nullopt, 1);
    // Changing the URL leaves the history in place. The load that follows writes the first
    // project's entries before it switches, which is why "last" can be read from disk without
    // waiting.
    w.setProjectURL(std::nullopt);
    w.loadHistory();
    EXPECT_TRUE(w.consoleHistory().history().isEmpty());
    EXPECT_EQ(HistoryStore::load(project, f.historyFolder()).last().code, QStringLiteral("last"));

    // Shares the folder but not the memory of the first workspace, so it gets the 1000 saved
    // entries and not the 2000 held there.
    std::unique_ptr<Workspace> other = f.make();
    other->setProjectURL(QUrl::fromLocalFile(project));
    other->loadHistory();
    EXPECT_EQ(other->consoleHistory().history().size(), 1000);
}

// The save a second after a command, written on a thread of its own: the
// history lands whole, and a save that fails still says so, once for its
// cause.
TEST(WorkspaceHistory, SavesASecondAfterACommandAndSaysWhenASaveFails)
{
    Fixture f;
    ConsoleHistory history(f.folder.filePath(QStringLiteral("History")), [&f] { return f.clock; });
    const QString project = f.folder.filePath(QStringLiteral("project"));
    history.loadHistory(project);
    QStringList failures;
    QObject::connect(&history, &ConsoleHistory::saveFailed, [&](const QString &message) { failures << message; });
    // Three commands within one delay. The file must be complete as soon as it exists, because the
    // test reads it at once and expects all three.
    for (const char *code : {"a", "b", "c"})
        history.record(QString::fromUtf8(code), std::nullopt);
    const QString file = HistoryStore::filePath(project, f.historyFolder());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(file); }));
    EXPECT_EQ(codes(HistoryStore::load(project, f.historyFolder())), (QStringList{"a", "b", "c"}));

    // A file where the history's folder should be: no save can succeed.
    ConsoleHistory blocked(file, [&f] { return f.clock; });
    blocked.loadHistory(project);
    blocked.record(QStringLiteral("x"), std::nullopt);
    // Connecting after the record is early enough, since the failure is only reported once the
    // delayed save has been tried.
    QObject::connect(&blocked, &ConsoleHistory::saveFailed, [&](const QString &message) { failures << message; });
    ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.front().startsWith(QStringLiteral("The console history couldn\u2019t be saved: ")))
        << failures.front().toStdString();
    blocked.record(QStringLiteral("y"), std::nullopt);
    // Waits out the full delay and some more, so the second save has failed too before the
    // messages are counted.
    test::pumpEvents(ConsoleHistory::historySaveDelayMs + 500);
    EXPECT_EQ(failures.size(), 1) << "the same cause is told once";
}

TEST(WorkspaceHistory, NothingIsSavedBeforeAHistoryIsLoaded)
{
    Fixture f;
    f.workspace->run(QStringLiteral("x"), ExecOrigin::console(), std::nullopt, 1);
    // Even an explicit save does nothing before a load. Otherwise a history that was never read
    // from disk could be replaced by the few entries in memory.
    f.workspace->consoleHistory().saveHistory();
    EXPECT_FALSE(QFile::exists(HistoryStore::filePath(std::nullopt, f.historyFolder())));
    EXPECT_FALSE(f.workspace->consoleHistory().isHistoryLoaded());
}

TEST(WorkspaceHistory, ConsoleArrowsStepThroughTheHistory)
{
    Fixture f;
    Workspace &w = *f.workspace;
    // With no entries there is nothing to step to, and an empty answer tells the caller to leave
    // the input alone.
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::previous, w.consoleSession().input()), std::nullopt);
    for (const char *code : {"a", "b"})
        w.run(QString::fromUtf8(code), ExecOrigin::console(), std::nullopt, 1);
    w.consoleSession().setInput(QStringLiteral("draft"));
    // Next has no effect until a step back has begun the walk.
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::next, w.consoleSession().input()), std::nullopt);
    // The first step back keeps the input as the draft. The walk is then b, a, a again at the
    // oldest entry, b, and finally the draft; a further step has nowhere to go.
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::previous, w.consoleSession().input()), QStringLiteral("b"));
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::previous, w.consoleSession().input()), QStringLiteral("a"));
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::previous, w.consoleSession().input()), QStringLiteral("a"));
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::next, w.consoleSession().input()), QStringLiteral("b"));
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::next, w.consoleSession().input()), QStringLiteral("draft"));
    EXPECT_EQ(w.consoleHistory().step(HistoryDirection::next, w.consoleSession().input()), std::nullopt);
}

TEST(WorkspaceHistory, BlankSubmissionWhileIdleChangesNothing)
{
    Fixture f;
    f.workspace->consoleSession().setInput(QStringLiteral(" \t"));
    f.workspace->submitConsole();
    // Blank input is neither sent nor cleared, while real input is emptied on submission and
    // recorded trimmed.
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral(" \t"));
    f.workspace->consoleSession().setInput(QStringLiteral("1 + 1\n"));
    f.workspace->submitConsole();
    EXPECT_EQ(f.workspace->consoleSession().input(), QString());
    EXPECT_EQ(codes(f.workspace->consoleHistory().history()), QStringList{"1 + 1"});
}

TEST(Workspace, FreshStateAndPureHelpers)
{
    Fixture f;
    Workspace &w = *f.workspace;
    EXPECT_TRUE(w.viewState().showInspector());
    EXPECT_EQ(w.viewState().inspectorTab(), InspectorTab::Plots);
    EXPECT_EQ(w.environment().workingDirectory(), QDir::homePath());
    EXPECT_EQ(w.consoleSession().columns(), 100);
    EXPECT_EQ(w.plotSession().lastPlotSize(), QSizeF(720, 540));
    EXPECT_EQ(w.session().status(), RSession::Status::notStarted());
    EXPECT_TRUE(w.console().cells().isEmpty());

    // A failed start shows only in the startup problem; the session's status stays as if no start
    // had been tried.
    w.startR(true);
    EXPECT_EQ(w.startupProblem(), QStringLiteral("R is not installed. Install it from CRAN, then restart Vesk."));
    EXPECT_EQ(w.session().status(), RSession::Status::notStarted());

    const struct {
        const char *url;
        bool served;
    } cases[] = {
        {"file:///tmp/RtmpAbc/viewer/index.html", true}, {"file:///tmp/rtmpabc/index.html", false},
        {"http://127.0.0.1:8787/x", true},              {"http://localhost/", true},
        {"http://127.0.0.2/", false},                   {"https://example.org/Rtmp", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(BrowseRouter::isServedByR(QUrl(QString::fromUtf8(c.url))), c.served);
    }
    EXPECT_EQ(PlotSession::limits(std::nullopt).literal(), QStringLiteral("NULL"));
    // The span goes to R in the order given, 2 then 1, so a reversed axis is not sorted back.
    EXPECT_EQ(PlotSession::limits(PlotSpan(2, 1)).literal(), RArgument(QList<double>{2, 1}).literal());
}
