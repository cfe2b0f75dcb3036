// The replacer over real project folders: one match, a file or every
// result, in open scripts through their editors and in closed files on
// disk, a slice a turn, the Replace All question, and the notice of a run
// that was cut short, counted against what is on disk.
#include "Documents/AutosaveStore.h"
#include "Documents/ReplaceJournal.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"

#include "FindProject.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <set>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
using test::editorFor;
using test::FindProject;
using test::waitUntil;
using test::WindowTestKit;

// Replaces "old" with "new" in the files named, in turn, as the replacer's
// writer thread does, with its record kept at the end as a killed run
// leaves it. Past a file size limit of `arguments[0]` bytes (0: none) a
// write kills the process, as the user's kill would end Vesk: at a line of
// the record, or within a file's own bytes. Arguments: the limit, the
// records' folder, the searched folder, the files.
VESK_TEST_STANDIN(cutShortReplaceAll)
{
    if (arguments.size() < 4)
        return 2;
    const qint64 limit = arguments[0].toLongLong();
    const QString folder = arguments[2];
    const QStringList paths = arguments.mid(3);
    auto made = TextMatcher::make(SearchOptions{QStringLiteral("old"), false, false, false});
    const TextMatcher *matcher = std::get_if<TextMatcher>(&made);
    const std::unique_ptr<ReplaceJournal> journal = ReplaceJournal::begin(arguments[1], folder, paths);
    if (!matcher || !journal)
        return 2;
    ::prctl(PR_SET_DUMPABLE, 0);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit size{rlim_t(limit), rlim_t(limit)};
    if (limit > 0 && ::setrlimit(RLIMIT_FSIZE, &size) != 0)
        return 2;
    for (const QString &path : paths) {
        FindFileResult result;
        result.id = path;
        result.url = QUrl::fromLocalFile(path);
        result.title = QFileInfo(path).fileName();
        FindReplacer::replaceOnDisk(result, std::nullopt, *matcher, QStringLiteral("new"), folder, journal.get());
    }
    return 0;
}

TEST(FindReplacer, ReplacingSelectsTheMatchThatTookThePlace)
{
    FindProject p;
    p.write(QStringLiteral("a.R"), "ab ab\nab ab\n");
    p.write(QStringLiteral("b.R"), "ab\nab\nab\n");
    p.write(QStringLiteral("c.R"), "ab ab\n");
    FindModel &find = p.find();
    FindReplacer &replacer = p.replacer();
    replacer.setReplacement(QStringLiteral("cd"));
    ASSERT_TRUE(p.search(QStringLiteral("ab")));
    ASSERT_EQ(p.titles(), (QStringList{"a.R:4", "b.R:3", "c.R:2"}));

    // The 2nd of b.R's three, after four earlier matches, is position 5;
    // the old 3rd takes it.
    const QString third = FindModel::rowID(find.results().at(1).matches.at(2));
    replacer.replace(FindModel::rowID(find.results().at(1).matches.at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), third);
    EXPECT_TRUE(find.selectionIsPreview());
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("b.R"))), QByteArray("ab\ncd\nab\n"));

    // A whole file: the next file's first match.
    replacer.replace(FindModel::rowID(find.results().at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), FindModel::rowID(find.results().at(1).matches.at(0)));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:4", "c.R:2"}));

    // Fewer left than the position: the last.
    replacer.replace(FindModel::rowID(find.results().at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), FindModel::rowID(find.results().at(0).matches.at(3)));

    // None left: the selection stays.
    find.setSelection(FindModel::rowID(find.results().at(0)));
    replacer.replace(find.selection());
    ASSERT_TRUE(p.finished());
    EXPECT_TRUE(find.results().isEmpty());
    EXPECT_EQ(find.selection(), QStringLiteral("f|") + p.path(QStringLiteral("a.R")));

    // Nothing to replace: a beep.
    replacer.replace(find.selection());
    EXPECT_EQ(p.kit.beeps, 1);
}

