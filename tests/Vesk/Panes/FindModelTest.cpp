// The find model over real project folders: searching (debounce, options,
// scopes, generations, ids, folder lines, rows), showFindInFiles, opening
// matches in editors, and replacing in open scripts and closed files.
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Documents/AutosaveStore.h"
#include "Documents/ReplaceJournal.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/FindNavigator/FindActions.h"

#include "WindowTestKit.h"

#include <QFile>
#include <QSignalSpy>
#include <QLocale>
#include <QTest>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace vesk {

struct FindModelTestPeer {
    static void receive(FindModel &model, const FindInFiles::Progress &progress, quint64 generation)
    {
        model.receive(progress, generation, model.searchFolder());
        flush(model);
    }
    // Queues the delivery as the runner would, without applying it.
    static void deliver(FindModel &model, const FindInFiles::Progress &progress)
    {
        model.receive(progress, model.generation(), model.searchFolder());
    }
    // One turn of the event loop's worth: one slice of the queue.
    static bool applySlice(FindModel &model)
    {
        if (!model.m_apply.isActive())
            return false;
        model.m_apply.stop();
        model.applyIncoming();
        return true;
    }
    // Applies every queued delivery now, slice after slice.
    static void flush(FindModel &model)
    {
        while (model.m_apply.isActive()) {
            model.m_apply.stop();
            model.applyIncoming();
        }
    }
};

} // namespace vesk

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

const bool pinnedLocale = (QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)), true);

struct Project {
    WindowTestKit kit;
    QString root = kit.mkdir(QStringLiteral("p"));
    std::unique_ptr<Workspace> workspace = kit.workspace();

    Project() { workspace->setProjectURL(QUrl::fromLocalFile(root)); }
    FindModel &find() { return workspace->find(); }
    DocumentStore &documents() { return workspace->documents(); }
    QString write(const QString &name, const QByteArray &bytes) { return kit.write(QStringLiteral("p/") + name, bytes); }
    QString path(const QString &name) const { return root + u'/' + name; }
    // Generous: the walk runs on a pool of two threads of a loaded machine.
    bool finished() { return waitUntil([&] { return find().status() == FindModel::Status::finished; }, 60000); }
    // Searches now and waits for the end.
    bool search(const QString &query)
    {
        find().setQuery(query);
        find().search(0);
        return finished();
    }
    std::shared_ptr<EditorDocument> open(const QString &name)
    {
        documents().open(QUrl::fromLocalFile(path(name)));
        return documents().script(QUrl::fromLocalFile(path(name)));
    }
    QStringList titles()
    {
        QStringList out;
        for (const FindFileResult &result : find().results())
            out.append(result.title + u':' + QString::number(result.matches.size()));
        return out;
    }
    QStringList matchIDs()
    {
        QStringList out;
        for (const FindFileResult &result : find().results())
            for (const FindMatch &match : result.matches)
                out.append(FindModel::rowID(match));
        return out;
    }
};

// A live editor for the script, as its tab would show it.
std::unique_ptr<ScriptEditor> editorFor(Workspace &workspace, const std::shared_ptr<EditorDocument> &document)
{
    auto editor = std::make_unique<ScriptEditor>(workspace, document);
    editor->resize(600, 400);
    editor->show();
    EXPECT_TRUE(waitUntil([&] { return document->controller().session() != nullptr; }));
    return editor;
}

} // namespace

