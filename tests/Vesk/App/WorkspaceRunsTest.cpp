// The run, Source and knit commands of a script up to the code they hand to
// R, the review gate in front of them, breakpoints kept while R is away and
// the Pandoc installation. R is never started: what a command ran is the
// newest entry of the history, which records every run before R is asked.
#include "../Panes/DocumentFixture.h"

#include "App/SyntaxChecker.h"
#include "Documents/TextFileCodec.h"
#include "Editor/EditorSession.h"
#include "App/ProposalReview.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vesk;
using test::DocumentFixture;

namespace {

QStringList codes(Workspace &workspace)
{
    QStringList out;
    for (const HistoryEntry &entry : workspace.consoleHistory().history())
        out.append(entry.code);
    return out;
}

// Empty when nothing has run. A command that sends nothing leaves the previous code here, so tests
// that expect no run count the entries instead.
QString lastCode(Workspace &workspace)
{
    const QList<HistoryEntry> &history = workspace.consoleHistory().history();
    return history.isEmpty() ? QString() : history.last().code;
}

// Collects the texts of the note items from all cells in console order, skipping the other kinds
// of item.
QStringList notes(ConsoleModel &console)
{
    QStringList out;
    for (const ConsoleModel::Cell &cell : console.cells()) {
        for (const ConsoleModel::Item &item : cell.items) {
            if (const auto *note = std::get_if<ConsoleModel::Item::Note>(&item.kind))
                out.append(note->text);
        }
    }
    return out;
}

// The path is put between the quotes as it stands, so this expected text only fits paths without
// quotes or backslashes.
QString sourceCall(const QString &path, const char *encoding)
{
    return QStringLiteral("source(\"") + path + QStringLiteral("\", encoding = \"") + QLatin1String(encoding)
           + QStringLiteral("\")");
}

// The kernel renders it (in a fork, without the console's colour).
QString rmarkdownCall(const QString &path)
{
    return QStringLiteral(".vesk$knit(\"") + path + QStringLiteral("\")");
}

} // namespace

// While a proposal waits for an answer, a command that would run or change its script must beep,
// bring that script to the front and say what to do first, without sending anything to R.
TEST(WorkspaceRuns, TheReviewGateStopsEveryCommandOfTheScript)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> document =
        f.open(f.write(QStringLiteral("a.R"), "x <- 1\n"));
    // No script is named here, so the proposal goes to the one just opened. The other script is
    // therefore made only afterwards.
    ASSERT_TRUE(f.workspace->proposals().propose(
        ScriptProposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument, QStringLiteral("y <- 2\n"))));
    const std::shared_ptr<EditorDocument> other = f.store().newScript(QStringLiteral("z <- 3\n"), CodeLanguage::r, {});

    const QString running = QStringLiteral("Accept or discard it before running the script.");
    struct Case {
        EditorCommand command;
        QString reminder;
    };
    for (const Case &c : QList<Case>{{EditorCommand::runLineOrSelection, running},
                                     {EditorCommand::runSection, running},
                                     {EditorCommand::runAll, running},
                                     {EditorCommand::runToCursor, running},
                                     {EditorCommand::source, running},
                                     {EditorCommand::inlineAssist,
                                      QStringLiteral("Accept or discard it before asking for another change.")}}) {
        SCOPED_TRACE(int(c.command));
        // Puts the other script in front before each command, so that finding the reviewed one
        // selected shows that the gate brought it back.
        f.store().setSelectedID(other->id());
        // Counted anew for each command, because the fixture's count runs on through the loop.
        const int beeps = f.beeps;
        f.workspace->perform(c.command, document);
        EXPECT_EQ(f.beeps, beeps + 1);
        EXPECT_EQ(f.store().selectedID(), document->id());
        EXPECT_EQ(f.workspace->proposals().reviewReminder(), c.reminder);
    }
    f.workspace->knitting().knit(document);
    EXPECT_EQ(f.workspace->proposals().reviewReminder(), QStringLiteral("Accept or discard it before knitting the document."));
    // Seven refused commands have left no entry, and the inline assistant has not opened either.
    EXPECT_TRUE(f.workspace->consoleHistory().history().isEmpty());
    EXPECT_FALSE(f.workspace->proposals().showInlineAssist());

    // Another script runs, and the console's submit never reaches the gate.
    const int beeps = f.beeps;
    // Given the script under review, yet it passes without a beep. The console's input is blank,
    // so it records nothing, and the only entry comes from the other script.
    f.workspace->perform(EditorCommand::submit, document);
    f.workspace->perform(EditorCommand::runAll, other);
    EXPECT_EQ(f.beeps, beeps);
    EXPECT_EQ(codes(*f.workspace), QStringList{QStringLiteral("z <- 3")});
}

