// The window's numbers and texts as values: the capsule's status texts,
// the split's clamping, the side columns' widths, the run controls, the
// tabs' descriptions and the jump bar's path.
#include "Data/DataSource.h"
#include "QtPrinters.h"
#include "Panes/DataDocument.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/JumpPath.h"
#include "Views/Documents/TabDescription.h"
#include "Views/Window/ActivityText.h"
#include "Views/Window/RunControlState.h"
#include "Views/Window/SplitGeometry.h"
#include "Views/WindowColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using Indicator = ActivityText::Indicator;

namespace {

// The tests below feed plain values to the window's text and geometry functions and compare what
// comes back, mostly from tables of named cases, so no window is built. This helper fills a
// session by position, and its defaults describe an R with nothing running, queued or finished.
// One further member stays at its default here; the case that needs it set writes out the whole
// list instead.
ActivityText::Session session(RSession::Status status, bool executing = false,
                              std::optional<ExecOrigin> origin = std::nullopt,
                              std::optional<QDateTime> started = std::nullopt, int queued = 0,
                              std::optional<LastRun> lastRun = std::nullopt, QString requestActivity = QString())
{
    return {std::move(status), executing,         std::move(origin),         std::move(started),
            queued,            std::move(lastRun), std::move(requestActivity)};
}

// With a path the document gets a local file URL and the number 0; without one it has no URL and
// the number 1, as an untitled document.
std::shared_ptr<EditorDocument> script(const std::optional<QString> &path, const QString &text = QString())
{
    return std::make_shared<EditorDocument>(path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt,
                                            text, std::nullopt, path ? 0 : 1);
}

} // namespace

