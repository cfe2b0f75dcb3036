// The command palette over a workspace that runs the real R: the rows a
// query lists from the commands, R's global environment, the project's
// files and R's help topics, with each section's cap and order; what the
// object and help rows do; and the palette on screen, light and dark.
#include "Preferences/AppAppearance.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Panes/HelpModel.h"
#include "Panes/DocumentStore.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/Palette/PaletteRow.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using Section = PaletteItem::Section;

namespace {

// A project folder, a workspace and a window for one test. The order of the members matters: home
// is built from dir and project from home, and the workspace, which is given the preferences, is
// destroyed before them. The folder comes first, so it is removed last.
struct LivePalette {
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
    // The canonical path resolves links in the temporary folder's location, so paths under it
    // compare equal to ones a program has resolved itself.
    QString home = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/home");
    QString project = home + QStringLiteral("/projects/demo");
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QWidget> host;

    LivePalette()
    {
        // The files are there for their names. For the query "df", R/df_tools.R should be listed
        // and node_modules/df.js left out, though both names match.
        for (const char *file : {"analysis.R", "R/df_tools.R", "R/plots.R", "data/raw.csv", "node_modules/df.js"}) {
            const QString path = project + u'/' + QString::fromLatin1(file);
            QDir().mkpath(QFileInfo(path).path());
            // Opening for writing creates the empty file, and the temporary QFile closes it at the
            // end of the statement.
            QFile(path).open(QIODevice::WriteOnly);
        }
        // Set before the workspace is built and R is started, so both see this home. It is what
        // lets a file row show its folder as "~/projects/demo/R".
        environment.set("HOME", home);
        AppAppearances::apply(AppAppearance::Light);
        // Preferences and history live in the temporary folder, so a test neither reads nor
        // changes the user's own.
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        preferences->registerDefaults();
        Workspace::Services services;
        services.historyFolder = dir.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(*preferences, services);
        workspace->setProjectURL(QUrl::fromLocalFile(project));
        workspace->loadHistory();
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        host->resize(1040, 640);
        // Ties the palette to this window: open() then just turns on the view state and finds the
        // palette shown here.
        CommandPalette::follow(*workspace, host.get());
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get());
    }
    // The window goes first, as its palette follows the workspace. The thread pool is waited for
    // so that background work is done before the members and the folder go, and the light
    // appearance is put back for whichever test runs next.
    ~LivePalette()
    {
        host.reset();
        workspace->shutDown();
        QThreadPool::globalInstance()->waitForDone(30000);
        AppAppearances::apply(AppAppearance::Light);
    }

    bool idle()
    {
        return test::waitUntil([&] { return workspace->session().status() == RSession::Status::idle(); }, 60000);
    }
    // Returns nothing because ASSERT_TRUE needs a void function; a timeout therefore ends this
    // helper but not the test that called it. It waits for idle after the result, since the two
    // need not come together.
    void run(const QString &code)
    {
        std::optional<ExecResult> result;
        workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000)) << code.toStdString();
        idle();
    }
    // Waits for the help topics and the project's files, which load after the palette appears; a
    // query read sooner could lack their rows. It can return null, so callers check before using
    // the palette.
    CommandPalette *open()
    {
        workspace->viewState().setShowPalette(true);
        CommandPalette *palette = CommandPalette::shown(host.get());
        EXPECT_NE(palette, nullptr);
        if (palette) {
            EXPECT_TRUE(test::waitUntil([&] { return palette->hasTopics() && palette->hasListedFiles(); }, 60000));
        }
        test::pumpEvents(10);
        return palette;
    }
};

// The part of a palette item the tests compare: where it is listed and what it is called.
// Subtitles and symbols are left out and checked one by one where they matter.
struct Row {
    Section section;
    QString title;
    friend bool operator==(const Row &, const Row &) = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same one as Row.
// Failures then print a section and a title, not raw bytes.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << PaletteItem::sectionTitle(row.section).toStdString() << ": " << row.title.toStdString();
}

QList<Row> rowsOf(const QList<PaletteItem> &items)
{
    QList<Row> rows;
    for (const PaletteItem &item : items)
        rows.append({item.section, item.title});
    return rows;
}

// Keeps the order the palette gave, so comparing a section's rows checks their ranking as well as
// their presence.
QList<Row> only(const QList<Row> &rows, Section section)
{
    QList<Row> out;
    for (const Row &row : rows) {
        if (row.section == section)
            out.append(row);
    }
    return out;
}