TEST(FindModel, SearchesFollowQueryOptionsAndScope)
{
    Project p;
    p.write(QStringLiteral("a.R"), "x <- f(1)\ny <- f(2)\n");
    p.write(QStringLiteral("b.R"), "z <- 3 \n");
    FindModel &find = p.find();

    // An empty query is idle and starts no walk; a blank is searched.
    find.search(0);
    EXPECT_EQ(find.status(), FindModel::Status::idle);
    EXPECT_EQ(find.walksStarted(), 0);
    ASSERT_TRUE(p.search(QStringLiteral(" ")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:4", "b.R:3"}));

    // An unbalanced bracket is invalid at once and clears the results;
    // turning regular expressions off searches the same text now.
    const int walks = find.walksStarted();
    find.setRegularExpression(true);
    ASSERT_TRUE(p.finished());
    find.setQuery(QStringLiteral("f("));
    EXPECT_EQ(find.status(), FindModel::Status::invalidPattern);
    EXPECT_TRUE(find.results().isEmpty());
    EXPECT_FALSE(find.matcher());
    find.setRegularExpression(false);
    EXPECT_EQ(find.status(), FindModel::Status::searching);
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(p.titles(), QStringList{"a.R:2"});
    EXPECT_EQ(find.walksStarted(), walks + 2);

    // The same value starts nothing.
    const quint64 generation = find.generation();
    find.setMatchCase(false);
    find.setQuery(QStringLiteral("f("));
    find.setScope(FindScope::project);
    EXPECT_EQ(find.generation(), generation);

    // Three edits within the quarter second run one walk, of the last.
    const int before = find.walksStarted();
    find.setQuery(QStringLiteral("x"));
    find.setQuery(QStringLiteral("y "));
    find.setQuery(QStringLiteral("z <"));
    // The old results stay through the wait.
    EXPECT_EQ(p.titles(), QStringList{"a.R:2"});
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.walksStarted(), before + 1);
    EXPECT_EQ(p.titles(), QStringList{"b.R:1"});
}

// What a search skipped, over real folders: the file cap apart from the
// match limit, and the lines the matcher gave up on; a new search forgets
// both.
TEST(FindModel, SaysWhatTheSearchSkipped)
{
    Project p;
    for (const char *name : {"a.R", "b.R", "c.R", "d.R"})
        p.write(QString::fromLatin1(name), "x\n");
    FindModel &find = p.find();
    find.runner().tuning.fileCap = 3;
    ASSERT_TRUE(p.search(QStringLiteral("x")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:1", "b.R:1", "c.R:1"}));
    EXPECT_EQ(find.filesCappedAt(), 3);
    EXPECT_FALSE(find.truncated());
    EXPECT_TRUE(find.isIncomplete());
    EXPECT_FALSE(find.canReplace() && !find.isIncomplete());

    find.runner().tuning.fileCap = FindInFiles::fileCap;
    p.write(QStringLiteral("b.R"), "aa\n" + QByteArray(100'000, 'a') + "\nbaa\n");
    find.setRegularExpression(true);
    find.setMatchCase(true);
    ASSERT_TRUE(p.search(QStringLiteral("(a|aa)+$")));
    EXPECT_EQ(p.titles(), QStringList{"b.R:2"});
    EXPECT_EQ(find.filesCappedAt(), std::nullopt);
    EXPECT_EQ(find.tooComplexLines(), 1);
    EXPECT_TRUE(find.isIncomplete());

    ASSERT_TRUE(p.search(QStringLiteral("x")));
    EXPECT_EQ(find.tooComplexLines(), 0);
    EXPECT_FALSE(find.isIncomplete());
}

TEST(FindModel, GenerationsSelectionAndScopes)
{
    Project p;
    p.write(QStringLiteral("a.R"), "needle <- 1\n");
    p.write(QStringLiteral("R/utils/b.R"), "needle()\nneedle()\n");
    FindModel &find = p.find();
    ASSERT_TRUE(p.search(QStringLiteral("needle")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:1", "b.R:2"}));

    // A delivery of an older search changes nothing.
    const quint64 old = find.generation();
    find.setQuery(QStringLiteral("needle()"));
    SearchFileHit stray{p.path(QStringLiteral("stray.R")), p.path(QStringLiteral("stray.R")), false, {SearchMatch{}}};
    FindModelTestPeer::receive(find, FindInFiles::Progress{{stray}, true, false, std::nullopt, 0}, old);
    EXPECT_EQ(p.titles(), (QStringList{"a.R:1", "b.R:2"}));
    EXPECT_EQ(find.status(), FindModel::Status::searching);
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(p.titles(), QStringList{"b.R:2"});

    // A selected file row survives a new search, even one that no longer
    // finds it; a selected match row does not.
    find.setSelection(FindModel::rowID(find.results().at(0)));
    ASSERT_TRUE(p.search(QStringLiteral("needle <")));
    EXPECT_EQ(find.selection(), QStringLiteral("f|") + p.path(QStringLiteral("R/utils/b.R")));
    EXPECT_FALSE(find.row(*find.selection()));
    find.setSelection(FindModel::rowID(find.results().at(0).matches.at(0)));
    find.search(0);
    EXPECT_EQ(find.selection(), std::nullopt);
    ASSERT_TRUE(p.finished());

    // Open scripts are searched in their unsaved text, under their id.
    const std::shared_ptr<EditorDocument> a = p.open(QStringLiteral("a.R"));
    ASSERT_TRUE(a);
    a->setText(QStringLiteral("haystack\nneedle <- 2; needle <- 3\n"));
    ASSERT_TRUE(p.search(QStringLiteral("needle <")));
    ASSERT_EQ(find.results().size(), 1);
    const FindFileResult &hit = find.results().at(0);
    EXPECT_EQ(hit.id, a->id().toString(QUuid::WithoutBraces));
    EXPECT_EQ(hit.documentID, a->id());
    EXPECT_EQ(hit.title, QStringLiteral("a.R"));
    EXPECT_EQ(hit.folder, QString());
    EXPECT_EQ(hit.matches.at(1).match.line, 2);

    // A window on the home folder searches the open scripts, and says so.
    find.setHomeFolder(p.root);
    EXPECT_EQ(find.searchFolder(), std::nullopt);
    EXPECT_EQ(find.effectiveScope(), FindScope::openDocuments);
    p.documents().newScript(QStringLiteral("needle <- 0\n"), CodeLanguage::r, std::nullopt);
    ASSERT_TRUE(p.search(QStringLiteral("needle")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:2", "Untitled:1"}));
    EXPECT_EQ(find.results().at(0).folder, QStringLiteral("~"));
    EXPECT_EQ(find.results().at(1).folder, QStringLiteral("Not saved"));
    find.setHomeFolder(QDir::homePath());

    // The current file with a data tab selected: finished, nothing found.
    p.documents().openData(QStringLiteral("cars"), QStringLiteral("cars"));
    ASSERT_FALSE(p.documents().selected()->isScript());
    find.setScope(FindScope::currentFile);
    ASSERT_TRUE(p.finished());
    EXPECT_TRUE(find.results().isEmpty());
}

// A burst of deliveries is applied a slice per turn of the event loop, each
// slice one appended range that the list turns into a row insertion: the
// list is reset only when a search's first results replace the previous
// ones, and it ends as the rows of the whole result.
TEST(FindModel, DeliveriesAreAppliedInSlicesAsRowInsertions)
{
    Project p;
    FindModel &find = p.find();
    find.setQuery(QStringLiteral("needle"));
    find.search(0);
    // Only the deliveries below reach the model.
    find.runner().cancel();
    FindListModel list(find);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy appends(&find, &FindModel::resultsAppended);
    // Nothing of the budget left after one file: each slice applies one.
    find.setApplySliceMs(0);
    const auto hit = [&](const QString &name, int matches) {
        SearchFileHit out{p.path(name), p.path(name), false, {}};
        for (int m = 0; m < matches; ++m)
            out.matches.append(SearchMatch{TextRange{m * 10, 6}, m + 1, 1, QStringLiteral("needle"), TextRange{0, 6}});
        return out;
    };
    FindModelTestPeer::deliver(find, FindInFiles::Progress{{hit("a.R", 2), hit("b.R", 1), hit("c.R", 3)}, false, false, std::nullopt, 0});
    FindModelTestPeer::deliver(find, FindInFiles::Progress{{hit("d.R", 1)}, true, false, std::nullopt, 0});
    // Both arrived in one turn; neither was applied in it.
    EXPECT_TRUE(find.results().isEmpty());
    EXPECT_EQ(list.rowCount(), 0);

    QStringList turns;
    while (FindModelTestPeer::applySlice(find)) {
        turns.append(QString::number(find.results().size()));
        if (find.results().size() == 2)
            find.toggle(find.results().at(0));
        if (find.status() != FindModel::Status::finished) {
            EXPECT_LT(find.results().size(), 4);
        }
    }
    EXPECT_EQ(turns, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(find.status(), FindModel::Status::finished);
    EXPECT_EQ(find.matchCount(), 7);
    // One reset, when the new results replaced the old; then insertions.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(appends.count(), 4);
    EXPECT_EQ(inserts.count(), 4);
    EXPECT_EQ(list.rows(), find.rows(QString()));
    EXPECT_EQ(list.rows(), FindListModel(find).rows());
    // a.R folded, its match rows gone; then b.R, c.R, d.R with theirs.
    EXPECT_EQ(list.rowCount(), 1 + 2 + 4 + 2);

    // A new search drops what is still queued of the old one.
    find.setApplySliceMs(FindModel::applySliceMs);
    FindModelTestPeer::deliver(find, FindInFiles::Progress{{hit("e.R", 1)}, false, false, std::nullopt, 0});
    find.search(0);
    find.runner().cancel();
    EXPECT_FALSE(FindModelTestPeer::applySlice(find));
    EXPECT_EQ(find.results().size(), 4);
}

TEST(FindModel, IdsFolderLinesAndRows)
{
    Project p;
    p.write(QStringLiteral("a.R"), QByteArray(120, 'x') + "needle needle\n");
    p.write(QStringLiteral("R/utils/helpers.R"), "needle\n");
    p.write(QStringLiteral("notes.md"), "needle\n");
    FindModel &find = p.find();
    ASSERT_TRUE(p.search(QStringLiteral("needle")));
    const QString a = p.path(QStringLiteral("a.R"));
    EXPECT_EQ(find.results().at(0).matches.at(0).id(), a + QStringLiteral("#120"));
    EXPECT_EQ(p.matchIDs().at(0), QStringLiteral("m|") + a + QStringLiteral("#120"));
    EXPECT_EQ(p.matchIDs().at(1), QStringLiteral("m|") + a + QStringLiteral("#127"));
    QStringList folders;
    for (const FindFileResult &result : find.results())
        folders.append(result.folder);
    EXPECT_EQ(folders, (QStringList{"", "", "R/utils"}));
    EXPECT_EQ(FindModel::folderText(QUrl::fromLocalFile(QStringLiteral("/home/ann/x/y.R")), std::nullopt,
                                    QStringLiteral("/home/ann")),
              QStringLiteral("~/x"));
    EXPECT_EQ(FindModel::folderText(QUrl::fromLocalFile(QStringLiteral("/home/anna/y.R")), std::nullopt,
                                    QStringLiteral("/home/ann")),
              QStringLiteral("/home/anna"));

    const auto ids = [&](const QString &filter) {
        QStringList out;
        for (const FindRow &row : find.rows(filter))
            out.append(find.rowID(row).section(u'/', -1));
        return out;
    };
    EXPECT_EQ(ids(QStringLiteral("  ")), (QStringList{"a.R", "a.R#120", "a.R#127", "notes.md", "notes.md#0",
                                                      "helpers.R", "helpers.R#0"}));
    EXPECT_EQ(ids(QStringLiteral(" UTILS ")), (QStringList{"helpers.R", "helpers.R#0"}));
    find.toggle(find.results().at(0));
    EXPECT_EQ(ids(QStringLiteral("a.R")), QStringList{"a.R"});
    EXPECT_EQ(find.row(QStringLiteral("x|") + a), std::nullopt);
    EXPECT_EQ(find.row(QStringLiteral("m|") + a + QStringLiteral("#127")), (FindRow{0, 1}));
}

TEST(FindModel, ShowFindInFilesSeedsTheQueryFromAOneLineSelection)
{
    Project p;
    Workspace &w = *p.workspace;
    const std::shared_ptr<EditorDocument> script = p.documents().newScript(
        QStringLiteral("fit <- summary(cars)\n") + QString(201, u'a') + u'\n', CodeLanguage::r, std::nullopt);
    auto editor = editorFor(w, script);
    EditorSession *session = script->controller().session();
    w.viewState().setShowSidebar(false);

    session->setSelection(TextRange{7, 7});
    FindActions::showFindInFiles(w, false);
    EXPECT_EQ(p.find().query(), QStringLiteral("summary"));
    EXPECT_EQ(w.viewState().navigatorTab(), NavigatorTab::Find);
    EXPECT_TRUE(w.viewState().showSidebar());
    EXPECT_TRUE(p.find().wantsFocus());
    EXPECT_FALSE(p.find().showsReplace());
    ASSERT_TRUE(p.finished());

    // The same text again starts nothing; two lines or 201 characters
    // leave the query.
    const quint64 generation = p.find().generation();
    FindActions::showFindInFiles(w, true);
    EXPECT_EQ(p.find().generation(), generation);
    EXPECT_TRUE(p.find().showsReplace());
    session->setSelection(TextRange{4, 20});
    FindActions::showFindInFiles(w, false);
    EXPECT_EQ(p.find().query(), QStringLiteral("summary"));
    session->setSelection(TextRange{21, 201});
    FindActions::showFindInFiles(w, false);
    EXPECT_EQ(p.find().query(), QStringLiteral("summary"));
    session->setSelection(TextRange{21, 200});
    FindActions::showFindInFiles(w, false);
    EXPECT_EQ(p.find().query(), QString(200, u'a'));
}

TEST(FindModel, OpeningAMatchSelectsItOrItsLine)
{
    Project p;
    p.write(QStringLiteral("a.R"), "one\ntwo needle\nthree needle\n");
    FindModel &find = p.find();
    ASSERT_TRUE(p.search(QStringLiteral("needle")));
    const FindMatch second = find.results().at(0).matches.at(1);

    // Only if open: a closed file stays closed.
    find.open(second, false, true);
    EXPECT_TRUE(p.documents().scripts().isEmpty());

    // Opened, the script waits with the reveal until its editor comes.
    find.open(second, true, false);
    const std::shared_ptr<EditorDocument> a = p.documents().script(QUrl::fromLocalFile(p.path(QStringLiteral("a.R"))));
    ASSERT_TRUE(a);
    EXPECT_EQ(p.documents().selectedID(), a->id());
    const TextRange range{21, 6};
    EXPECT_EQ(a->controller().pendingReveal(), (CodeEditorController::PendingReveal{range, true}));
    auto editor = editorFor(*p.workspace, a);
    EditorSession *session = a->controller().session();
    ASSERT_TRUE(waitUntil([&] { return session->selection() == range; }));

    // Its line gone, the caret goes to the start of that line, or of the
    // last line when the text is shorter now.
    session->replace({{TextRange{4, 10}, QStringLiteral("2")}}, QStringLiteral("Typing"));
    find.open(second, false, false);
    ASSERT_TRUE(waitUntil([&] { return session->selection() == TextRange{6, 0}; }));
    session->replace({{TextRange{4, session->text().size() - 4}, QString()}}, QStringLiteral("Typing"));
    find.open(second, false, false);
    ASSERT_TRUE(waitUntil([&] { return session->selection() == TextRange{4, 0}; }));
}

TEST(FindModel, ReplacingSelectsTheMatchThatTookThePlace)
{
    Project p;
    p.write(QStringLiteral("a.R"), "ab ab\nab ab\n");
    p.write(QStringLiteral("b.R"), "ab\nab\nab\n");
    p.write(QStringLiteral("c.R"), "ab ab\n");
    FindModel &find = p.find();
    find.setReplacement(QStringLiteral("cd"));
    ASSERT_TRUE(p.search(QStringLiteral("ab")));
    ASSERT_EQ(p.titles(), (QStringList{"a.R:4", "b.R:3", "c.R:2"}));

    // The 2nd of b.R's three, after four earlier matches, is position 5;
    // the old 3rd takes it.
    const QString third = FindModel::rowID(find.results().at(1).matches.at(2));
    find.replace(FindModel::rowID(find.results().at(1).matches.at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), third);
    EXPECT_TRUE(find.selectionIsPreview());
    EXPECT_EQ(WindowTestKit::read(p.path(QStringLiteral("b.R"))), QByteArray("ab\ncd\nab\n"));

    // A whole file: the next file's first match.
    find.replace(FindModel::rowID(find.results().at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), FindModel::rowID(find.results().at(1).matches.at(0)));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:4", "c.R:2"}));

    // Fewer left than the position: the last.
    find.replace(FindModel::rowID(find.results().at(1)));
    ASSERT_TRUE(p.finished());
    EXPECT_EQ(find.selection(), FindModel::rowID(find.results().at(0).matches.at(3)));

    // None left: the selection stays.
    find.setSelection(FindModel::rowID(find.results().at(0)));
    find.replace(find.selection());
    ASSERT_TRUE(p.finished());
    EXPECT_TRUE(find.results().isEmpty());
    EXPECT_EQ(find.selection(), QStringLiteral("f|") + p.path(QStringLiteral("a.R")));

    // Nothing to replace: a beep.
    find.replace(find.selection());
    EXPECT_EQ(p.kit.beeps, 1);
}

TEST(FindModel, ReplaceAllInOpenScriptsIsOneUndoStepEach)
{
    Project p;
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
    FindModel &find = p.find();
    find.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:2", "b.R:1"}));
    int autosaves = 0;
    QObject::connect(&p.documents(), &DocumentStore::autosaveScheduled, [&] { ++autosaves; });
    p.kit.answers = {0};
    find.confirmReplaceAll();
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

TEST(FindModel, ReplaceAllInClosedFilesKeepsTheirFormAndStaysInTheFolder)
{
    Project p;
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
    find.setReplacement(QStringLiteral("\u0141"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    ASSERT_EQ(find.results().size(), 7);
    p.kit.answers = {0};
    find.confirmReplaceAll();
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
    find.confirmReplaceAll();
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(waitUntil([&] { return p.kit.alerts.size() == 4; }));
    EXPECT_EQ(p.kit.alerts.at(3).message, QStringLiteral("2 files couldn\u2019t be changed."));
    QFile::remove(p.path(QStringLiteral("secret.R")));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    p.kit.answers = {0};
    find.confirmReplaceAll();
    ASSERT_TRUE(p.finished());
    ASSERT_TRUE(waitUntil([&] { return p.kit.alerts.size() == 6; }));
    EXPECT_EQ(p.kit.alerts.at(5).message, QStringLiteral("A file couldn\u2019t be changed."));
    // Whole runs leave no record to be told of.
    EXPECT_TRUE(ReplaceJournal::takeCutShort(AutosaveStore::replacements(), p.root).isEmpty());
}

// A Replace All whose process was killed while it wrote closed files is
// told when the project opens next, with the files it had changed, named
// from the searched folder; once.
TEST(FindModel, AReplaceAllCutShortIsToldWithTheFilesItChanged)
{
    Project p;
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
    p.find().tellCutShortReplacements(p.root);
    p.find().tellCutShortReplacements(p.root);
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
TEST(FindModel, ReplaceAllOverManyFilesGoesASliceATurn)
{
    Project p;
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        p.write(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0')), "old <- old\n");
    const std::shared_ptr<EditorDocument> open = p.open(QStringLiteral("f00.R"));
    auto editor = editorFor(*p.workspace, open);
    FindModel &find = p.find();
    find.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    ASSERT_EQ(find.results().size(), files);
    // One file a turn.
    find.setApplySliceMs(0);
    QList<qsizetype> progress;
    QObject::connect(&find, &FindModel::replaceProgressChanged, [&] { progress.append(find.replacedFiles()); });
    p.kit.answers = {0};
    find.confirmReplaceAll();
    // Back to the event loop before the files are done.
    EXPECT_EQ(find.status(), FindModel::Status::replacing);
    EXPECT_FALSE(find.canReplace());
    EXPECT_LT(find.replacedFiles(), files);
    EXPECT_EQ(find.filesToReplace(), files);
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
    EXPECT_EQ(find.filesToReplace(), 0);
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

TEST(FindModel, ReplaceAllAsksWithCountsAndTitlesAndBeepsWhenItMayNot)
{
    Project p;
    FindModel &find = p.find();
    p.write(QStringLiteral("one.R"), "old\n");
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(find.replaceAllAlert().message, QStringLiteral("Replace 1 match in 1 file?"));
    EXPECT_EQ(find.replaceAllAlert().informativeText,
              QStringLiteral("\u201Cold\u201D is removed in \u201Cone.R\u201D. Open documents change in the editor, "
                             "where you can undo; other files are saved right away."));

    for (int i = 1; i <= 11; ++i)
        p.write(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0')), QByteArray("old ").repeated(i == 11 ? 133 : 110));
    find.setReplacement(QStringLiteral("new"));
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(find.replaceAllAlert().message, QStringLiteral("Replace 1,234 matches in 12 files?"));
    EXPECT_TRUE(find.replaceAllAlert().informativeText.startsWith(
        QStringLiteral("\u201Cold\u201D becomes \u201Cnew\u201D in \u201Cf01.R\u201D, \u201Cf02.R\u201D, "
                       "\u201Cf03.R\u201D, \u201Cf04.R\u201D, \u201Cf05.R\u201D and 7 more. Open")));
    for (int i = 6; i <= 11; ++i)
        QFile::remove(p.path(QStringLiteral("f%1.R").arg(i, 2, 10, QChar(u'0'))));
    QFile::remove(p.path(QStringLiteral("one.R")));
    p.write(QStringLiteral("g.R"), "old\n");
    p.write(QStringLiteral("h.R"), "old\n");
    ASSERT_TRUE(p.search(QStringLiteral("old")));
    EXPECT_EQ(find.results().size(), 7);
    EXPECT_TRUE(find.replaceAllAlert().informativeText.contains(QStringLiteral("\u201Cf05.R\u201D and 2 more.")));

    // A search started while the question is up: the answer only beeps.
    find.confirmReplaceAll();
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
    find.confirmReplaceAll();
    EXPECT_EQ(p.kit.beeps, 2);
    EXPECT_EQ(p.kit.alerts.size(), alerts);
}

// Typing in an editor that went (its tab closed over it, or the editor
// taken out of its window as a rebuilt layout does), with nothing flushed
// by hand: a Replace in Files on the script undoes as one step on top of
// the typing, and a Reload on its tab again undoes to them both.
TEST(FindModel, TypingInAnEditorThatWentOutlastsAReplaceAndAReload)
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
        Project p;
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

        p.find().setReplacement(QStringLiteral("new"));
        ASSERT_TRUE(p.search(QStringLiteral("old")));
        p.kit.answers = {0};
        p.find().confirmReplaceAll();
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