TEST(ActivityText, ElapsedTimes)
{
    // The unit is chosen before rounding, so 0.9996 s stays in milliseconds and reads "1000 ms",
    // and 59.96 s reads "60.0 s". From 60 s on, fractions are dropped (61.9 gives 1:01) and
    // minutes run on past the hour: 3725.5 s is 62 minutes and 5 seconds.
    const std::pair<double, const char *> cases[] = {
        {0.25, "250 ms"}, {0.9996, "1000 ms"}, {1.0, "1.0 s"},   {59.96, "60.0 s"},
        {60.0, "1:00"},   {61.9, "1:01"},      {3725.5, "62:05"}, {3600, "60:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(ActivityText::elapsed(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(ActivityText, VersionAndProject)
{
    EXPECT_EQ(ActivityText::version(std::nullopt), QStringLiteral("R"));
    // From R's long version line only the number is kept, without the date. A text that lacks the
    // "R version" form, as in the next check, comes back unchanged.
    EXPECT_EQ(ActivityText::version(RInfo{QStringLiteral("R version 4.4.1 (2024-06-14)"), 1, {}}), QStringLiteral("R 4.4.1"));
    EXPECT_EQ(ActivityText::version(RInfo{QStringLiteral("4.4.1"), 1, {}}), QStringLiteral("4.4.1"));
    EXPECT_EQ(ActivityText::projectName(std::nullopt), QStringLiteral("Home"));
    EXPECT_EQ(ActivityText::projectName(QUrl::fromLocalFile(QStringLiteral("/data/study"))), QStringLiteral("study"));
}

TEST(ActivityText, StatusBySession)
{
    // A fixed time is handed to the status function in place of the clock, so a run that started
    // 2500 ms before it reads exactly "2.5 s".
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T14:05:30Z"), Qt::ISODate);
    using Outcome = LastRun::Outcome;
    const LastRun failed{1.5, now, Outcome::failed, std::nullopt};
    const LastRun fine{0.004, now, Outcome::ok, QStringLiteral("a.R")};
    const LastRun interrupted{2.4, now, Outcome::interrupted, std::nullopt};
    const LastRun stopped{61, now, Outcome::stopped, QStringLiteral("a.R")};
    // Built with the same function that the status text is expected to match, so the cases do not
    // spell out one clock format.
    const QString at = QStringLiteral(" at ") + ActivityText::shortTime(now);
    using S = RSession::Status;
    struct Case {
        const char *name;
        ActivityText::Session session;
        ActivityText::Status expected;
    };
    // The last run shows only while nothing else is reported: the script run, the request activity
    // and the long busy spell are all given one, yet their detail holds the queue or nothing. A
    // busy R with neither a run nor an activity text still reads "Ready". An activity text brings
    // the spinner even when R is idle, and a run without a start time has an empty run time. Only
    // the exact crash reason reads "R crashed"; the text "crash" is an ordinary stop.
    const Case cases[] = {
        {"not started", session(S::notStarted()), {Indicator::notRunning, "R is not running", {}, {}}},
        {"stopped", session(S::stopped("crash")), {Indicator::notRunning, "R stopped", {}, {}}},
        {"crashed", session(S::stopped(RSession::crashedReason())), {Indicator::notRunning, "R crashed", {}, {}}},
        {"starting", session(S::starting()), {Indicator::spinner, "Starting R\u2026", {}, {}}},
        {"ready", session(S::idle()), {Indicator::none, "Ready", {}, {}}},
        {"failed", session(S::idle(), false, {}, {}, 0, failed), {Indicator::failed, "Failed", {}, "| Last run 1.5 s" + at}},
        {"interrupted by Stop", session(S::idle(), false, {}, {}, 0, interrupted),
         {Indicator::stopped, "Interrupted", {}, "| Last run 2.4 s" + at}},
        {"the debugger stopped", session(S::idle(), false, {}, {}, 0, stopped),
         {Indicator::stopped, "Stopped", {}, "| Last run 1:01" + at}},
        {"request only", session(S::busy(), false, {}, {}, 0, fine), {Indicator::none, "Ready", {}, "| Last run 4 ms" + at}},
        {"the window's work for a while",
         {S::busy(), false, {}, {}, 2, fine, {}, true},
         {Indicator::spinner, "R is busy", {}, "\u00B7 2 queued"}},
        {"script run",
         session(S::busy(), true, ExecOrigin::editor("analysis.R"), now.addMSecs(-2500), 3, fine),
         {Indicator::spinner, "Running analysis.R", QStringLiteral("2.5 s"), "\u00B7 3 queued"}},
        {"console run", session(S::busy(), true, ExecOrigin::console()), {Indicator::spinner, "Running", {}, {}}},
        {"data view work",
         session(S::busy(), false, {}, {}, 1, fine, QStringLiteral("Profiling big$d\u2026")),
         {Indicator::spinner, "Profiling big$d\u2026", {}, "\u00B7 1 queued"}},
        {"data view work in a background R",
         session(S::idle(), false, {}, {}, 0, fine, QStringLiteral("Sorting big by x\u2026")),
         {Indicator::spinner, "Sorting big by x\u2026", {}, {}}},
        {"input", session(S::waitingForInput()), {Indicator::waitingForInput, "Waiting for input", {}, {}}},
        {"debugger", session(S::debugging(1)), {Indicator::paused, "Paused in debugger", {}, {}}},
        {"nested debugger", session(S::debugging(3)), {Indicator::paused, "Paused \u00B7 level 3", {}, {}}},
    };
    // The trace puts the case's name in each failure, and the fields are compared one by one so
    // that a failure tells which of them differs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ActivityText::Status status = ActivityText::status(c.session, now);
        EXPECT_EQ(status.indicator, c.expected.indicator);
        EXPECT_EQ(status.word, c.expected.word);
        EXPECT_EQ(status.runTime, c.expected.runTime);
        EXPECT_EQ(status.detail, c.expected.detail);
    }
}

TEST(SplitGeometry, ConsoleHeightIsClamped)
{
    using namespace SplitGeometry;
    // The share of the total is held between 110, the console's minimum, and 1000 − 160 = 840,
    // which leaves the other part its 160. A share of 1.0 therefore gives 840 and 0.0 gives 110.
    EXPECT_DOUBLE_EQ(consoleHeight(1000, defaultShare, 160, 110), 360);
    EXPECT_DOUBLE_EQ(consoleHeight(1000, 1.0, 160, 110), 840);
    EXPECT_DOUBLE_EQ(consoleHeight(1000, 0.0, 160, 110), 110);
    // Too small for both minimums: the console keeps its own.
    EXPECT_DOUBLE_EQ(consoleHeight(200, 0.9, 160, 110), 110);
    // The room left above is 200 − 160 = 40, less than the console's 110, so the lower bound must
    // win over the upper one. Here 0.1 asks for 20 and still gets 110.
    EXPECT_DOUBLE_EQ(consoleHeight(200, 0.1, 160, 110), 110);
    // A drag to the very top and to the very bottom.
    EXPECT_DOUBLE_EQ(*dragShare(0, 1000, 160, 110) * 1000, 840);
    // The position counts from the top and the console lies below it, so 1000 of 1000 leaves a
    // height of 0, which is raised to 110, a share of 0.11.
    EXPECT_DOUBLE_EQ(*dragShare(1000, 1000, 160, 110) * 1000, 110);
    EXPECT_DOUBLE_EQ(*dragShare(500, 1000, 160, 110), 0.5);
    // With no height there is nothing to divide by, so no share comes back. The checks above may
    // dereference the result because their total is positive.
    EXPECT_FALSE(dragShare(10, 0, 160, 110));
}

TEST(SplitGeometry, StoredShares)
{
    using namespace SplitGeometry;
    // A share that is not finite cannot be clamped to anything meaningful, so the default replaces
    // it, whatever its sign.
    EXPECT_DOUBLE_EQ(usableShare(std::numeric_limits<double>::quiet_NaN()), defaultShare);
    EXPECT_DOUBLE_EQ(usableShare(std::numeric_limits<double>::infinity()), defaultShare);
    EXPECT_DOUBLE_EQ(usableShare(-std::numeric_limits<double>::infinity()), defaultShare);
    // Finite shares outside 0…1 stay and are clamped by the height.
    EXPECT_DOUBLE_EQ(usableShare(1.7), 1.7);
    // 1.7 asks for 1700 and is cut to 840; −0.4 asks for −400 and is raised to 110.
    EXPECT_DOUBLE_EQ(consoleHeight(1000, usableShare(1.7), 160, 110), 840);
    EXPECT_DOUBLE_EQ(consoleHeight(1000, usableShare(-0.4), 160, 110), 110);
}

TEST(WindowColumns, MaximumWidths)
{
    using namespace WindowColumns;
    // A total width of 0 takes nothing off the limit: 520 and 760 come back, although 0 − 420 −
    // 400 would be negative.
    EXPECT_DOUBLE_EQ(columnMax(sidebarMin, sidebarMax, 420, 0, true), 520);
    EXPECT_DOUBLE_EQ(columnMax(inspectorMin, inspectorMax, 280, 0, true), 760);
    // 1040 − 420 − 400 = 220 is raised to the lower bound.
    EXPECT_DOUBLE_EQ(columnMax(sidebarMin, sidebarMax, 420, 1040, true), 250);
    // With the last argument false the limit is tighter: 500, where 1040 − 0 − 400 = 640 would
    // have been capped at 520.
    EXPECT_DOUBLE_EQ(columnMax(sidebarMin, sidebarMax, 0, 1040, false), 500);
    // 1040 − 0 − 400 = 640 lies below the column's upper bound of 760 and is used as it is. In the
    // next check 2000 − 280 − 400 = 1320 exceeds that bound, so 760 holds.
    EXPECT_DOUBLE_EQ(columnMax(inspectorMin, inspectorMax, 0, 1040, true), 640);
    EXPECT_DOUBLE_EQ(columnMax(inspectorMin, inspectorMax, 280, 2000, true), 760);
}

TEST(RunControlState, RunAndStop)
{
    using S = RSession::Status;
    const std::optional<CodeLanguage> r = CodeLanguage::r;
    const std::optional<CodeLanguage> none;
    // Without a language there is nothing to run, even when R is idle.
    EXPECT_FALSE(RunControlState::runEnabled(none, S::idle()));
    // A busy R does not block Run, nor does one that waits for input or sits in the debugger; what
    // counts is that R has started and not stopped.
    for (const S &status : {S::idle(), S::busy(), S::waitingForInput(), S::debugging(2)})
        EXPECT_TRUE(RunControlState::runEnabled(r, status));
    for (const S &status : {S::notStarted(), S::starting(), S::stopped("x")})
        EXPECT_FALSE(RunControlState::runEnabled(CodeLanguage::rMarkdown, status));
    // The help text falls back to the script wording when there is no language or a plain one; R
    // Markdown gets the knit wording.
    EXPECT_EQ(RunControlState::runHelp(none), QStringLiteral("Source the script (Ctrl+Shift+S)"));
    EXPECT_EQ(RunControlState::runHelp(CodeLanguage::plain), QStringLiteral("Source the script (Ctrl+Shift+S)"));
    EXPECT_EQ(RunControlState::runHelp(CodeLanguage::rMarkdown), QStringLiteral("Knit the document (Ctrl+Shift+S)"));

    // The first argument tells whether code is executing. Waiting for input allows Stop without
    // it, whereas a merely busy R does not, as the loop below checks.
    EXPECT_TRUE(RunControlState::stopEnabled(true, S::busy()));
    EXPECT_TRUE(RunControlState::stopEnabled(false, S::waitingForInput()));
    for (const S &status : {S::idle(), S::busy(), S::notStarted(), S::starting(), S::stopped("x")})
        EXPECT_FALSE(RunControlState::stopEnabled(false, status));
    // R working on a data view's request can be stopped.
    EXPECT_TRUE(RunControlState::stopEnabled(false, S::busy(), QStringLiteral("Profiling big$d\u2026")));
    // So can a background R working for one of R's requests.
    EXPECT_TRUE(RunControlState::stopEnabled(false, S::idle(), QStringLiteral("Profiling big$d\u2026")));
    // An activity text alone is not enough: while R is starting, Stop stays disabled.
    EXPECT_FALSE(RunControlState::stopEnabled(false, S::starting(), QStringLiteral("Profiling big$d\u2026")));
}

TEST(TabDescription, KindsTooltipsAndMenus)
{
    using Entry = TabDescription::MenuEntry;
    const QString home = QStringLiteral("/home/ann");
    const auto saved = script(QStringLiteral("/home/ann/study/clean.R"), QStringLiteral("x <- 1\n"));
    const auto report = std::make_shared<EditorDocument>(std::nullopt, QStringLiteral("---"), std::nullopt, 1);
    // The report has no file, so both its title and its symbol have to come from this suggested
    // name.
    report->setSuggestedName(QStringLiteral("report.Rmd"));
    // A source that never answers: nothing here loads.
    struct Silent : DataSource {
        void fetchPage(const QString &, const DataQuery &, const QString &, QObject *, PageCompletion) override {}
        void fetchProfile(const QString &, qint64, const QString &, QObject *, ProfileCompletion) override {}
    } source;
    // The two texts differ on purpose: the tab's title shows the short name, its tooltip the whole
    // expression.
    const auto data = std::make_shared<DataDocument>(QStringLiteral("mtcars[1:5, ]"), QStringLiteral("mtcars"), source);

    // The last value is true only for the report, which has no file yet. The symbol follows the
    // kind of content, so a .txt file gets another one than a script.
    EXPECT_EQ(TabDescription::describe(saved), (TabDescription::Description{"clean.R", "doc.text", false}));
    EXPECT_EQ(TabDescription::describe(report), (TabDescription::Description{"report.Rmd", "doc.richtext", true}));
    EXPECT_EQ(TabDescription::describe(data), (TabDescription::Description{"mtcars", "tablecells", false}));
    EXPECT_EQ(TabDescription::describe(script(QStringLiteral("/tmp/notes.txt"))).symbol, QStringLiteral("doc.plaintext"));

    EXPECT_EQ(TabDescription::helpText(saved, home), QStringLiteral("~/study/clean.R"));
    // Only the home folder itself, not a sibling that shares its prefix.
    EXPECT_EQ(TabDescription::helpText(script(QStringLiteral("/home/anna/x.R")), home), QStringLiteral("/home/anna/x.R"));
    EXPECT_EQ(TabDescription::helpText(report, home), QStringLiteral("Not saved yet"));
    EXPECT_EQ(TabDescription::helpText(data, home), QStringLiteral("mtcars[1:5, ]"));
    // The deleted state adds a suffix to the tooltip. It stays set for the menu checks below,
    // which still expect the entries that need a path.
    saved->setDiskState(DiskState::deleted);
    EXPECT_EQ(TabDescription::helpText(saved, home), QStringLiteral("~/study/clean.R (deleted)"));

    EXPECT_EQ(TabDescription::menuEntries(data), QList<Entry>{Entry::close});
    // Without a path there is nothing to show in the file manager or to copy, so an unsaved
    // document offers only Close and Save.
    EXPECT_EQ(TabDescription::menuEntries(report), (QList<Entry>{Entry::close, Entry::save}));
    EXPECT_EQ(TabDescription::menuEntries(saved),
              (QList<Entry>{Entry::close, Entry::save, Entry::showInFileManager, Entry::copyPath}));
    // The text now differs from the one the document was made with, and that brings Revert to
    // Saved into the menu.
    saved->setText(QStringLiteral("x <- 2\n"));
    EXPECT_EQ(TabDescription::menuEntries(saved),
              (QList<Entry>{Entry::close, Entry::save, Entry::revertToSaved, Entry::showInFileManager, Entry::copyPath}));
}

TEST(JumpPath, Components)
{
    const auto file = [](const char *path) { return std::optional<QUrl>(QUrl::fromLocalFile(QString::fromUtf8(path))); };
    const std::optional<QUrl> project = file("/data/study");
    struct Case {
        const char *name;
        std::optional<QUrl> file;
        std::optional<QUrl> project;
        QStringList expected;
    };
    // Inside the project the list runs from the project's own folder down to the file. Outside it
    // only the file's name remains, without a project the containing folder comes first, and a
    // document without a file shows the title passed in.
    const Case cases[] = {
        {"at the project's root", file("/data/study/clean.R"), project, {"study", "clean.R"}},
        {"two folders deep", file("/data/study/R/steps/fit.R"), project, {"study", "R", "steps", "fit.R"}},
        {"outside the project", file("/elsewhere/x.R"), project, {"x.R"}},
        // The list starts at the project's parent, so a sibling folder shows.
        {"beside the project", file("/data/study2/x.R"), project, {"study2", "x.R"}},
        {"without a project", file("/data/other/x.R"), std::nullopt, {"other", "x.R"}},
        {"untitled", std::nullopt, project, {"Untitled 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JumpPath::components(c.file, QStringLiteral("Untitled 2"), c.project), c.expected);
    }
}

TEST(JumpPath, FormatCurrentAndMenu)
{
    // Only what departs from UTF-8 with LF is named, so this pair yields no text at all, and UTF-8
    // with CR yields just "CR".
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::utf8, LineEnding::lf), std::nullopt);
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::utf16BE, LineEnding::lf), QStringLiteral("UTF-16"));
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::latin1, LineEnding::crlf),
              QStringLiteral("Western (ISO Latin 1) \u00B7 CRLF"));
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::utf8, LineEnding::cr), QStringLiteral("CR"));
    // The mixed flag replaces the name of the line ending, and it shows even where LF alone would
    // have been left out, as in the next check.
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::utf8, LineEnding::crlf, true), QStringLiteral("Mixed"));
    EXPECT_EQ(JumpPath::fileFormat(TextFileEncoding::latin1, LineEnding::lf, true),
              QStringLiteral("Western (ISO Latin 1) \u00B7 Mixed"));

    // The items are in line order, with the line as the third value and the nesting level as the
    // fourth.
    const QList<OutlineItem> items = {{OutlineItem::Kind::section, "Load", 3, 0},
                                      {OutlineItem::Kind::function, "f", 7, 0},
                                      {OutlineItem::Kind::section, "Deep", 12, 2}};
    EXPECT_EQ(JumpPath::current(items, 2), std::nullopt);
    EXPECT_EQ(JumpPath::current(items, 3)->title, QStringLiteral("Load"));
    EXPECT_EQ(JumpPath::current(items, 11)->title, QStringLiteral("f"));
    EXPECT_EQ(JumpPath::current(items, 400)->title, QStringLiteral("Deep"));
    // Each level indents by three spaces, so level 2 gives six.
    EXPECT_EQ(JumpPath::menuTitle(items[2]), QStringLiteral("      Deep"));
    EXPECT_EQ(JumpPath::symbol(OutlineItem::Kind::chunk), QStringLiteral("curlybraces"));
}
