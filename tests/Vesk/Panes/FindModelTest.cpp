// The find model over real project folders: searching (debounce, options,
// scopes, generations, ids, folder lines, rows), showFindInFiles and
// opening matches in editors.
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/FindListModel.h"
#include "Views/FindNavigator/FindActions.h"

#include "FindProject.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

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
using test::editorFor;
using test::FindProject;
using test::waitUntil;
using test::WindowTestKit;

TEST(FindModel, SearchesFollowQueryOptionsAndScope)
{
    FindProject p;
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
    FindProject p;
    for (const char *name : {"a.R", "b.R", "c.R", "d.R"})
        p.write(QString::fromLatin1(name), "x\n");
    FindModel &find = p.find();
    find.runner().tuning.fileCap = 3;
    ASSERT_TRUE(p.search(QStringLiteral("x")));
    EXPECT_EQ(p.titles(), (QStringList{"a.R:1", "b.R:1", "c.R:1"}));
    EXPECT_EQ(find.filesCappedAt(), 3);
    EXPECT_FALSE(find.truncated());
    EXPECT_TRUE(find.isIncomplete());
    EXPECT_FALSE(p.replacer().canReplace() && !find.isIncomplete());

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
    FindProject p;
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
    FindProject p;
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
    FindProject p;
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
    FindProject p;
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
    EXPECT_FALSE(p.replacer().showsReplace());
    ASSERT_TRUE(p.finished());

    // The same text again starts nothing; two lines or 201 characters
    // leave the query.
    const quint64 generation = p.find().generation();
    FindActions::showFindInFiles(w, true);
    EXPECT_EQ(p.find().generation(), generation);
    EXPECT_TRUE(p.replacer().showsReplace());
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
    FindProject p;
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