TEST(FindReplacer, ReplaceAllInOpenScriptsIsOneUndoStepEach)
{
    FindProject p;
    p.write(QStringLiteral("a.R"), "x <- old\nold(x)\n");
    p.write(QStringLiteral("b.R"), "old\n");
    const std::shared_ptr<EditorDocument> a = p.open(QStringLiteral("a.R"));
    auto editor = editorFor(*p.workspace, a);
    // b.R was typed in and then left for another tab: it has no editor on
    // screen, its replace is an undo step on top of the typing, and its
    // autosave is asked for.
    const std::shared_ptr<EditorDocument> b = p.open(QStringLiteral("b.R"));
    {
        auto background = editorFor(*p.workspace, b);
        EditorSession *typing = b->controller().session();
        typing->setSelection({0, 0});
        typing->textView()->setFocus();
        QTest::keyClicks(typing->textView(), QStringLiteral("#"));
        typing->flushPendingChanges();
    }
    ASSERT_EQ(b->text(), QStringLiteral("#old\n"));
    ASSERT_EQ(b->controller().session(), nullptr);
    FindReplacer &replacer = p.replacer();
    replacer.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:2", "b.R:1"}));
    int autosaves = 0;
    QObject::connect(&p.documents(), &DocumentStore::autosaveScheduled, [&] { ++autosaves; });
    p.kit.answers = {0};
    replacer.confirmReplaceAll();
    ASSERT_EQ(p.kit.alerts.size(), 1);
    EXPECT_EQ(p.kit.alerts.at(0).buttons, (QStringList{"Replace All", "Cancel"}));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(a->text(), QStringLiteral("x <- new\nnew(x)\n"));
    EXPECT_EQ(b->text(), QStringLiteral("#new\n"));
    EXPECT_GE(autosaves, 1);
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("a.R"))), QByteArray("x <- old\nold(x)\n"));
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("b.R"))), QByteArray("old\n"));
    EditorSession *session = a->controller().session();
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Replace All"));
    session->textView()->undo();
    EXPECT_TRUE(waitUntil([&] {
        session->flushPendingChanges();
        return a->text() == QStringLiteral("x <- old\nold(x)\n");
    }));

    // b.R's tab again: the replace undoes as one step, then the typing.
    auto shown = editorFor(*p.workspace, b);
    EditorSession *again = b->controller().session();
    EXPECT_EQ(again->text(), QStringLiteral("#new\n"));
    // Its one match makes the step a plain Replace.
    EXPECT_EQ(again->undoNames().undoName(), QStringLiteral("Replace"));
    again->textView()->undo();
    again->flushPendingChanges();
    EXPECT_EQ(b->text(), QStringLiteral("#old\n"));
    EXPECT_EQ(again->undoNames().undoName(), QStringLiteral("Typing"));
    again->textView()->undo();
    again->flushPendingChanges();
    EXPECT_EQ(b->text(), QStringLiteral("old\n"));
    EXPECT_FALSE(again->document()->isUndoAvailable());
    again->textView()->redo();
    again->textView()->redo();
    again->flushPendingChanges();
    EXPECT_EQ(b->text(), QStringLiteral("#new\n"));
}

