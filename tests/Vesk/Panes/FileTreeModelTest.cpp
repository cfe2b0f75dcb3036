// The file tree over real folders: listing order and what is left out,
// the model's rules for reloads, pruning, moves and filters, and the
// watches that follow the disk while another process changes it.
#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "Panes/FolderWatcher.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vesk;
using test::waitUntil;

namespace {

// A temporary directory that goes, with all it holds, when the struct is destroyed. The tests
// declare it ahead of their models, so a model is gone before the folder it reads is deleted.
struct Folder {
    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialised in declaration
    // order. Taking the spelling from folderKey lets the paths built here compare equal to the
    // ones the model hands back.
    QString root = FileTreeModel::folderKey(dir.path());

    QString path(const QString &name) const { return root + u'/' + name; }
    QString mkdir(const QString &name) const
    {
        // mkpath makes missing parents too, so "a/b/c" gives three folders, and it accepts a
        // folder that is already there.
        QDir().mkpath(path(name));
        return path(name);
    }
    QString touch(const QString &name) const
    {
        // Opening for writing creates the file, or empties one that exists. The parent folder must
        // have been made first, or the expectation fails.
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path(name);
    }
};

// Another process changes the disk, as the user's tools would.
void shell(const QString &script, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    // Blocks without running this thread's event loop, so the test sees the script's changes only
    // once it waits or pumps events afterwards. A failed ASSERT returns from this helper alone;
    // the calling test goes on.
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QStringList names(const QList<FileRow> &rows)
{
    // Draws the tree as text: two spaces for each level of depth, then "v " on an expanded row. An
    // open folder c inside b gives "  v c", and a file f.R within it gives "    f.R".
    QStringList out;
    for (const FileRow &row : rows)
        out.append(QString(row.depth * 2, u' ') + (row.isExpanded ? QStringLiteral("v ") : QString()) + row.item.name());
    return out;
}

QStringList names(const QList<FileItem> &items)
{
    // A plain listing has no depth or open state, so the names stand bare.
    QStringList out;
    for (const FileItem &item : items)
        out.append(item.name());
    return out;
}

bool listed(FileTreeModel &tree, const QString &folder)
{
    // Folders are read in the background, so a listing arrives some time after the call that asked
    // for it. This waits for the key to exist and no more: for a folder listed earlier it is true
    // at once and says nothing about a newer read.
    return waitUntil([&] { return tree.listings().contains(folder); });
}

bool rooted(FileTreeModel &tree, const QString &folder)
{
    tree.setRoot(folder);
    // Loading also ends for a folder that does not exist, so true here means the read is over, not
    // that it found anything.
    return waitUntil([&] { return !tree.isLoadingRoot(); });
}

// Whether `happens` holds within a generous while: for what must not.
bool within(const std::function<bool()> &happens, int ms = 700)
{
    // When the answer is the hoped-for false, the whole wait is spent, so each such check adds its
    // full time to the run.
    return waitUntil(happens, ms);
}

} // namespace

TEST(FileTreeModel, ListsFoldersFirstInTheFileBrowsersOrderWithoutDotAndSkippedNames)
{
    Folder f;
    for (const char *name : {"b", "A folder", "node_modules"})
        f.mkdir(QString::fromUtf8(name));
    // "renv" is made as a file here, yet it is left out like the folder node_modules: the name
    // alone decides.
    for (const char *name : {"a.txt", "file10.R", "file2.R", ".hidden", "renv"})
        f.touch(QString::fromUtf8(name));
    // What LANG=C.UTF-8 gives Qt: its collator would put file10 first.
    const QLocale before;
    // The default locale belongs to the whole process, so it is put back below for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    // file2.R before file10.R needs digits compared as numbers; character by character, "1" would
    // come before "2".
    EXPECT_EQ(names(tree.rows(QString())), (QStringList{"A folder", "b", "a.txt", "file2.R", "file10.R"}));
    // The direct call and the background read must agree on both order and omissions.
    EXPECT_EQ(names(FileTreeModel::list(f.root)), names(tree.rows(QString())));
    QLocale::setDefault(before);
    EXPECT_TRUE(tree.listings().value(f.root).at(0).isDirectory);
    EXPECT_EQ(tree.listings().value(f.root).at(0).symbol(), QStringLiteral("folder"));
}

TEST(FileTreeModel, LinksToFoldersExpandAndBrokenLinksAreAbsent)
{
    Folder f;
    f.mkdir(QStringLiteral("target"));
    f.touch(QStringLiteral("target/inner.R"));
    // symlink takes the target first and the new link's name second.
    ASSERT_EQ(::symlink(qPrintable(f.path("target")), qPrintable(f.path("link"))), 0);
    // symlink does not check its target, so this call succeeds although "gone" was never made.
    ASSERT_EQ(::symlink(qPrintable(f.path("gone")), qPrintable(f.path("broken"))), 0);
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    EXPECT_EQ(names(tree.rows(QString())), (QStringList{"link", "target"}));
    tree.setExpanded(f.path("link"), true);
    ASSERT_TRUE(listed(tree, f.path("link")));
    // The link's own path is the key: links are not resolved.
    EXPECT_EQ(names(tree.rows(QString())), (QStringList{"v link", "  inner.R", "target"}));
    // Row 1 is inner.R below the open link. Its path runs through "link", though the file lies in
    // "target", so the same file can have two paths in the tree.
    EXPECT_EQ(tree.rows(QString()).at(1).item.path, f.path("link/inner.R"));
}

TEST(FileTreeModel, RootSpelledDifferentlyChangesNothingAndAnUnreadableRootIsEmpty)
{
    Folder f;
    f.mkdir(QStringLiteral("sub"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    tree.setExpanded(f.path("sub"), true);
    tree.setSelection(f.path("sub"));
    // Starting a read is counted, so an equal count after setRoot shows that the call was
    // recognised as the same folder and did nothing. Comparing rows could not tell that from a
    // quick second read.
    const qint64 reads = tree.readsStarted();
    // A trailing slash, a "." and a step down and up again all name the same folder once the path
    // is cleaned.
    for (const QString &spelling : {f.root + u'/', f.root + QStringLiteral("/."), f.root + QStringLiteral("/sub/..")}) {
        SCOPED_TRACE(spelling.toStdString());
        tree.setRoot(spelling);
        EXPECT_EQ(tree.readsStarted(), reads);
        EXPECT_EQ(tree.expanded(), QSet<QString>{f.path("sub")});
        EXPECT_EQ(tree.selection(), f.path("sub"));
    }

    FileTreeModel missing;
    // A model with no root yet counts as loading, which lets a caller tell "nothing known" from
    // "read and empty".
    EXPECT_TRUE(missing.isLoadingRoot());
    EXPECT_TRUE(missing.rows(QString()).isEmpty());
    ASSERT_TRUE(rooted(missing, f.path("not-there")));
    EXPECT_TRUE(missing.rows(QString()).isEmpty());
}

TEST(FileTreeModel, ANewerReloadSupersedesAndAnUnchangedOneSignalsNothing)
{
    Folder f;
    // A closed folder is not watched: only these reloads read it.
    const QString closed = f.mkdir(QStringLiteral("closed"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    // Connected after the root has loaded, so that first read is in neither count. readFinished
    // tells of a read that was applied, listingChanged of one that altered what was known.
    QSignalSpy changed(&tree, &FileTreeModel::listingChanged);
    QSignalSpy finished(&tree, &FileTreeModel::readFinished);

    // No event loop runs between the two reloads, so the second is asked for before the first can
    // be applied. The first may or may not have seen new.R; its result is dropped either way, and
    // readFinished comes once for the pair.
    tree.reload(closed);
    f.touch(QStringLiteral("closed/new.R"));
    tree.reload(closed);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(names(tree.listings().value(closed)), QStringList{"new.R"});
    EXPECT_FALSE(within([&] { return finished.size() > 1; }, 300)) << "the first read was applied";
    EXPECT_EQ(changed.size(), 1);

    // Nothing changed on disk, so this read finishes and brings that count to 2, while
    // listingChanged stays at 1.
    tree.reload(closed);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(changed.size(), 1);
}

TEST(FileTreeModel, PruningRemovesStaleOpenFoldersOneLevelAPass)
{
    Folder f;
    f.mkdir(QStringLiteral("a/b/c"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    // Opened from the top down, each listing awaited before the next folder is opened, so all
    // three are both open and listed when the deletion comes.
    for (const char *folder : {"a", "a/b", "a/b/c"}) {
        tree.setExpanded(f.path(QString::fromUtf8(folder)), true);
        ASSERT_TRUE(listed(tree, f.path(QString::fromUtf8(folder))));
    }
    ASSERT_TRUE(QDir(f.path("a/b")).removeRecursively());
    // The new listing of "a" no longer holds "b", which is what makes the open "a/b" stale.
    tree.reload(f.path("a"));
    ASSERT_TRUE(waitUntil([&] { return !tree.expanded().contains(f.path("a/b")); }));
    EXPECT_FALSE(tree.listings().contains(f.path("a/b")));
    // Its parent's listing went with it, so the folder below is not stale.
    EXPECT_TRUE(tree.expanded().contains(f.path("a/b/c")));
    // What is left for a/b/c is harmless to the view: rows are reached from the root through
    // listings, and "a" no longer leads there.
    EXPECT_TRUE(tree.listings().contains(f.path("a/b/c")));
    EXPECT_EQ(names(tree.rows(QString())), QStringList{"v a"});
}

TEST(FileTreeModel, AMovedOpenFolderKeepsItsOpenFoldersAndTheSelectionInside)
{
    Folder f;
    f.mkdir(QStringLiteral("a/c"));
    f.touch(QStringLiteral("a/c/f.R"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    tree.setExpanded(f.path("a"), true);
    ASSERT_TRUE(listed(tree, f.path("a")));
    tree.setExpanded(f.path("a/c"), true);
    ASSERT_TRUE(listed(tree, f.path("a/c")));
    tree.setSelection(f.path("a/c/f.R"));

    // The disk changes first and the model is told afterwards, so the reads it then starts find
    // the folder under its new name.
    ASSERT_TRUE(QDir().rename(f.path("a"), f.path("b")));
    tree.itemMoved(f.path("a"), f.path("b"));
    // Checked without waiting: itemMoved rewrites the open paths and the selection before it
    // returns. "a/c" becomes "b/c", and "a/c/f.R" becomes "b/c/f.R".
    EXPECT_EQ(tree.expanded(), (QSet<QString>{f.path("b"), f.path("b/c")}));
    EXPECT_EQ(tree.selection(), f.path("b/c/f.R"));
    // Listings are not carried over to the new paths; the old ones are dropped and the folders are
    // read again.
    EXPECT_FALSE(tree.listings().contains(f.path("a")));
    EXPECT_FALSE(tree.listings().contains(f.path("a/c")));
    // The rows come back with those reads: b, c and f.R.
    ASSERT_TRUE(waitUntil([&] { return tree.rows(QString()).size() == 3; }));
    EXPECT_EQ(names(tree.rows(QString())), (QStringList{"v b", "  v c", "    f.R"}));
}

TEST(FileTreeModel, AFolderOpenedBeforeItsParentIsReadAgainStaysOpen)
{
    // What a move does: the new folder is open before its parent's listing
    // shows it. Its own read landing first must not close it.
    Folder f;
    f.mkdir(QStringLiteral("a"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    // Made after the root was read, so the listing the model holds at this point shows "a" alone.
    f.mkdir(QStringLiteral("b/c"));
    QSignalSpy reads(&tree, &FileTreeModel::readFinished);
    tree.setExpanded(f.path("b"), true);
    ASSERT_TRUE(waitUntil([&] {
        // The signal's first argument is the folder that was read. The root's watch may bring its
        // own read in between, so the test looks for the one of "b" instead of counting signals.
        return std::any_of(reads.cbegin(), reads.cend(), [&](const QList<QVariant> &read) {
            return read.at(0).toString() == f.path("b");
        });
    }));
    EXPECT_TRUE(tree.isExpanded(f.path("b")));
    // The root's own read, from its watch, shows the folder open.
    ASSERT_TRUE(waitUntil([&] { return tree.rows(QString()).size() == 3; }));
    EXPECT_EQ(names(tree.rows(QString())), (QStringList{"a", "v b", "  c"}));
}

TEST(FileTreeModel, AFilterShowsThePathToEachMatchOpenAndSearchesOnlyListedFolders)
{
    Folder f;
    f.mkdir(QStringLiteral("d/e"));
    f.touch(QStringLiteral("d/e/match.R"));
    f.mkdir(QStringLiteral("never"));
    f.touch(QStringLiteral("never/match2.R"));
    f.mkdir(QStringLiteral("notes"));
    f.touch(QStringLiteral("notes/y.txt"));
    f.touch(QStringLiteral("other.txt"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    for (const char *folder : {"d", "d/e", "notes"}) {
        tree.setExpanded(f.path(QString::fromUtf8(folder)), true);
        ASSERT_TRUE(listed(tree, f.path(QString::fromUtf8(folder))));
    }
    // Closing the folders keeps their listings, and the filter searches those. "never" was not
    // opened, so match2.R stays unfound in all the cases below.
    tree.collapseAll();

    struct Case {
        const char *filter;
        QStringList rows;
    };
    // The filter ignores case and surrounding white space, and one of white space alone shows the
    // plain tree. Folders drawn open here are open for the filter's sake.
    const Case cases[] = {
        {"MATCH", {"v d", "  v e", "    match.R"}},
        {"  match\t", {"v d", "  v e", "    match.R"}},
        // A folder that matches but holds no match shows closed.
        {"notes", {"notes"}},
        {"y", {"v notes", "  y.txt"}},
        {" \t ", {"d", "never", "notes", "other.txt"}},
        {"zzz", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(names(tree.rows(QString::fromUtf8(c.filter))), c.rows);
    }
    // The tree's own open folders are untouched, so clearing the filter brings back the closed
    // tree.
    EXPECT_TRUE(tree.expanded().isEmpty());
}

// The filter's list reads the folders never opened in the background, and
// their matches come in as they are read, without opening or watching them.
TEST(FileTreeFilter, FindsWhatFoldersNeverOpenedHold)
{
    Folder f;
    f.touch(QStringLiteral("analysis.R"));
    f.mkdir(QStringLiteral("data"));
    f.touch(QStringLiteral("data/sales_export.csv"));
    f.mkdir(QStringLiteral("data/raw/2023"));
    f.touch(QStringLiteral("data/raw/2023/sales_jan.csv"));
    f.mkdir(QStringLiteral("reports/sales"));
    f.touch(QStringLiteral("reports/sales/q1.Rmd"));
    // This folder's name matches, but its parent is one of the skipped names, so the search must
    // not reach it.
    f.mkdir(QStringLiteral("node_modules/sales"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    FileListModel list(tree);
    list.setFilter(QStringLiteral("sales"));
    // True as soon as setFilter returns, before any event has run, so the wait below cannot pass
    // ahead of the search.
    EXPECT_TRUE(list.isSearching());
    EXPECT_EQ(list.searchNote(), QStringLiteral("Searching the folders not opened yet\u2026"));
    ASSERT_TRUE(waitUntil([&] { return !list.isSearching(); }));
    // "raw" and "2023" do not match but are shown, being on the way to sales_jan.csv.
    // "reports/sales" matches by its own name and holds no match, so it is closed.
    EXPECT_EQ(names(list.rows()), (QStringList{"v data", "  v raw", "    v 2023", "      sales_jan.csv",
                                             "  sales_export.csv", "v reports", "  sales"}));
    EXPECT_EQ(list.searchNote(), std::nullopt);
    EXPECT_TRUE(tree.expanded().isEmpty());
    EXPECT_EQ(tree.watchedFolders(), QStringList{f.root});

    // Now the match lies inside "sales", so the same folder is drawn open.
    list.setFilter(QStringLiteral("q1"));
    ASSERT_TRUE(waitUntil([&] { return !list.isSearching(); }));
    EXPECT_EQ(names(list.rows()), (QStringList{"v reports", "  v sales", "    q1.Rmd"}));
}

// Listings no watch keeps current are read again by the next filter: a
// folder opened and closed, an open one below a closed one, and one an
// earlier filter read; an open folder's listing is taken as it is.
TEST(FileTreeFilter, SearchesClosedFoldersAsTheyAreOnDiskNow)
{
    Folder f;
    f.mkdir(QStringLiteral("data/raw"));
    f.touch(QStringLiteral("data/old_sales.csv"));
    f.mkdir(QStringLiteral("open"));
    f.touch(QStringLiteral("open/a.R"));
    f.mkdir(QStringLiteral("reports"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    for (const char *folder : {"data", "data/raw", "open"}) {
        tree.setExpanded(f.path(QString::fromUtf8(folder)), true);
        ASSERT_TRUE(listed(tree, f.path(QString::fromUtf8(folder))));
    }
    // Closing "data" leaves data/raw in the set of open folders, but no longer watched, because
    // its parent is closed.
    tree.setExpanded(f.path(QStringLiteral("data")), false);
    FileListModel list(tree);
    list.setFilter(QStringLiteral("sales"));
    ASSERT_TRUE(waitUntil([&] { return !list.isSearching(); }));
    EXPECT_EQ(names(list.rows()), (QStringList{"v data", "  old_sales.csv"}));
    // Cleared before the disk changes, so that setting it again starts a new search.
    list.setFilter(QString());
    EXPECT_EQ(tree.watchedFolders(), (QStringList{f.root, f.path(QStringLiteral("open"))}));

    // One change for each kind of unwatched listing: "data" loses a file and gains another, and
    // data/raw and reports each gain one.
    shell(QStringLiteral("rm data/old_sales.csv && touch data/new_sales.csv data/raw/raw_sales.csv "
                         "reports/sales.Rmd"),
          f.root);
    const qint64 reads = tree.readsStarted();
    list.setFilter(QStringLiteral("sales"));
    ASSERT_TRUE(waitUntil([&] { return !list.isSearching(); }));
    EXPECT_EQ(names(list.rows()), (QStringList{"v data", "  v raw", "    raw_sales.csv", "  new_sales.csv",
                                             "v reports", "  sales.Rmd"}));
    // data, data/raw and reports; not the root nor the open folder.
    EXPECT_EQ(tree.readsStarted() - reads, 3);
    // data/raw is still marked open although "data" is closed: neither the search nor the
    // rereading touches that set.
    EXPECT_EQ(tree.expanded(), (QSet<QString>{f.path(QStringLiteral("data/raw")), f.path(QStringLiteral("open"))}));
}

// Listings that change under a filter change only the rows that differ:
// what stays keeps its place, what came and went is inserted and removed.
TEST(FileTreeFilter, ChangedListingsMoveOnlyTheRowsThatDiffer)
{
    Folder f;
    for (const char *name : {"a/a1.R", "a/a2.R", "b/b1.R", "c/c1.R", "c/c2.R"}) {
        // Takes the part before the slash, "a" of "a/a1.R". A folder that comes up twice is simply
        // found there the second time.
        f.mkdir(QString::fromUtf8(name).section(u'/', 0, 0));
        f.touch(QString::fromUtf8(name));
    }
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    FileListModel list(tree);
    list.setFilter(QStringLiteral(".R"));
    ASSERT_TRUE(waitUntil([&] { return !list.isSearching(); }));
    // Three folders and five files.
    ASSERT_EQ(list.rowCount(), 8);

    // Connected after the first fill, so the counts cover the coming changes alone.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    f.touch(QStringLiteral("a/a3.R"));
    QFile::remove(f.path(QStringLiteral("b/b1.R")));
    f.touch(QStringLiteral("c/c0.R"));
    // The three folders were read by the filter and never opened, so no watch would report these
    // changes.
    for (const char *folder : {"a", "b", "c"})
        tree.reload(f.path(QString::fromUtf8(folder)));
    const QStringList expected{"v a", "  a1.R", "  a2.R", "  a3.R", "v c", "  c0.R", "  c1.R", "  c2.R"};
    // The reloads land one by one, so the rows pass through states in between; this waits for the
    // last.
    ASSERT_TRUE(waitUntil([&] { return names(list.rows()) == expected; }));
    EXPECT_EQ(resets.count(), 0);
    // One insertion for a3.R and one for c0.R. Without b1.R the folder "b" has no match left, so
    // both rows go, and being neighbours they go in one removal.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
}

TEST(FileTreeFilter, TheWalkStopsAtItsBoundsAndSaysSo)
{
    Folder deep;
    // The root's entries are at level 1; a folder at level 5 is not entered.
    deep.mkdir(QStringLiteral("a/b/c/d/e"));
    deep.touch(QStringLiteral("a/b/c/d/found.R"));
    deep.touch(QStringLiteral("a/b/c/d/e/hidden.R"));
    FileTreeModel deepTree;
    ASSERT_TRUE(rooted(deepTree, deep.root));
    FileListModel deepList(deepTree);
    deepList.setFilter(QStringLiteral(".R"));
    ASSERT_TRUE(waitUntil([&] { return !deepList.isSearching(); }));
    EXPECT_EQ(names(deepList.rows()).last(), QStringLiteral("        found.R"));
    // The folders a, b, c and d, and found.R.
    EXPECT_EQ(deepList.rowCount(), 5);
    EXPECT_EQ(deepList.searchNote(),
              QStringLiteral("Folders more than 4 levels down were not searched: open one to search inside it"));
    // Opened, the deep folder is searched like any listed one, and closed
    // again it is still read as it is now.
    deepTree.expandPath(deep.path(QStringLiteral("a/b/c/d/e")));
    // "e" and hidden.R join the five rows, with the filter still set.
    ASSERT_TRUE(waitUntil([&] { return deepList.rowCount() == 7; }));
    deepTree.collapseAll();
    EXPECT_EQ(deepTree.watchedFolders(), QStringList{deep.root});
    deepList.setFilter(QString());
    deep.touch(QStringLiteral("a/b/c/d/e/later.R"));
    deepList.setFilter(QStringLiteral(".R"));
    ASSERT_TRUE(waitUntil([&] { return !deepList.isSearching(); }));
    // Skips the rows of a, b, c and d. later.R was made while "e" was closed and unwatched, so
    // seeing it shows that the folder was read again, below the usual depth.
    EXPECT_EQ(names(deepList.rows()).mid(4),
              (QStringList{"        v e", "          hidden.R", "          later.R", "        found.R"}));

    Folder wide;
    wide.touch(QStringLiteral("match_top.R"));
    wide.mkdir(QStringLiteral("a"));
    wide.touch(QStringLiteral("a/match_a.R"));
    wide.mkdir(QStringLiteral("b"));
    FileTreeModel wideTree;
    // The root's own three entries are past it: nothing more is read.
    wideTree.setWholeTreeLimit(2);
    ASSERT_TRUE(rooted(wideTree, wide.root));
    FileListModel wideList(wideTree);
    wideList.setFilter(QStringLiteral("match"));
    ASSERT_TRUE(waitUntil([&] { return !wideList.isSearching(); }));
    EXPECT_TRUE(wideTree.wholeTreeListing().capped);
    // The root's own listing is still searched in full; match_a.R is missing because "a" was not
    // read.
    EXPECT_EQ(names(wideList.rows()), QStringList{"match_top.R"});
    EXPECT_EQ(wideList.searchNote(),
              QStringLiteral("Searched the first 2 files and folders: open a folder to search inside it"));
    wideList.setFilter(QString());
    EXPECT_EQ(wideList.searchNote(), std::nullopt);
}

TEST(FileTreeModel, ItemsAndTheTargetFolder)
{
    Folder f;
    f.mkdir(QStringLiteral("sub"));
    f.touch(QStringLiteral("sub/in.R"));
    f.mkdir(QStringLiteral("unlisted"));
    f.touch(QStringLiteral("unlisted/u.R"));
    f.touch(QStringLiteral("top.R"));
    FileTreeModel tree;
    EXPECT_EQ(tree.targetFolder(), std::nullopt);
    ASSERT_TRUE(rooted(tree, f.root));
    tree.setExpanded(f.path("sub"), true);
    ASSERT_TRUE(listed(tree, f.path("sub")));

    // The root is not an entry of any listing, so it has no item.
    EXPECT_EQ(tree.item(f.root), std::nullopt);
    // The file is on disk, but an item is found through the listings, and its folder was not
    // opened.
    EXPECT_EQ(tree.item(f.path("unlisted/u.R")), std::nullopt);
    EXPECT_EQ(tree.item(f.path("sub/in.R")), (FileItem{f.path("sub/in.R"), false}));
    EXPECT_TRUE(tree.isRoot(f.root + u'/'));

    struct Case {
        std::optional<QString> selection;
        QString target;
    };
    // A folder is its own target and a file gives the folder it is in. A selection the listings do
    // not hold falls back to the root, even when its parent exists on disk.
    const Case cases[] = {
        {std::nullopt, f.root},
        {f.path("sub/in.R"), f.path("sub")},
        {f.path("sub"), f.path("sub")},
        {f.path("top.R"), f.root},
        {f.path("unlisted/u.R"), f.root},
        {f.root, f.root},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection.value_or(QStringLiteral("none")).toStdString());
        tree.setSelection(c.selection);
        EXPECT_EQ(tree.targetFolder(), c.target);
    }
}

TEST(FileTreeModelWatching, FilesMadeRemovedAndRenamedByAnotherProcessShowUp)
{
    Folder f;
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    const auto rows = [&] { return names(tree.rows(QString())); };

    shell(QStringLiteral("touch new.R"), f.root);
    // Each change is awaited before the next is made, so the three cannot be merged into a single
    // reload.
    EXPECT_TRUE(waitUntil([&] { return rows() == QStringList{"new.R"}; }));
    shell(QStringLiteral("mv new.R old.R"), f.root);
    EXPECT_TRUE(waitUntil([&] { return rows() == QStringList{"old.R"}; }));
    shell(QStringLiteral("rm old.R"), f.root);
    EXPECT_TRUE(waitUntil([&] { return rows().isEmpty(); }));
}

TEST(FileTreeModelWatching, ABurstGivesOneReloadAndWritingIntoAFileNone)
{
    Folder f;
    f.touch(QStringLiteral("data.csv"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    qint64 reads = tree.readsStarted();

    shell(QStringLiteral("touch f0 f1 f2 f3 f4 f5 f6 f7 f8 f9"), f.root);
    // data.csv and the ten new files.
    ASSERT_TRUE(waitUntil([&] { return tree.rows(QString()).size() == 11; }));
    // Ten creations in one script must share one read. The check after it waits on, in case a
    // second reload was merely late.
    EXPECT_EQ(tree.readsStarted(), reads + 1);
    EXPECT_FALSE(within([&] { return tree.readsStarted() > reads + 1; }));

    reads = tree.readsStarted();
    // Appending changes the file's contents but no entry of the folder, and the listing shows
    // entries.
    shell(QStringLiteral("echo 1,2 >> data.csv"), f.root);
    EXPECT_FALSE(within([&] { return tree.readsStarted() > reads; }));
}

TEST(FileTreeModelWatching, OnlyTheRootAndOpenFoldersBelowOpenFoldersAreWatched)
{
    Folder f;
    f.mkdir(QStringLiteral("a/b"));
    f.mkdir(QStringLiteral("z"));
    FileTreeModel tree;
    EXPECT_TRUE(tree.watchedFolders().isEmpty());
    ASSERT_TRUE(rooted(tree, f.root));
    EXPECT_EQ(tree.watchedFolders(), QStringList{f.root});
    tree.setExpanded(f.path("a"), true);
    ASSERT_TRUE(listed(tree, f.path("a")));
    tree.setExpanded(f.path("a/b"), true);
    ASSERT_TRUE(listed(tree, f.path("a/b")));
    EXPECT_EQ(tree.watchedFolders(), (QStringList{f.root, f.path("a"), f.path("a/b")}));

    // Closing "a" ends the watch on a/b as well, but a/b stays marked open, so opening "a" again
    // brings both back without another call for a/b.
    tree.setExpanded(f.path("a"), false);
    EXPECT_EQ(tree.watchedFolders(), QStringList{f.root});
    tree.setExpanded(f.path("a"), true);
    EXPECT_EQ(tree.watchedFolders(), (QStringList{f.root, f.path("a"), f.path("a/b")}));
    tree.collapseAll();
    EXPECT_EQ(tree.watchedFolders(), QStringList{f.root});
}

// unlink("out", recursive = TRUE); dir.create("out") in R: the open folder's
// watch ends with the old folder, and the new one is watched in its place.
TEST(FileTreeModelWatching, AnOpenFolderRemovedAndMadeAgainIsWatchedAgain)
{
    Folder f;
    f.mkdir(QStringLiteral("out"));
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, f.root));
    tree.setExpanded(f.path("out"), true);
    ASSERT_TRUE(listed(tree, f.path("out")));
    ASSERT_EQ(tree.watchedFolders(), (QStringList{f.root, f.path("out")}));
    const auto rows = [&] { return names(tree.rows(QString())); };

    // Removed and remade in one script, so the path exists both before and after, and only the
    // folder behind it is a different one.
    shell(QStringLiteral("rm -rf out && mkdir out"), f.root);
    // Long enough for every read the removal set off to be done.
    test::pumpEvents(4 * FileTreeModel::reloadDelayMs + 300);
    // A file made inside "out" changes none of the root's own entries, so the root's watch cannot
    // report it; the row appears only if the new "out" is watched.
    shell(QStringLiteral("touch out/made.csv"), f.root);
    EXPECT_TRUE(waitUntil([&] { return rows() == QStringList{"v out", "  made.csv"}; }))
        << rows().join(u'|').toStdString();

    // And again, now that the watch is the new folder's.
    shell(QStringLiteral("rm -rf out && mkdir out"), f.root);
    test::pumpEvents(4 * FileTreeModel::reloadDelayMs + 300);
    shell(QStringLiteral("touch out/second.csv"), f.root);
    EXPECT_TRUE(waitUntil([&] { return rows().contains(QStringLiteral("  second.csv")); }))
        << rows().join(u'|').toStdString();
}

TEST(FileTreeModelWatching, NoReloadOfTheOldTreeRunsAfterANewRoot)
{
    Folder old;
    Folder fresh;
    FileTreeModel tree;
    ASSERT_TRUE(rooted(tree, old.root));
    // A second watcher on the same folder serves as a clock: without it the test could not tell
    // when the change had been noticed, and might switch roots too early to prove anything.
    FolderWatcher seen;
    ASSERT_TRUE(seen.addPath(old.root));
    QSignalSpy events(&seen, &FolderWatcher::directoryChanged);
    shell(QStringLiteral("touch late.R"), old.root);
    // The tree has had the same event once this watcher has.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // Delivers what is still queued, so the tree has its event too and a delayed reload may be
    // pending when the root changes.
    QCoreApplication::processEvents();
    ASSERT_TRUE(rooted(tree, fresh.root));
    // Connected once the new root has loaded, so its read is not counted; with the new folder left
    // alone, a signal now could only come from the old tree.
    QSignalSpy finished(&tree, &FileTreeModel::readFinished);
    EXPECT_FALSE(within([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(tree.watchedFolders(), QStringList{fresh.root});
}
