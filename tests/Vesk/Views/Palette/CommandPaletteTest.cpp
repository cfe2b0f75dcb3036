// The command palette without R: its command table, its keys and clicks,
// the order of closing and running, and what each opening loads.
#include "Preferences/AppAppearance.h"
#include "Keys/KeyBindings.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Panes/HelpModel.h"
#include "App/ProposalReview.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Search/PaletteFiles.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/Palette/PaletteRow.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

// The workspace, preferences and host are pointers so that the constructor can create them after
// HOME has been changed. The folder is declared first and so is removed last, after what was built
// on files inside it.
struct Fixture {
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
    QString home = dir.filePath(QStringLiteral("home"));
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QWidget> host;

    Fixture()
    {
        QDir().mkpath(home);
        // Set before the preferences and the workspace are made, so that whatever they derive from
        // the home folder lands in the temporary one.
        environment.set("HOME", home);
        AppAppearances::apply(AppAppearance::Light);
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        preferences->registerDefaults();
        Workspace::Services services;
        services.historyFolder = dir.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(*preferences, services);
        host = std::make_unique<QWidget>();
        host->resize(1040, 700);
        // Ties the palette to the view state: from here on, setting showPalette makes or removes a
        // palette inside the host. open() relies on this.
        CommandPalette::follow(*workspace, host.get());
        // The palette's field can take the keyboard focus only in a window that is shown, so the
        // host goes on screen before a test runs.
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get());
    }
    ~Fixture()
    {
        // The host goes first because the palettes are its children and use the workspace. Then up
        // to 30 seconds are allowed for pool jobs to end, and their posted events are delivered
        // while the workspace and the folder still exist.
        host.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        test::pumpEvents(10);
    }

    // Opens the palette through the view state, not by constructing it. The checks are EXPECT
    // because gtest's ASSERT can't be used in a function that returns a value, so callers test the
    // pointer for null themselves.
    CommandPalette *open()
    {
        workspace->viewState().setShowPalette(true);
        CommandPalette *palette = CommandPalette::shown(host.get());
        EXPECT_NE(palette, nullptr);
        if (palette) {
            // Focus arrives through the event loop, and keys sent before that could be lost.
            EXPECT_TRUE(test::waitUntil([&] { return palette->field()->hasFocus(); }));
        }
        return palette;
    }
};

// Keeps the order, so comparing with a list of titles also checks the sequence of the rows.
QStringList titles(const QList<PaletteItem> &items)
{
    QStringList out;
    for (const PaletteItem &item : items)
        out.append(item.title);
    return out;
}

} // namespace

TEST(PaletteCommands, TableInOrderWithShortcutTextsFromTheKeyBindings)
{
    Fixture f;
    // No script is open here, so the table has its 21 fixed rows, and the positions used below
    // refer to that list.
    const QList<PaletteItem> items = PaletteCommands::items(*f.workspace);
    EXPECT_EQ(titles(items), (QStringList{"New Script", "Open File\u2026", "Open Folder\u2026", "Find in Files\u2026", "Restart R", "Interrupt R",
                                          "Clear Console", "Set Working Directory\u2026", "Clear Workspace\u2026",
                                          "Install Packages\u2026", "Write Session Report", "Show Plots", "Show Help",
                                          "Show Viewer", "Show Files", "Show Workspace", "Show Packages",
                                          "Show History", "Show Debugger", "Show Find", "Show Assistant"}));
    for (const PaletteItem &item : items)
        EXPECT_EQ(item.section, PaletteItem::Section::commands);
    EXPECT_EQ(items[0].shortcut, KeyBindings::text(KeyCommand::newScript));
    // Comparing with the key binding ties the row to the bindings, and the literal text pins what
    // the user reads. The first check alone would still pass if the binding's text changed.
    EXPECT_EQ(items[0].shortcut, QStringLiteral("Ctrl+N"));
    EXPECT_EQ(items[3].shortcut, KeyBindings::text(KeyCommand::findInFiles));
    EXPECT_EQ(items[6].shortcut, KeyBindings::text(KeyCommand::clearConsole));
    // A command without a key has no shortcut at all, rather than an empty text.
    EXPECT_EQ(items[7].shortcut, std::nullopt);
    EXPECT_EQ(items[10].subtitle, QStringLiteral("Reporter"));
    EXPECT_EQ(items[12].symbol, QStringLiteral("book.closed"));
    EXPECT_EQ(items.last().shortcut, KeyBindings::text(KeyCommand::toggleSidebar));
    EXPECT_EQ(items.last().shortcut, QStringLiteral("Ctrl+0"));
    // Every table is new rows.
    EXPECT_NE(PaletteCommands::items(*f.workspace)[0].id, items[0].id);

    // A tab rule row picks its tab and brings the inspector forward.
    f.workspace->viewState().setShowInspector(false);
    // Position 13 is Show Viewer, counted from New Script at 0.
    items[13].action();
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    EXPECT_TRUE(f.workspace->viewState().showInspector());

    // An action outliving its workspace does nothing.
    const std::function<void()> late = items[12].action;
    f.host.reset();
    f.workspace.reset();
    // Reaching the end without a crash is the whole check. The fixture's destructor can still run
    // afterwards, since resetting an empty pointer does nothing.
    late();
}