TEST(WorkspaceRuns, SourceSavesFirstAndNamesTheFilesEncoding)
{
    // Pairs the encoding found in the file with the name R is given. The names do not simply
    // mirror each other: big-endian UTF-16 is passed as "UTF-16", while little-endian keeps its
    // suffix.
    struct Case {
        const char *name;
        TextFileEncoding encoding;
        const char *rName;
    };
    for (const Case &c : QList<Case>{{"utf8", TextFileEncoding::utf8, "UTF-8"},
                                     {"utf8BOM", TextFileEncoding::utf8BOM, "UTF-8-BOM"},
                                     {"utf16LE", TextFileEncoding::utf16LE, "UTF-16LE"},
                                     {"utf16BE", TextFileEncoding::utf16BE, "UTF-16"},
                                     {"windows1252", TextFileEncoding::windows1252, "CP1252"},
                                     {"latin1", TextFileEncoding::latin1, "latin1"}}) {
        SCOPED_TRACE(c.name);
        DocumentFixture f;
        // Characters that only this encoding reads back as this encoding.
        const QString text = c.encoding == TextFileEncoding::windows1252 ? QString::fromUtf8("x <- \"\xE2\x82\xAC\"\n")
                             : c.encoding == TextFileEncoding::latin1    ? QStringLiteral("x <- \"\u00E9\u0090\"\n")
                                                                         : QString::fromUtf8("x <- \"\xC3\xA9\"\n");
        const QString file = f.write(QStringLiteral("s.R"), *TextFileCodec::encode(text, c.encoding, LineEnding::lf));
        const std::shared_ptr<EditorDocument> document = f.open(file);
        // Stops here if the encoding was detected differently, since the name checked below would
        // then belong to another case.
        ASSERT_EQ(document->encoding(), c.encoding);

        f.workspace->source(document);
        EXPECT_EQ(lastCode(*f.workspace), sourceCall(file, c.rName));

        document->storeEditedText(text + QStringLiteral("y <- 2\n"));
        // Puts another command between the two Source calls. The history merges equal neighbours,
        // and the last code would match even if the second Source ran nothing.
        f.workspace->run(QStringLiteral("1"), ExecOrigin::console(), std::nullopt, 1);
        f.workspace->perform(EditorCommand::source, document);
        EXPECT_FALSE(document->needsSave()) << "saved before R reads it";
        // The file is decoded again to show that the added line reached the disk in the script's
        // own encoding.
        EXPECT_EQ(TextFileCodec::decode(DocumentFixture::read(file))->text, text + QStringLiteral("y <- 2\n"));
        EXPECT_EQ(lastCode(*f.workspace), sourceCall(file, c.rName));
    }
}