// States the expected order of the sections apart from the order in which the enum happens to list
// them. The switch has no default, so a compiler can warn about a new section, which would get 5
// and sort last.
int displayOrder(Section section)
{
    switch (section) {
    case Section::commands: return 0;
    case Section::objects: return 1;
    case Section::files: return 2;
    case Section::help: return 3;
    case Section::ask: return 4;
    }
    return 5;
}

} // namespace

TEST(CommandPaletteR, QueriesListCommandsObjectsFilesAndHelpTopicsInOrderAndCapped)
{
    LivePalette p;
    p.workspace->startR(false);
    ASSERT_TRUE(p.idle());
    // Seven data frames, more than the five object rows a query may list, plus restart, lmfit and
    // sales. The loop's i is removed, which leaves the 10 objects waited for next.
    p.run(QStringLiteral("for (i in 1:7) assign(paste0('df', i), data.frame(a = 1:3, b = 4:6)); rm(i); "
                         "restart <- 1; lmfit <- function() NULL; sales <- data.frame(amount = 1:3)"));
    ASSERT_TRUE(test::waitUntil([&] { return p.workspace->environment().objects().size() == 10; }));

    CommandPalette *palette = p.open();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->topics().contains(QStringLiteral("stats")));

    const auto commands = [](QStringList titles) {
        QList<Row> rows;
        for (const QString &title : titles)
            rows.append({Section::commands, title});
        return rows;
    };
    const auto objects = [](QStringList names) {
        QList<Row> rows;
        for (const QString &name : names)
            rows.append({Section::objects, name});
        return rows;
    };
    // How many topics R lists that start with `prefix`: which packages
    // document "restart" is the machine's, not the palette's.
    const auto listedTopics = [&](const QString &prefix) {
        // Counts a topic once for each package that lists it, and matches case-sensitively, as
        // startsWith does by default.
        int count = 0;
        for (const QStringList &topics : palette->topics()) {
            for (const QString &topic : topics)
                count += topic.startsWith(prefix) ? 1 : 0;
        }
        return count;
    };
    // The expected number of rows follows from this count: with 3 topics the query shows 3, with 9
    // it shows the cap of 6.
    const int restartTopics = listedTopics(QStringLiteral("restart"));
    ASSERT_GE(restartTopics, 3) << "base R documents restart, restartDescription and restartFormals";
    struct Case {
        const char *query;
        // Exact rows of the commands, objects and files sections.
        QList<Row> leading;
        // The help section's first row and its length.
        std::optional<Row> firstHelp;
        // Stays 0 for the cases that name no first help row, so those also check that no help
        // topic is listed.
        int helpRows = 0;
    };
    // Each title must match exactly, including the single ellipsis character. A row placed in the
    // wrong section fails as well, since the section is part of the comparison.
    const Case cases[] = {
        // Twelve commands at most without a query.
        {"", commands({"New Script", "Open File\u2026", "Open Folder\u2026", "Find in Files\u2026", "Restart R",
                       "Interrupt R", "Clear Console", "Set Working Directory\u2026", "Clear Workspace\u2026",
                       "Install Packages\u2026", "Write Session Report", "Show Plots"}),
         std::nullopt},
        // Commands come before an object of the same name; topics sort by
        // length.
        {"  restart\t", commands({"Restart R"}) + objects({"restart"}), Row{Section::help, "restart"},
         std::min(restartTopics, 6)},
        // Five objects at most, in R's order; files by name only, with
        // node_modules passed over.
        {"df", commands({"Find in Files\u2026"}) + objects({"df1", "df2", "df3", "df4", "df5"})
                   + QList<Row>{{Section::files, "df_tools.R"}},
         Row{Section::help, "df"}, 6},
        // Help topics match case-sensitively.
        {"VIEWER", commands({"Show Viewer"}), std::nullopt},
        {"lm", objects({"lmfit"}), Row{Section::help, "lm"}, 6},
        {"zqx", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // Setting the text updates the results at once, so they are read with no wait in between.
        palette->field()->setText(QString::fromUtf8(c.query));
        const QList<Row> rows = rowsOf(palette->results());
        // Gathers the rows section by section, which hides how the sections were mixed; the loop
        // after it checks their order on the full list, with the rows that ask an agent included.
        QList<Row> leading = only(rows, Section::commands) + only(rows, Section::objects) + only(rows, Section::files);
        EXPECT_EQ(leading, c.leading);
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_LE(displayOrder(rows[i - 1].section), displayOrder(rows[i].section));
        const QList<Row> help = only(rows, Section::help);
        // An assertion and not an expectation, because the lines below index into this list.
        ASSERT_EQ(help.size(), c.helpRows);
        if (!c.firstHelp)
            continue;
        EXPECT_EQ(help[0], *c.firstHelp);
        // For "lm" the first row is the topic lm itself, and each later one starts with "lm" and
        // is no shorter than the row before it.
        for (qsizetype i = 1; i < help.size(); ++i) {
            EXPECT_TRUE(help[i].title.startsWith(c.firstHelp->title));
            EXPECT_LE(help[i - 1].title.size(), help[i].title.size());
        }
    }

    // The object named exactly so leads a command that only matches
    // loosely: Return opens the data, not the install sheet.
    palette->field()->setText(QStringLiteral("sales"));
    // Kept out of the table because it breaks the usual order on purpose: the object leads the
    // command. The letters of "sales" do occur in order in "Install Packages", which is the loose
    // match meant here.
    const QList<Row> sales = rowsOf(palette->results());
    ASSERT_GE(sales.size(), 2);
    EXPECT_EQ(sales[0], (Row{Section::objects, "sales"}));
    EXPECT_EQ(sales[1], (Row{Section::commands, "Install Packages\u2026"}));

    // The rows' texts.
    palette->field()->setText(QStringLiteral("df1"));
    const QList<PaletteItem> items = palette->results();
    ASSERT_FALSE(items.isEmpty());
    // The frame has the columns a and b with three values each, so its size reads as rows by
    // columns, 3 × 2.
    EXPECT_EQ(items[0].subtitle, QStringLiteral("data.frame \u00b7 3 \u00d7 2"));
    palette->field()->setText(QStringLiteral("df_tools"));
    // The file, then the rows that ask an agent about the query.
    ASSERT_EQ(only(rowsOf(palette->results()), Section::files).size(), 1);
    // The subtitle is the file's folder without its name, with the home folder shortened to "~".
    // The file is the first row, as no command or object matches this query.
    EXPECT_EQ(palette->results()[0].subtitle, QStringLiteral("~/projects/demo/R"));
    palette->field()->setText(QStringLiteral("lm"));
    const QList<PaletteItem> lm = palette->results();
    ASSERT_GE(lm.size(), 2);
    // Row 0 is the object lmfit, so the first help row is at index 1; its subtitle is the package
    // that documents the topic.
    EXPECT_EQ(lm[1].title, QStringLiteral("lm"));
    EXPECT_EQ(lm[1].subtitle, QStringLiteral("stats"));
    EXPECT_EQ(lm[1].symbol, QStringLiteral("book.closed"));
}