TEST(FindReplacer, ReplaceAllInClosedFilesKeepsTheirFormAndStaysInTheFolder)
{
    FindProject p;
    const QString outside = p.kit.write(QStringLiteral("outside/secret.R"), "token <- 'old'\n");
    p.write(QStringLiteral("a.R"), "\xEF\xBB\xBFx <- old\r\ny <- old\r\n");
    p.write(QStringLiteral("b.R"), "old <- 1\n");
    p.write(QStringLiteral("mixed.R"), "a <- old\r\nb <- old\nc\r\n");
    // Latin 1 (0x81 has no Windows-1252 form), which cannot hold the Ł.
    p.write(QStringLiteral("c.R"), "# \x81 old\n");
    p.write(QStringLiteral("real.R"), "old\n");
    ASSERT_TRUE(QFile::link(p.path(QStringLiteral("real.R")), p.path(QStringLiteral("link.R"))));
    ASSERT_TRUE(QFile::link(outside, p.path(QStringLiteral("secret.R"))));
    FindModel &find = p.find();
    FindReplacer &replacer = p.replacer();
    replacer.setReplacement(QStringLiteral("\u0141"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    ASSERT_EQ(find.results().size(), 7);
    p.kit.answers = {0};
    replacer.confirmReplaceAll();
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(waitUntil([&] { return p.kit.alerts.size() == 2; }));
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("a.R"))), QByteArray("\xEF\xBB\xBFx <- \xC5\x81\r\ny <- \xC5\x81\r\n"));
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("mixed.R"))), QByteArray("a <- \xC5\x81\r\nb <- \xC5\x81\nc\r\n"))
        << "each line keeps its own ending";
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("b.R"))), QByteArray("\xC5\x81 <- 1\n"));
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("c.R"))), QByteArray("# \x81 old\n"));
    EXPECT_TRUE(QFileInfo(p.path(QStringLiteral("link.R"))).isSymLink());
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("real.R"))), QByteArray("\xC5\x81\n"));
    EXPECT_EQ(WindowTestKit::read(outside), QByteArray("token <- 'old'\n"));
    const WorkspaceAlert &problem = p.kit.alerts.at(1);
    EXPECT_EQ(problem.message, QStringLiteral("2 files couldn\u2019t be changed."));
    EXPECT_EQ(problem.informativeText,
              QStringLiteral("\u201Cc.R\u201D can\u2019t store the replacement in Western (ISO Latin 1).\n"
                             "\u201Csecret.R\u201D lies outside the searched folder and was not changed."));

    // One failure alone.
    p.kit.answers = {0};
    replacer.confirmReplaceAll();
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(waitUntil([&] { return p.kit.alerts.size() == 4; }));
    EXPECT_EQ(p.kit.alerts.at(3).message, QStringLiteral("2 files couldn\u2019t be changed."));
    QFile::remove(p.path(QStringLiteral("secret.R")));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    p.kit.answers = {0};
    replacer.confirmReplaceAll();
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(waitUntil([&] { return p.kit.alerts.size() == 6; }));
    EXPECT_EQ(p.kit.alerts.at(5).message, QStringLiteral("A file couldn\u2019t be changed."));
    // Whole runs leave no record to be told of.
    EXPECT_TRUE(ReplaceJournal::takeCutShort(AutosaveStore::replacements(), p.root).isEmpty());
}