TEST(WorkspaceRuns, SourceRunsTheTextWhenNoFileWasWritten)
{
    DocumentFixture f;
    // Untitled: the whole text runs, as by Run All.
    const std::shared_ptr<EditorDocument> untitled =
        f.store().newScript(QStringLiteral("a <- 1\nb <- 2\n"), CodeLanguage::r, {});
    // There is no path to give to source(), so the text itself is run. The history trims it, which
    // is why the final newline is missing below.
    f.workspace->source(untitled);
    EXPECT_EQ(lastCode(*f.workspace), QStringLiteral("a <- 1\nb <- 2"));

    // A file whose folder went away: the save fails, its alert is
    // dismissed, and the text runs instead.
    const QString file = f.write(QStringLiteral("gone/c.R"), "c <- 1\n");
    const std::shared_ptr<EditorDocument> locked = f.open(file);
    // The edit makes a save necessary, and with the folder removed that save must fail. Running "c
    // <- 2" shows that the edited text is used, not what was last on disk.
    locked->storeEditedText(QStringLiteral("c <- 2\n"));
    ASSERT_TRUE(QDir(QFileInfo(file).absolutePath()).removeRecursively());
    f.workspace->source(locked);
    EXPECT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(lastCode(*f.workspace), QStringLiteral("c <- 2"));

    // A clean script whose file was deleted is written again first.
    const QString gone = f.write(QStringLiteral("gone.R"), "d <- 1\n");
    const std::shared_ptr<EditorDocument> deleted = f.open(gone);
    ASSERT_TRUE(QFile::remove(gone));
    // The script learns of the deletion only through this check. It has no edits, so the deleted
    // state is what makes Source write the file again.
    f.store().checkDisk();
    ASSERT_EQ(deleted->diskState(), DiskState::deleted);
    f.workspace->source(deleted);
    EXPECT_EQ(DocumentFixture::read(gone), QByteArray("d <- 1\n"));
    EXPECT_EQ(lastCode(*f.workspace), sourceCall(gone, "UTF-8"));
}

TEST(WorkspaceRuns, KnitComposesTheRendererCall)
{
    // The tools read these two variables through references on each call, so resetting one later
    // takes the program away from a workspace that is already running. They are declared before
    // the fixture so that they outlive it.
    std::optional<QString> quarto = QStringLiteral("/opt/my tools/quarto");
    std::optional<QString> pandoc = QStringLiteral("/usr/bin");
    Workspace::Tools tools;
    tools.quarto = [&] { return quarto; };
    tools.pandocDirectory = [&] { return pandoc; };
    DocumentFixture f(false, tools);
    QList<std::optional<QString>> activities;
    // Notes each value as it changes, because the activity is already cleared again by the time
    // knit() returns.
    QObject::connect(&f.workspace->viewState(), &WorkspaceViewState::viewerActivityChanged, [&] {
        activities.append(f.workspace->viewState().viewerActivity());
    });

    const QString report = f.write(QStringLiteral("report.Rmd"), "# R\n");
    // Hidden first, so that the checks below show that knitting opens the inspector as well as
    // choosing the Viewer tab.
    f.workspace->viewState().setShowInspector(false);
    f.workspace->knitting().knit(f.open(report));
    EXPECT_EQ(lastCode(*f.workspace), rmarkdownCall(report));
    EXPECT_EQ(activities, (QList<std::optional<QString>>{QStringLiteral("Knitting report.Rmd"), std::nullopt}));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    EXPECT_TRUE(f.workspace->viewState().showInspector());
    EXPECT_EQ(f.workspace->viewState().viewerProblem(), std::nullopt) << "a knit that never ran is no failure";

    // Only the part after the last dot decides, whatever its case: "q.v2.qmd" has an extra dot and
    // "UPPER.QMD" is in capitals.
    for (const char *name : {"q.v2.qmd", "UPPER.QMD"}) {
        SCOPED_TRACE(name);
        const QString file = f.write(QString::fromLatin1(name), "# Q\n");
        // Source of a Quarto document knits it, through the kernel, which
        // puts the report in place only when Quarto wrote it whole.
        f.workspace->source(f.open(file));
        // The space in the quarto path must survive, so it is passed inside a quoted string.
        EXPECT_EQ(lastCode(*f.workspace),
                  QStringLiteral(".vesk$knitQuarto(\"%1\", \"/opt/my tools/quarto\")").arg(file));
    }

    // Without quarto, Quarto goes through rmarkdown too.
    quarto.reset();
    const QString qmd = f.write(QStringLiteral("plain.qmd"), "# Q\n");
    f.workspace->knitting().knit(f.open(qmd));
    EXPECT_EQ(lastCode(*f.workspace), rmarkdownCall(qmd));

    // Without Pandoc nothing is sent; the document waits for it.
    pandoc.reset();
    // The number of entries is compared, because the last code would look the same whether nothing
    // was sent or an equal command was merged.
    const qsizetype sent = f.workspace->consoleHistory().history().size();
    const std::shared_ptr<EditorDocument> waiting = f.open(report);
    // Moves away from the Viewer tab, so that the last check sees knitting return to it even
    // though it could not start.
    f.workspace->viewState().setInspectorTab(InspectorTab::Plots);
    f.workspace->knitting().knit(waiting);
    EXPECT_EQ(f.workspace->consoleHistory().history().size(), sent);
    EXPECT_EQ(f.workspace->viewState().viewerProblem(), ViewerProblem{ViewerProblem::PandocMissing{}});
    // The document is kept, not just the problem shown, so a later installation can go on with it
    // unasked.
    EXPECT_EQ(f.workspace->knitting().pendingKnit(), waiting);
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
}

