/*
 * Follows one list of recent projects through adding, re-adding, vanishing folders, a symbolic
 * link and clearing. The list lives in the preferences as paths; reading it filters out folders
 * that do not exist, while the stored list keeps them. Each change also raises a shared counter.
 * The steps build on each other, so the expected list is carried along and their order matters.
 */
#include "Preferences/Preferences.h"
#include "Preferences/RecentItems.h"
#include "App/RecentProjects.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Turns URLs into plain paths, the form in which the preferences store them.
QStringList paths(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toLocalFile());
    return result;
}

} // namespace

TEST(RecentProjects, NewestFirstTenStoredVanishedHiddenButKept)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("preferences.json"));
    preferences.registerDefaults();
    RecentItems counter;
    QSignalSpy raised(&counter, &RecentItems::revisionChanged);
    const auto folder = [&](int i) { return dir.filePath(QStringLiteral("p%1").arg(i)); };

    EXPECT_TRUE(RecentProjects::all(preferences).isEmpty());
    // One more than the list holds: p0 falls out, leaving p10 down to p1.
    for (int i = 0; i < 11; ++i) {
        QDir().mkpath(folder(i));
        RecentProjects::add(preferences, QUrl::fromLocalFile(folder(i)), &counter);
    }
    EXPECT_EQ(counter.revision(), 11);
    EXPECT_EQ(raised.count(), 11);
    // The eleventh pushed out the oldest.
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << folder(i);
    EXPECT_EQ(paths(RecentProjects::all(preferences)), expected);

    // Adding again moves to the front without a copy; a trailing slash is
    // the same path.
    RecentProjects::add(preferences, QUrl::fromLocalFile(folder(3) + "/"), &counter);
    // The path without its slash is what gets stored, so p3 moves to the front and the count stays
    // at ten.
    expected.removeAll(folder(3));
    expected.prepend(folder(3));
    EXPECT_EQ(paths(RecentProjects::all(preferences)), expected);

    // A vanished folder is hidden, still stored, and back when it is.
    QDir(folder(5)).removeRecursively();
    QStringList shown = expected;
    shown.removeAll(folder(5));
    EXPECT_EQ(paths(RecentProjects::all(preferences)), shown);
    // The stored list still has p5; only reading through all() leaves it out.
    EXPECT_EQ(preferences.recentProjects(), expected);
    QDir().mkpath(folder(5));
    EXPECT_EQ(paths(RecentProjects::all(preferences)), expected);

    // Another spelling of the same folder is another entry.
    QFile::link(folder(3), dir.filePath("link"));
    // Entries are compared by path and links are not resolved. The list was full, so the link
    // pushes out the oldest entry and the size stays at ten.
    RecentProjects::add(preferences, QUrl::fromLocalFile(dir.filePath("link")), &counter);
    EXPECT_EQ(RecentProjects::all(preferences).size(), 10);
    EXPECT_EQ(RecentProjects::all(preferences).first().toLocalFile(), dir.filePath("link"));

    const qint64 before = counter.revision();
    RecentProjects::clear(preferences, &counter);
    EXPECT_TRUE(RecentProjects::all(preferences).isEmpty());
    // Clearing removes the key itself instead of storing an empty list.
    EXPECT_FALSE(preferences.contains("recentProjects"));
    RecentProjects::clear(preferences, &counter);
    // Clearing an already empty list raises the counter too, hence two more.
    EXPECT_EQ(counter.revision(), before + 2);
}