TEST(CommandPalette, OpensFocusedAndEmptyWithTheFirstRowHighlighted)
{
    Fixture f;
    CommandPalette *palette = f.open();
    ASSERT_NE(palette, nullptr);
    // The palette covers the entire host, with the panel inside it, so clicks beside the panel
    // reach the palette as its backdrop.
    EXPECT_EQ(palette->geometry(), f.host->rect());
    EXPECT_EQ(palette->panel()->width(), CommandPalette::panelWidth);
    EXPECT_EQ(palette->panel()->y(), CommandPalette::panelTop);
    ASSERT_EQ(palette->headers().size(), 1);
    EXPECT_EQ(palette->headers()[0]->text(), QStringLiteral("Commands"));
    // Without a query the list stops at 12 of the 21 commands.
    ASSERT_EQ(palette->rows().size(), 12);
    EXPECT_TRUE(palette->rows()[0]->isSelected());

    // Typing goes into the field at once.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("show"));
    EXPECT_EQ(palette->query(), QStringLiteral("show"));
    // Six commands at most once there is a query.
    EXPECT_EQ(titles(palette->results()),
              (QStringList{"Show Plots", "Show Help", "Show Viewer", "Show Files", "Show Workspace", "Show Packages",
                           "Ask the Analyst: \u201cshow\u201d", "Ask the Tutor: \u201cshow\u201d"}));

    // Closing and opening again starts over.
    f.workspace->viewState().setShowPalette(false);
    EXPECT_EQ(CommandPalette::shown(f.host.get()), nullptr);
    CommandPalette *again = f.open();
    ASSERT_NE(again, nullptr);
    // A new palette is made for each opening, which is why the query and the highlight need no
    // clearing.
    EXPECT_NE(again, palette);
    EXPECT_EQ(again->query(), QString());
    EXPECT_EQ(again->selection(), 0);
    // The closed palette may still be a child of the host until its deletion is processed, so
    // events run before the children are counted.
    test::pumpEvents(10);
    EXPECT_EQ(f.host->findChildren<CommandPalette *>().size(), 1);
}

TEST(CommandPalette, ArrowsWrapAndLeaveTheCursorOnlyEditsResetTheHighlight)
{
    Fixture f;
    CommandPalette *palette = f.open();
    ASSERT_NE(palette, nullptr);
    QLineEdit *field = palette->field();
    QTest::keyClicks(field, QStringLiteral("r"));
    const int count = int(palette->results().size());
    // The steps below go down to row 2, which needs at least three results.
    ASSERT_GE(count, 3);
    // Up and Down could move a cursor in a line edit, so it is put away from the end, where a move
    // would show.
    field->setCursorPosition(0);

    // From row 0, Up wraps to the last row and Down wraps back to 0. Two more Downs give row 2.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(palette->selection(), count - 1);
    EXPECT_TRUE(palette->rows()[count - 1]->isSelected());
    EXPECT_FALSE(palette->rows()[0]->isSelected());
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(palette->selection(), 0);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(palette->selection(), 2);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("r"));

    // Results arriving (a refresh from the models) keep the highlight.
    emit f.workspace->environment().environmentChanged();
    // The spy is created after the signal and still catches the refresh, because the refresh comes
    // later from the event loop. A refresh made within the emit would be missed, and the wait
    // would time out.
    ASSERT_TRUE(QSignalSpy(palette, &CommandPalette::refreshed).wait(5000));
    EXPECT_EQ(palette->selection(), 2);
    EXPECT_TRUE(palette->rows()[2]->isSelected());

    // An edit resets it.
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_E);
    EXPECT_EQ(palette->selection(), 0);
}