// Checks what a chosen row does, once by the Return key and once by the mouse. Neither row is a
// data frame or a function; those are covered by the next test.
TEST(CommandPaletteR, ObjectRowsPrintAsTypedAndHelpRowsOpenTheirPage)
{
    LivePalette p;
    p.workspace->startR(false);
    ASSERT_TRUE(p.idle());
    // The name holds a space, so R code has to put it in backquotes while the palette lists and
    // finds it without them.
    p.run(QStringLiteral("`my value` <- 42"));
    ASSERT_TRUE(test::waitUntil([&] { return !p.workspace->environment().objects().isEmpty(); }));

    CommandPalette *palette = p.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("my value"));
    ASSERT_FALSE(palette->rows().isEmpty());
    ASSERT_EQ(palette->rows()[0]->item().section, Section::objects);
    // Return acts on the first row, which the assertion above has shown to be the object. The
    // palette closes at once; the command is then waited for before the history is read.
    QTest::keyClick(palette->field(), Qt::Key_Return);
    EXPECT_FALSE(p.workspace->viewState().showPalette());
    ASSERT_TRUE(p.idle());
    ASSERT_FALSE(p.workspace->consoleHistory().history().isEmpty());
    // The history and the console's cell must both hold the quoted form. Run as plain my value,
    // the text would be a syntax error in R.
    EXPECT_EQ(p.workspace->consoleHistory().history().last().code, QStringLiteral("`my value`"));
    const ConsoleModel::Cell &cell = p.workspace->console().cells().last();
    EXPECT_EQ(cell.code, QStringLiteral("`my value`"));

    palette = p.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("lm.fit"));
    ASSERT_FALSE(palette->rows().isEmpty());
    PaletteRow *row = palette->rows()[0];
    ASSERT_EQ(row->item().title, QStringLiteral("lm.fit"));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // The address is set by the click itself, so it is read without waiting for the page. Its path
    // joins the package, stats, and the topic, lm.fit.
    ASSERT_HAS_VALUE(p.workspace->help().currentURL());
    EXPECT_EQ(p.workspace->help().currentURL()->path(), QStringLiteral("/library/stats/help/lm.fit"));
    EXPECT_EQ(p.workspace->viewState().inspectorTab(), InspectorTab::Help);
}

