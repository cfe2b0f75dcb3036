/*
 * Keeps a list of recently used files in the preferences and checks what is stored against what is
 * shown. Adding puts a path at the front, drops its older entry and cuts the list at twelve;
 * reading leaves out files that are not on disk without changing the stored list. The platform is
 * told of additions and clearing, and an optional counter goes up with them.
 */
#include "DocumentFixture.h"

#include "Panes/RecentFiles.h"
#include "Preferences/RecentItems.h"

using namespace vesk;
using test::DocumentFixture;

namespace {

QStringList paths(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &url : urls)
        out.append(url.toLocalFile());
    return out;
}

} // namespace

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTwelve)
{
    DocumentFixture f;
    DocumentPlatform platform = f.store().platform();
    QStringList files;
    for (int i = 0; i < 13; ++i)
        files.append(f.write(QStringLiteral("f%1.R").arg(i), "x"));
    RecentItems counter;
    for (const QString &file : files)
        RecentFiles::add(f.preferences, platform, QUrl::fromLocalFile(file), &counter);
    EXPECT_EQ(counter.revision(), 13);
    EXPECT_EQ(f.notedRecent, files);
    // f0 is the one too many; the other twelve are expected from f12 down to f1.
    QStringList expected = files.mid(1);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(f.preferences.recentFiles(), expected) << "the oldest fell out";

    // Already in the list, so it moves to the front and the size stays twelve. The counter may be
    // left out.
    RecentFiles::add(f.preferences, platform, QUrl::fromLocalFile(files[5]));
    EXPECT_EQ(f.preferences.recentFiles().first(), files[5]);
    EXPECT_EQ(f.preferences.recentFiles().count(files[5]), 1);
    EXPECT_EQ(f.preferences.recentFiles().size(), 12);
}

TEST(RecentFiles, AMissingFileIsHiddenButKeepsItsPlace)
{
    DocumentFixture f;
    const DocumentPlatform &platform = f.store().platform();
    const QString gone = f.write(QStringLiteral("gone.R"), "x");
    const QString kept = f.write(QStringLiteral("kept.R"), "x");
    const QString folder = f.path(QStringLiteral("folder"));
    QDir().mkpath(folder);
    for (const QString &path : {gone, kept, folder})
        RecentFiles::add(f.preferences, platform, QUrl::fromLocalFile(path));
    QFile::remove(gone);
    EXPECT_EQ(paths(RecentFiles::all(f.preferences)), (QStringList{folder, kept}));
    EXPECT_EQ(f.preferences.recentFiles(), (QStringList{folder, kept, gone}));
    // Three entries and nine more make exactly twelve, so "gone" is last but still in. These nine
    // files do not exist, and adding them works all the same.
    for (int i = 0; i < 9; ++i)
        RecentFiles::add(f.preferences, platform, QUrl::fromLocalFile(f.path(QStringLiteral("n%1.R").arg(i))));
    EXPECT_EQ(f.preferences.recentFiles().last(), gone) << "it still counts towards the twelve";
    // Once the file is back it shows again in its old place, without being added anew.
    f.write(QStringLiteral("gone.R"), "back");
    EXPECT_EQ(paths(RecentFiles::all(f.preferences)), (QStringList{folder, kept, gone}));
}

TEST(RecentFiles, ClearingAndAValueOfTheWrongKind)
{
    DocumentFixture f;
    const DocumentPlatform &platform = f.store().platform();
    f.preferences.set(QStringLiteral("recentFiles"), QStringLiteral("not a list"));
    EXPECT_TRUE(RecentFiles::all(f.preferences).isEmpty());
    const QString file = f.write(QStringLiteral("a.R"), "x");
    // The unreadable value counts as an empty list and is replaced by a proper one.
    RecentFiles::add(f.preferences, platform, QUrl::fromLocalFile(file));
    EXPECT_EQ(f.preferences.recentFiles(), QStringList{file});

    RecentItems counter;
    RecentFiles::clear(f.preferences, platform, &counter);
    // Clearing removes the key itself and does not store an empty list.
    EXPECT_FALSE(f.preferences.contains(QStringLiteral("recentFiles")));
    EXPECT_EQ(f.recentCleared, 1);
    EXPECT_EQ(counter.revision(), 1);
}