TEST(CommandPalette, ReturnClosesFirstThenRuns)
{
    Fixture f;
    CommandPalette *palette = f.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("show"));
    QTest::keyClick(palette->field(), Qt::Key_Down); // Show Help
    QStringList order;
    // Connected after the typing and the arrow key, so the list holds just what Return causes.
    QObject::connect(&f.workspace->viewState(), &WorkspaceViewState::showPaletteChanged, [&] {
        order.append(QStringLiteral("palette %1").arg(f.workspace->viewState().showPalette()));
    });
    QObject::connect(&f.workspace->viewState(), &WorkspaceViewState::inspectorTabChanged, [&] {
        order.append(QStringLiteral("inspector %1").arg(InspectorTabs::rawValue(f.workspace->viewState().inspectorTab())));
    });
    QPointer<CommandPalette> gone(palette);
    QTest::keyClick(palette->field(), Qt::Key_Return);
    // The bool prints as 0 once the palette is closed. Its entry comes first, so an action that
    // moves the focus or opens something does so with the palette already out of the way.
    EXPECT_EQ(order, (QStringList{"palette 0", "inspector help"}));
    EXPECT_FALSE(f.workspace->viewState().showPalette());
    // The palette is still handling the key when it closes, so its deletion is awaited rather than
    // expected at once.
    EXPECT_TRUE(test::waitUntil([&] { return gone.isNull(); }));
}

TEST(CommandPalette, EscapeAndTheBackdropCloseWithoutRunning)
{
    Fixture f;
    // Running Show Help would change this tab to Help, so a tab that is still Viewer shows that
    // nothing was run.
    f.workspace->viewState().setInspectorTab(InspectorTab::Viewer);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "backdrop");
        CommandPalette *palette = f.open();
        ASSERT_NE(palette, nullptr);
        QTest::keyClicks(palette->field(), QStringLiteral("help"));
        // The click lands 20 pixels in from the bottom left corner, well away from the panel, and
        // goes to the palette widget itself.
        if (escape)
            QTest::keyClick(palette->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(20, f.host->height() - 20));
        EXPECT_FALSE(f.workspace->viewState().showPalette());
        EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    }
    // A click inside the panel, off the rows, keeps it open.
    CommandPalette *palette = f.open();
    ASSERT_NE(palette, nullptr);
    // The position is in the palette's coordinates, since the palette receives the event: 4 pixels
    // in and 25 down from the panel's corner.
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->panel()->geometry().topLeft() + QPoint(4, 25));
    EXPECT_TRUE(f.workspace->viewState().showPalette());
}

TEST(CommandPalette, AClickRunsTheClickedRowNotTheHighlightedOne)
{
    Fixture f;
    CommandPalette *palette = f.open();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("show"));
    // Six commands, the most shown with a query, and the two ask rows.
    ASSERT_EQ(palette->rows().size(), 8);
    // The highlight is still on row 0, Show Plots, so a click that ran the highlighted row would
    // open the wrong tab.
    PaletteRow *viewer = palette->rows()[2];
    ASSERT_EQ(viewer->item().title, QStringLiteral("Show Viewer"));
    QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    EXPECT_FALSE(f.workspace->viewState().showPalette());
    // Out of range runs nothing.
    CommandPalette *next = f.open();
    ASSERT_NE(next, nullptr);
    // Bad positions, past the end and negative, are ignored and don't even close the palette.
    next->run(99);
    next->run(-1);
    EXPECT_TRUE(f.workspace->viewState().showPalette());
}