// The kind of object decides what its row does: a data frame opens a tab, a function is printed in
// the console. The counts of cells and tabs show that neither row does the other's work as well.
TEST(CommandPaletteR, DataRowsOpenTheirTabAndFunctionRowsPrint)
{
    LivePalette p;
    p.workspace->startR(false);
    ASSERT_TRUE(p.idle());
    p.run(QStringLiteral("`my data` <- data.frame(x = 1:3)\nmy_fun <- function() 1"));
    ASSERT_TRUE(test::waitUntil([&] { return p.workspace->environment().objects().size() == 2; }));

    CommandPalette *palette = p.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("my data"));
    ASSERT_FALSE(palette->rows().isEmpty());
    QTest::keyClick(palette->field(), Qt::Key_Return);
    const std::optional<OpenItem> selected = p.workspace->documents().selected();
    ASSERT_TRUE(selected && selected->data());
    // The tab keeps two forms of the name: the quoted one, which R can evaluate, and the plain one
    // for its title.
    EXPECT_EQ(selected->data()->expr(), QStringLiteral("`my data`"));
    EXPECT_EQ(selected->data()->title(), QStringLiteral("my data"));
    // Taken after the data row was opened, so the one extra cell found at the end belongs to the
    // function's row.
    const qsizetype cells = p.workspace->console().cells().size();

    palette = p.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("my_fun"));
    ASSERT_FALSE(palette->rows().isEmpty());
    QTest::keyClick(palette->field(), Qt::Key_Return);
    ASSERT_TRUE(p.idle());
    EXPECT_EQ(p.workspace->console().cells().size(), cells + 1);
    EXPECT_EQ(p.workspace->console().cells().last().code, QStringLiteral("my_fun"));
    // Still the data frame's tab alone: printing the function opened none.
    EXPECT_EQ(p.workspace->documents().items().size(), 1);
}

TEST(CommandPaletteR, ScreensLightAndDark)
{
    LivePalette p;
    p.workspace->startR(false);
    ASSERT_TRUE(p.idle());
    // Three data frames and dfun, with i removed, make the 4 objects waited for, so the "df" query
    // has object rows to draw.
    p.run(QStringLiteral("for (i in 1:3) assign(paste0('df', i), data.frame(a = 1:3, b = 4:6)); rm(i); "
                         "dfun <- function(x) x"));
    ASSERT_TRUE(test::waitUntil([&] { return p.workspace->environment().objects().size() == 4; }));
    // Saved beside the built tests and not in the temporary folder, so the pictures remain after
    // the test. Little but the saving is checked; the look is left to whoever opens them.
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    for (const AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char *query : {"", "df"}) {
            CommandPalette *palette = p.open();
            ASSERT_NE(palette, nullptr);
            // Waits until the palette has no graphics effect on it, so the picture does not catch
            // it partly drawn.
            ASSERT_TRUE(test::waitUntil([&] { return palette->graphicsEffect() == nullptr; }));
            QTest::keyClicks(palette->field(), QString::fromLatin1(query));
            // Moves the selection off the first row, so the picture shows a row chosen with the
            // keyboard.
            QTest::keyClick(palette->field(), Qt::Key_Down);
            test::pumpEvents(20);
            // Two appearances and two queries give four files, such as palette-commands-light.png
            // for the empty query and palette-results-dark.png for "df".
            const QString name = QStringLiteral("/palette-%1-%2.png").arg(*query ? "results" : "commands", suffix);
            EXPECT_TRUE(p.host->grab().toImage().save(folder + name));
            // Closed before the next round, so open() shows the palette anew under the current
            // appearance and typing does not add to the last query.
            p.workspace->viewState().setShowPalette(false);
        }
    }
}