TEST(WorkspaceRuns, KnitSavesAnUntitledReportFirst)
{
    Workspace::Tools tools;
    tools.pandocDirectory = [] { return std::optional<QString>(QStringLiteral("/usr/bin")); };
    DocumentFixture f(false, tools);
    const std::shared_ptr<EditorDocument> report =
        f.store().newScript(QStringLiteral("# R\n"), CodeLanguage::rMarkdown, QStringLiteral("report.Rmd"));
    // No answer is queued for the save panel, which counts as cancelling. Without a file there is
    // nothing to render, so the knit stops there.
    f.workspace->knitting().knit(report);
    EXPECT_EQ(f.panels.size(), 1) << "the save panel was asked";
    EXPECT_TRUE(f.workspace->consoleHistory().history().isEmpty()) << "cancelled: nothing knits";

    const QString target = f.path(QStringLiteral("saved.Rmd"));
    // Queued before the second knit, which then takes this path, writes the report there and
    // renders the saved file.
    f.panelAnswers.append(target);
    f.workspace->knitting().knit(report);
    EXPECT_EQ(DocumentFixture::read(target), QByteArray("# R\n"));
    EXPECT_EQ(lastCode(*f.workspace), rmarkdownCall(target));
}

TEST(WorkspaceRuns, InstallingPandoc)
{
    // The tool's log is a private temporary file; it must not outlive the run.
    QTemporaryDir temporary;
    test::ScopedEnvironment environment;
    // Sends temporary files to a folder of this test's own, so that any log left in it must come
    // from the runs below.
    environment.set("TMPDIR", temporary.path());
    const auto logs = [&] { return QDir(temporary.path()).entryList({QStringLiteral("vesk-*.log")}, QDir::Files); };

    QTemporaryDir folder;
    std::optional<QString> brew;
    const QString installed = folder.filePath(QStringLiteral("installed"));
    Workspace::Tools tools;
    tools.homebrew = [&] { return brew; };
    // Pandoc is found only once the marker file exists, and only the succeeding brew script
    // creates that file. This makes the same tool fail before the installation and work after it.
    tools.pandocDirectory = [&] {
        return QFile::exists(installed) ? std::optional<QString>(QStringLiteral("/usr/bin")) : std::nullopt;
    };
    DocumentFixture f(false, tools);
    // The activity text is set for as long as the installation runs, so its absence marks the end,
    // after success and failure alike.
    const auto settled = [&] { return test::waitUntil([&] { return !f.workspace->viewState().viewerActivity(); }, 30000); };

    // Without Homebrew: Pandoc's installation page.
    f.workspace->knitting().installPandoc();
    EXPECT_EQ(f.openedExternally, QList<QUrl>{KnitRunner::pandocInstallationPage()});
    EXPECT_EQ(f.workspace->viewState().viewerActivity(), std::nullopt);

    // Homebrew fails: the last three lines it printed.
    brew = test::writeShellScript(folder.filePath(QStringLiteral("bin/brew")),
                "[ \"$HOMEBREW_NO_AUTO_UPDATE\" = 1 ] || exit 9\n"
                "for i in 1 2 3 4 5 6 7 8; do echo \"line $i\"; done\necho 'line 9' >&2\necho\necho 'line 10'\nexit 1\n");
    f.workspace->knitting().installPandoc();
    // The activity is set before installPandoc() returns, so waiting for it to clear cannot end
    // before the work has begun.
    EXPECT_EQ(f.workspace->viewState().viewerActivity(), QStringLiteral("Installing Pandoc with Homebrew"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.workspace->viewState().viewerProblem(),
              ViewerProblem{ViewerProblem::InstallFailed{QStringLiteral("line 8\nline 9\nline 10")}});

    // Homebrew succeeds: the report that waited for Pandoc knits.
    const std::shared_ptr<EditorDocument> report = f.open(f.write(QStringLiteral("report.Rmd"), "# R\n"));
    // Pandoc is still missing, so this knit only leaves the report waiting. The installation below
    // needs that to have something to resume.
    f.workspace->knitting().knit(report);
    ASSERT_EQ(f.workspace->knitting().pendingKnit(), report);
    // Quits before creating the marker unless it is called as "brew install pandoc", so a wrong
    // command leaves the report waiting and the test fails.
    brew = test::writeShellScript(folder.filePath(QStringLiteral("bin/brew")),
                QByteArray("[ \"$1 $2\" = 'install pandoc' ] || exit 3\ntouch '") + QFile::encodeName(installed) + "'\n");
    f.workspace->knitting().installPandoc();
    // A new attempt clears the earlier problem at once, not only when it succeeds.
    EXPECT_EQ(f.workspace->viewState().viewerProblem(), std::nullopt);
    // Waits for the report to be taken up rather than for the activity to clear, since knitting
    // sets an activity of its own.
    ASSERT_TRUE(test::waitUntil([&] { return !f.workspace->knitting().pendingKnit(); }, 30000));
    EXPECT_EQ(lastCode(*f.workspace), rmarkdownCall(report->path()));

    // A tool that cannot start: the system's reason, as a sentence.
    brew = folder.filePath(QStringLiteral("missing/brew"));
    // There is no program at this path, so the failure comes from launching it and there is no
    // output to quote.
    f.workspace->knitting().installPandoc();
    ASSERT_TRUE(settled());
    ASSERT_HAS_VALUE(f.workspace->viewState().viewerProblem());
    const auto *failed = std::get_if<ViewerProblem::InstallFailed>(&f.workspace->viewState().viewerProblem()->value);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->error.isEmpty());
    // The wording differs between systems, so only its form is checked: some text, closed with a
    // full stop.
    EXPECT_TRUE(failed->error.endsWith(QLatin1Char('.'))) << failed->error.toStdString();

    // Checked at the very end, so it covers the installation that failed, the one that succeeded
    // and the one that never started.
    EXPECT_TRUE(logs().isEmpty()) << logs().join(QLatin1Char(' ')).toStdString();
}