TEST(CommandPalette, ListsNoFilesForTheHomeFolderAndTheProjectsFilesOtherwise)
{
    Fixture f;
    // The temporary QFile creates an empty file and closes it at the end of the statement. If the
    // home folder were listed, this file would turn up in the first two cases.
    QFile(f.home + QStringLiteral("/notes.R")).open(QIODevice::WriteOnly);
    const QString project = f.home + QStringLiteral("/projects/demo");
    QDir().mkpath(project + QStringLiteral("/R"));
    QFile(project + QStringLiteral("/R/notes.R")).open(QIODevice::WriteOnly);

    struct Case {
        const char *name;
        std::optional<QUrl> projectURL;
        QString workingDirectory;
        QStringList files;
    };
    const Case cases[] = {
        {"no project, R in the home folder", std::nullopt, QDir::homePath(), {}},
        {"the home folder as the project", QUrl::fromLocalFile(f.home + "/"), QString(), {}},
        {"a project inside the home folder", QUrl::fromLocalFile(project), QString(), {project + "/R/notes.R"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.workspace->setProjectURL(c.projectURL);
        CommandPalette *palette = f.open();
        ASSERT_NE(palette, nullptr);
        // The listing arrives later, and an empty list looks the same before and after it. Without
        // the wait the two home folder cases would pass before anything was listed.
        ASSERT_TRUE(test::waitUntil([&] { return palette->hasListedFiles(); }));
        EXPECT_EQ(palette->projectFiles(), c.files);
        QTest::keyClicks(palette->field(), QStringLiteral("notes"));
        const QList<PaletteItem> results = palette->results();
        // The two ask rows end every list with a query.
        ASSERT_EQ(results.size(), c.files.size() + 2);
        // With no files there are 2 results, and with one file there are 3, so in both cases the
        // last is an ask row.
        EXPECT_EQ(results.last().section, PaletteItem::Section::ask);
        if (!c.files.isEmpty()) {
            EXPECT_EQ(results[0].section, PaletteItem::Section::files);
            EXPECT_EQ(results[0].title, QStringLiteral("notes.R"));
            // The subtitle is the file's folder with the home folder shortened to ~, which works
            // here because HOME points at the temporary folder.
            EXPECT_EQ(results[0].subtitle, QStringLiteral("~/projects/demo/R"));
            EXPECT_EQ(results[0].symbol, QStringLiteral("doc"));
            EXPECT_EQ(palette->headers()[0]->text(), QStringLiteral("Files"));
        }
        EXPECT_EQ(palette->headers().last()->text(), QStringLiteral("Ask"));
        // Closing makes the next round open a new palette, which lists the files of that round's
        // project.
        f.workspace->viewState().setShowPalette(false);
    }
}

// A project over the listing's cap: the palette says its files are the
// first of more; at the cap exactly, it says nothing.
TEST(CommandPalette, SaysWhenItsFileListStoppedAtTheCap)
{
    Fixture f;
    // One count exactly at the cap and one just above it, which is where an off-by-one error would
    // show.
    for (const int count : {int(PaletteFiles::fileCap), int(PaletteFiles::fileCap) + 1}) {
        SCOPED_TRACE(count);
        // A folder of its own for each count keeps the files of the first round out of the second.
        const QString project = f.home + QStringLiteral("/projects/big%1").arg(count);
        QDir().mkpath(project);
        for (int i = 0; i < count; ++i)
            QFile(project + QStringLiteral("/notes%1.R").arg(i, 4, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
        f.workspace->setProjectURL(QUrl::fromLocalFile(project));
        CommandPalette *palette = f.open();
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return palette->hasListedFiles(); }));
        const bool capped = count > PaletteFiles::fileCap;
        EXPECT_EQ(palette->filesCapped(), capped);
        // The list has the same length in both rounds, so its size can't tell whether files were
        // left out. That is why the palette carries a separate flag.
        EXPECT_EQ(palette->projectFiles().size(), PaletteFiles::fileCap);
        QTest::keyClicks(palette->field(), QStringLiteral("notes"));
        ASSERT_TRUE(test::waitUntil([&] { return !palette->headers().isEmpty(); }));
        EXPECT_EQ(palette->headers()[0]->text(),
                  capped ? QStringLiteral("Files \u00b7 the first 2,000 of the project's files") : QStringLiteral("Files"));
        // A name no listed file has: the cap is said before the ask rows.
        palette->field()->clear();
        QTest::keyClicks(palette->field(), QStringLiteral("zz_unique"));
        // The wait is for the ask section to come last, which also holds when no file section
        // precedes it.
        ASSERT_TRUE(test::waitUntil([&] { return palette->headers().last()->text() == QStringLiteral("Ask"); }));
        QStringList headers;
        for (const QLabel *header : palette->headers())
            headers.append(header->text());
        const QStringList expected = capped
            ? QStringList{QStringLiteral("Files \u00b7 no match in the first 2,000 of the project's files"), QStringLiteral("Ask")}
            : QStringList{QStringLiteral("Ask")};
        EXPECT_EQ(headers, expected);
        f.workspace->viewState().setShowPalette(false);
    }
}

TEST(Workspace, ShowHelpOpensThePageAndShowsTheHelpTab)
{
    Fixture f;
    f.workspace->viewState().setShowInspector(false);
    QStringList asked;
    // The cases cover a topic with its package, one without a package, and one whose name has
    // characters that mean something in a URL.
    for (const auto &[topic, package] : {std::pair<QString, std::optional<QString>>{"lm", "stats"},
                                         {"[[", std::nullopt},
                                         {"a/b c+", "pkg"}}) {
        f.workspace->help().showTopic(topic, package);
        // Read fully encoded, because a decoded path would show %2F as a plain slash and hide the
        // difference checked below.
        asked.append(f.workspace->help().currentURL()->path(QUrl::FullyEncoded));
    }
    // A missing package falls back to base. The slash in "a/b c+" becomes %2F so that it stays
    // part of the topic instead of starting a new path segment. The space becomes %20, and the
    // plus stays.
    EXPECT_EQ(asked, (QStringList{"/library/stats/help/lm", "/library/base/help/%5B%5B", "/library/pkg/help/a%2Fb%20c+"}));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(f.workspace->viewState().showInspector());
}

TEST(PaletteCommands, ScriptRowsFollowTheSelectedScript)
{
    Fixture f;
    // Builds a new table at each call, because the rows depend on the script selected at that
    // moment.
    const auto titlesNow = [&] { return titles(PaletteCommands::items(*f.workspace)); };
    const QStringList scriptRows{"Source Script", "Run All", "Write or Change Code\u2026"};
    EXPECT_FALSE(titlesNow().contains(QStringLiteral("Run All")));

    struct Case {
        const char *name;
        const char *title;
    };
    // The extension .Rmd turns the first row into Knit Document, while the .txt script keeps
    // Source Script.
    const Case cases[] = {{"analysis.R", "Source Script"}, {"report.Rmd", "Knit Document"}, {"notes.txt", "Source Script"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.workspace->documents().newScript(QString(), CodeLanguage::r, QString::fromLatin1(c.name));
        const QStringList rows = titlesNow();
        // Guards the index 8 used below, which would be out of range in a shorter table.
        ASSERT_GE(rows.size(), 9);
        // The four script rows stand after Find in Files, at positions 4 to 7, and push Restart R
        // from 4 to 8.
        EXPECT_EQ(rows.mid(4, 4),
                  (QStringList{QString::fromUtf8(c.title), "Run All", "Write or Change Code\u2026", "Review Script"}));
        EXPECT_EQ(rows[8], QStringLiteral("Restart R"));
    }

    // While a proposal waits on the script, Run All runs nothing and the
    // workspace reminds the user instead.
    const std::shared_ptr<EditorDocument> script = f.workspace->documents().selected()->script();
    // Gives the script some text, so that the proposal to replace the document has something to
    // replace.
    script->storeEditedText(QStringLiteral("x <- 1\n"));
    ASSERT_TRUE(f.workspace->proposals().propose(ScriptProposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument,
                                                    QStringLiteral("y <- 2\n"), std::nullopt, std::nullopt)));
    const QList<PaletteItem> items = PaletteCommands::items(*f.workspace);
    items[4].action();
    EXPECT_HAS_VALUE(f.workspace->proposals().reviewReminder());
    // Running code leaves an entry in the history, so an empty history shows that nothing ran.
    EXPECT_TRUE(f.workspace->consoleHistory().history().isEmpty());

    // No tab selected: the script rows are gone.
    f.workspace->documents().setSelectedID(std::nullopt);
    EXPECT_FALSE(titlesNow().contains(QStringLiteral("Run All")));
}