// A Replace All whose process was killed while it wrote closed files is
// told when the project opens next, with the files it had changed, named
// from the searched folder; once.
TEST(FindReplacer, AReplaceAllCutShortIsToldWithTheFilesItChanged)
{
    FindProject p;
    const QStringList files{p.path(QStringLiteral("a.R")), p.path(QStringLiteral("R/b.R")), p.path(QStringLiteral("c.R")),
                            p.path(QStringLiteral("d.R"))};
    const pid_t killed = ::fork();
    if (killed == 0) {
        std::unique_ptr<ReplaceJournal> journal = ReplaceJournal::begin(AutosaveStore::replacements(), p.root, files);
        if (!journal)
            ::_exit(1);
        journal->changed(files[0]);
        journal->changed(files[1]);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    p.replacer().tellCutShortReplacements(p.root);
    p.replacer().tellCutShortReplacements(p.root);
    ASSERT_TRUE(waitUntil([&] { return !p.kit.alerts.isEmpty(); }));
    test::pumpEvents(50);
    ASSERT_EQ(p.kit.alerts.size(), 1);
    EXPECT_EQ(p.kit.alerts[0].message, QStringLiteral("Replace All in \u201Cp\u201D was cut short."));
    EXPECT_EQ(p.kit.alerts[0].informativeText,
              QStringLiteral("Vesk ended while it replaced in closed files. It had changed \u201Ca.R\u201D and "
                             "\u201CR/b.R\u201D. The other 2 files are as they were; search again to replace what is left."));
}

// Many files are replaced while the window goes on: open scripts a slice a
// turn, closed files off the main thread; the Find tab counts them, a search
// asked for meanwhile waits for the last file, and the open script still
// undoes as one step.
TEST(FindReplacer, ReplaceAllOverManyFilesGoesASliceATurn)
{
    FindProject p;
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        p.write(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0')), "old <- old\n");
    const std::shared_ptr<EditorDocument> open = p.open(QStringLiteral("f00.R"));
    auto editor = editorFor(*p.workspace, open);
    FindModel &find = p.find();
    FindReplacer &replacer = p.replacer();
    replacer.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    ASSERT_EQ(find.results().size(), files);
    // One file a turn.
    replacer.setSliceMs(0);
    QList<qsizetype> progress;
    QObject::connect(&replacer, &FindReplacer::progressChanged, [&] { progress.append(replacer.replacedFiles()); });
    p.kit.answers = {0};
    replacer.confirmReplaceAll();
    // Back to the event loop before the files are done.
    EXPECT_EQ(find.status(), FindModel::Status::replacing);
    EXPECT_FALSE(replacer.canReplace());
    EXPECT_LT(replacer.replacedFiles(), files);
    EXPECT_EQ(replacer.filesToReplace(), files);
    // Typed while it works: searched for once the replacing is done.
    find.setQuery(QStringLiteral("new"));
    find.search(0);
    EXPECT_EQ(find.status(), FindModel::Status::replacing);
    ASSERT_TRUE(p.finished());
    // Counted file by file, then cleared.
    ASSERT_EQ(progress.size(), files);
    for (int i = 0; i + 1 < files; ++i)
        EXPECT_EQ(progress.at(i), i + 1);
    EXPECT_EQ(progress.last(), 0);
    EXPECT_EQ(replacer.filesToReplace(), 0);
    for (int i = 1; i < files; ++i)
        EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0')))),
                  QByteArray("new <- new\n"))
            << i;
    EXPECT_EQ(open->text(), QStringLiteral("new <- new\n"));
    EXPECT_EQ(find.query(), QStringLiteral("new"));
    EXPECT_EQ(find.results().size(), files);
    EXPECT_EQ(find.matchCount(), 2 * files);
    EditorSession *session = open->controller().session();
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Replace All"));
    session->textView()->undo();
    session->flushPendingChanges();
    EXPECT_EQ(open->text(), QStringLiteral("old <- old\n"));
}

TEST(FindReplacer, ReplaceAllAsksWithCountsAndTitlesAndBeepsWhenItMayNot)
{
    FindProject p;
    FindModel &find = p.find();
    FindReplacer &replacer = p.replacer();
    p.write(QStringLiteral("one.R"), "old\n");
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(replacer.replaceAllAlert().message, QStringLiteral("Replace 1 match in 1 file?"));
    EXPECT_EQ(replacer.replaceAllAlert().informativeText,
              QStringLiteral("\u201Cold\u201D is removed in \u201Cone.R\u201D. Open documents change in the editor, "
                             "where you can undo; other files are saved right away."));

    for (int i = 1; i <= 11; ++i)
        p.write(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0')), QByteArray("old ").repeated(i == 11 ? 133 : 110));
    replacer.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(replacer.replaceAllAlert().message, QStringLiteral("Replace 1,234 matches in 12 files?"));
    EXPECT_TRUE(replacer.replaceAllAlert().informativeText.startsWith(
        QStringLiteral("\u201Cold\u201D becomes \u201Cnew\u201D in \u201Cf01.R\u201D, \u201Cf02.R\u201D, "
                       "\u201Cf03.R\u201D, \u201Cf04.R\u201D, \u201Cf05.R\u201D and 7 more. Open")));
    for (int i = 6; i <= 11; ++i)
        QFile::remove(p.path(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0'))));
    QFile::remove(p.path(QStringLiteral("one.R")));
    p.write(QStringLiteral("g.R"), "old\n");
    p.write(QStringLiteral("h.R"), "old\n");
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(find.results().size(), 7);
    EXPECT_TRUE(replacer.replaceAllAlert().informativeText.contains(QStringLiteral("\u201Cf05.R\u201D and 2 more.")));

    // A search started while the question is up: the answer only beeps.
    replacer.confirmReplaceAll();
    ASSERT_EQ(p.kit.held.size(), 1);
    find.search(0);
    ASSERT_TRUE(p.finished());
    p.kit.answer(0);
    EXPECT_EQ(p.kit.beeps, 1);
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("g.R"))), QByteArray("old\n"));

    // Cut short by the limit: a beep and no question.
    find.setMatchLimit(3);
    find.search(0);
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(find.truncated());
    const qsizetype alerts = p.kit.alerts.size();
    replacer.confirmReplaceAll();
    EXPECT_EQ(p.kit.beeps, 2);
    EXPECT_EQ(p.kit.alerts.size(), alerts);
}

// Typing in an editor that went (its tab closed over it, or the editor
// taken out of its window as a rebuilt layout does), with nothing flushed
// by hand: a Replace in Files on the script undoes as one step on top of
// the typing, and a Reload on its tab again undoes to them both.
TEST(FindReplacer, TypingInAnEditorThatWentOutlastsAReplaceAndAReload)
{
    struct Case {
        const char *name;
        // Leaves what it took out in `out`, to go at the case's end.
        std::function<void(std::unique_ptr<ScriptEditor> &, std::unique_ptr<QWidget> &out)> leave;
    };
    const Case cases[] = {
        {"closed", [](std::unique_ptr<ScriptEditor> &editor, std::unique_ptr<QWidget> &) { editor.reset(); }},
        {"taken out of its window",
         [](std::unique_ptr<ScriptEditor> &editor, std::unique_ptr<QWidget> &out) {
             CodeEditorView *view = editor->editor();
             view->setParent(nullptr);
             EXPECT_EQ(view->session(), nullptr);
             out.reset(view);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FindProject p;
        p.write(QStringLiteral("b.R"), "old\n");
        const std::shared_ptr<EditorDocument> b = p.open(QStringLiteral("b.R"));
        auto editor = editorFor(*p.workspace, b);
        EditorSession *typing = b->controller().session();
        typing->setSelection({0, 0});
        typing->textView()->setFocus();
        QTest::keyClicks(typing->textView(), QStringLiteral("# typed"));
        QTest::keyClick(typing->textView(), Qt::Key_Return);
        std::unique_ptr<QWidget> out;
        c.leave(editor, out);
        ASSERT_EQ(b->controller().session(), nullptr);
        EXPECT_EQ(b->text(), QStringLiteral("# typed\nold\n"));

        p.replacer().setReplacement(QStringLiteral("new"));
        ASSERT_TRUE(p.search(QStringLiteral("old")));
        p.kit.answers = {0};
        p.replacer().confirmReplaceAll();
        ASSERT_TRUE(p.finished());
        EXPECT_EQ(b->text(), QStringLiteral("# typed\nnew\n"));

        auto shown = editorFor(*p.workspace, b);
        EditorSession *again = b->controller().session();
        EXPECT_EQ(again->text(), b->text());
        p.write(QStringLiteral("b.R"), "other\n");
        ASSERT_TRUE(p.documents().reload(*b));
        EXPECT_EQ(b->text(), QStringLiteral("other\n"));
        const QStringList steps = {QStringLiteral("Reload"), QStringLiteral("Replace")};
        const QStringList texts = {QStringLiteral("# typed\nnew\n"), QStringLiteral("# typed\nold\n")};
        for (int i = 0; i < int(steps.size()); ++i) {
            EXPECT_EQ(again->undoNames().undoName(), steps.at(i));
            again->textView()->undo();
            again->flushPendingChanges();
            EXPECT_EQ(b->text(), texts.at(i));
        }
        EXPECT_EQ(again->undoNames().undoName(), QStringLiteral("Typing"));
        for (int i = 0; i < 4 && again->document()->isUndoAvailable(); ++i)
            again->textView()->undo();
        again->flushPendingChanges();
        EXPECT_EQ(b->text(), QStringLiteral("old\n"));
        EXPECT_FALSE(again->document()->isUndoAvailable());
        shown.reset();
        editor.reset();
    }
}

// Vesk ended at each step of a Replace All over closed files in turn: before
// a file's write, while the file took its bytes, or after that and before
// the record said so. The notice names exactly the files that hold the
// replacement on disk, and counts the rest as they were.
TEST(FindReplacer, ACutShortRunIsToldAsItsFilesAreOnDisk)
{
    FindProject p;
    const QStringList names{"a.R", "R/b.R", "c.R", "d.R"};
    // Larger than any limit below: a run that gets to it ends writing it.
    const QByteArray large = QByteArray("old <- old\n").repeated(400);
    const auto before = [&](const QString &name) { return name == u"d.R" ? large : QByteArray("old <- 1\n"); };
    const auto after = [&](const QString &name) { return QByteArray(before(name)).replace("old", "new"); };
    QStringList paths;
    for (const QString &name : names)
        paths.append(p.path(name));
    const QString journals = AutosaveStore::replacements();
    const auto run = [&](qint64 limit) {
        for (const QString &name : names)
            p.write(name, before(name));
        QProcess child;
        child.setEnvironment(test::standInEnvironment(QStringLiteral("cutShortReplaceAll")));
        child.start(test::standInProgram(), QStringList{QString::number(limit), journals, p.root} + paths);
        EXPECT_TRUE(child.waitForFinished(60000));
        return std::pair{child.exitStatus(), child.exitCode()};
    };
    const auto told = [&] {
        const qsizetype shown = p.kit.alerts.size();
        p.replacer().tellCutShortReplacements(p.root);
        EXPECT_TRUE(waitUntil([&] { return p.kit.alerts.size() == shown + 1; }));
        return p.kit.alerts.isEmpty() ? WorkspaceAlert{} : p.kit.alerts.last();
    };
    const auto onDisk = [&] {
        QStringList changed;
        for (const QString &name : names) {
            if (WindowTestKit::read(p.path(name)) == after(name))
                changed.append(p.path(name));
        }
        return changed;
    };

    // A whole run whose record stays gives where each of its lines ends.
    EXPECT_EQ(run(0), std::pair(QProcess::NormalExit, 0));
    const QStringList records = QDir(journals).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    ASSERT_EQ(records.size(), 1);
    const QByteArray record = WindowTestKit::read(QDir(journals).filePath(records.at(0)));
    QList<qint64> ends;
    for (qsizetype at = record.indexOf('\n'); at >= 0; at = record.indexOf('\n', at + 1))
        ends.append(at + 1);
    ASSERT_GT(ends.size(), names.size()) << "a first line, and a line for each file at least";
    ASSERT_EQ(onDisk(), paths);
    EXPECT_EQ(told().informativeText,
              FindReplacer::cutShortAlert(ReplaceJournal::CutShort{p.root, paths, paths}).informativeText);

    // Ended halfway through each line of the record in turn.
    std::set<qsizetype> counts;
    for (qsizetype line = 1; line < ends.size(); ++line) {
        const qint64 limit = ends.at(line - 1) + (ends.at(line) - ends.at(line - 1)) / 2;
        SCOPED_TRACE("ended at byte " + std::to_string(limit) + " of the record");
        EXPECT_EQ(run(limit), std::pair(QProcess::CrashExit, int(SIGXFSZ)));
        const QStringList changed = onDisk();
        counts.insert(changed.size());
        const WorkspaceAlert expected = FindReplacer::cutShortAlert(ReplaceJournal::CutShort{p.root, paths, changed});
        const WorkspaceAlert alert = told();
        EXPECT_EQ(alert.message, expected.message);
        EXPECT_EQ(alert.informativeText, expected.informativeText);
    }
    EXPECT_EQ(counts, (std::set<qsizetype>{0, 1, 2, 3})) << "the run ended before each file and after each but the last";
}