TEST(WorkspaceRuns, BreakpointsStayOnTheScriptWhileRCannotTakeThem)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("f <- function() 1\n"),
                                                                         CodeLanguage::r, {});
    // Each call flips one line: 1 on, 2 on, 1 off, 1 on again, which leaves both set. Breakpoints
    // were switched on three times, yet the console shows the note once.
    f.workspace->debugger().toggleBreakpoint(1, untitled);
    f.workspace->debugger().toggleBreakpoint(2, untitled);
    f.workspace->debugger().toggleBreakpoint(1, untitled);
    f.workspace->debugger().toggleBreakpoint(1, untitled);
    EXPECT_EQ(untitled->breakpoints(), (QSet<int>{1, 2}));
    EXPECT_EQ(notes(f.workspace->console()),
              QStringList{QStringLiteral("Breakpoints work in saved scripts. Save \u201CUntitled\u201D, then Source it to "
                                         "stop at this line.")});

    const std::shared_ptr<EditorDocument> saved = f.open(f.write(QStringLiteral("b.R"), "g <- function() 2\n"));
    f.workspace->debugger().toggleBreakpoint(5, saved);
    f.workspace->debugger().toggleBreakpoint(6, saved);
    f.workspace->debugger().toggleBreakpoint(5, saved);
    EXPECT_EQ(saved->breakpoints(), QSet<int>{6});
    EXPECT_EQ(notes(f.workspace->console()).size(), 1) << "only untitled scripts get the note";
}
