/*
 * Checks command history as it goes from memory to disk and back: entries are encoded to a JSON
 * array, written to a file chosen by project path and folder, and decoded again. Dates come from a
 * fixed base, so expected values are exact. The tests cover what the round trip keeps, how the
 * stored list is capped, and how unreadable data loads. The last test also swaps in a process-wide
 * umask and write hook, each of which must be put back before an assertion can leave the test.
 */
#include "App/HistoryStore.h"
#include "AtomicFile.h"
#include "Keys/InspectorTab.h"
#include "App/ViewerProblem.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vesk;

namespace {

// The base is the zero point of stored dates: at(1) plus 500 ms is encoded as 1.5.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(978307200000 + seconds * 1000, Qt::UTC);
}

} // namespace

TEST(HistoryStore, RoundTripKeepsCodeDateOriginAndTitleWithFreshIdentities)
{
    QTemporaryDir folder;
    // Between them the entries cover an absent origin and title, quotes and slashes that JSON must
    // escape or keep, and a date with a fraction of a second.
    const QList<HistoryEntry> entries = {
        HistoryEntry::make(QStringLiteral("x <- 1"), at(10).addMSecs(250), std::nullopt),
        HistoryEntry::make(QStringLiteral("plot(\"a/b\")"), at(20), QStringLiteral("analysis.R")),
        HistoryEntry::make(QStringLiteral(".vesk$knit(\"/p/a.Rmd\")"), at(30), QStringLiteral("a.Rmd"),
                           QStringLiteral("Knit a.Rmd")),
    };
    ASSERT_HAS_VALUE(HistoryStore::save(entries, QStringLiteral("/tmp/My Project"), folder.path()));
    const QList<HistoryEntry> loaded = HistoryStore::load(QStringLiteral("/tmp/My Project"), folder.path());
    ASSERT_EQ(loaded.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded[i].code, entries[i].code);
        EXPECT_EQ(loaded[i].date, entries[i].date);
        EXPECT_EQ(loaded[i].origin, entries[i].origin);
        EXPECT_EQ(loaded[i].title, entries[i].title);
        // The id is not part of the stored record, so loading makes a new one; comparing whole
        // entries would therefore fail.
        EXPECT_NE(loaded[i].id, entries[i].id);
    }
    // Without a project the result is empty, even though the folder now holds a saved file.
    EXPECT_TRUE(HistoryStore::load(std::nullopt, folder.path()).isEmpty());
}

TEST(HistoryStore, WritesTheDocumentedRecordShape)
{
    // An absent origin or title leaves its key out instead of writing null.
    const QByteArray data =
        HistoryStore::encode({HistoryEntry::make(QStringLiteral("1"), at(1).addMSecs(500), std::nullopt)});
    EXPECT_EQ(data, QByteArray(R"([{"code":"1","date":1.5}])"));
}

TEST(HistoryStore, FileKeepsTheNewestThousand)
{
    QList<HistoryEntry> entries;
    for (int i = 0; i < 1500; ++i)
        entries.append(HistoryEntry::make(QString::number(i), at(i), std::nullopt));
    // 1500 entries lose the first 500, so the list starts at "500" and stays oldest first.
    const QList<HistoryEntry> loaded = HistoryStore::decode(HistoryStore::encode(entries));
    ASSERT_EQ(loaded.size(), 1000);
    EXPECT_EQ(loaded.first().code, QStringLiteral("500"));
    EXPECT_EQ(loaded.last().code, QStringLiteral("1499"));
}

TEST(HistoryStore, MalformedFilesLoadAsEmpty)
{
    // Each input has a single defect. The last one is valid JSON, but 1e300 seconds cannot be
    // expressed as a date.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"no date", R"([{"code":"x"}])"},
        {"no code", R"([{"date":1}])"},
        {"not an array", R"({"code":"x","date":1})"},
        {"not JSON", "[{"},
        {"origin of the wrong kind", R"([{"code":"x","date":1,"origin":3}])"},
        {"title of the wrong kind", R"([{"code":"x","date":1,"title":true}])"},
        {"date beyond any calendar", R"([{"code":"x","date":1e300}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(HistoryStore::decode(c.data).isEmpty());
    }
    // The counterpart with nothing wrong: key order does not matter, so the empty results above
    // come from the defects.
    EXPECT_EQ(HistoryStore::decode(R"([{"origin":"a","date":2,"code":"x"}])").size(), 1);
}

TEST(WorkspaceValues, EntriesOfTheSameCodeDifferAndRawValuesAreExact)
{
    const QDateTime now = at(0);
    // Code, date and origin are equal here, so only the id can make the two entries differ.
    EXPECT_NE(HistoryEntry::make("x", now, std::nullopt), HistoryEntry::make("x", now, std::nullopt));
    EXPECT_EQ(InspectorTabs::fromRawValue(QStringLiteral("plots")), InspectorTab::Plots);
    // Raw values are case-sensitive, and an unknown one gives nullopt, not a default tab.
    EXPECT_EQ(InspectorTabs::fromRawValue(QStringLiteral("Plots")), std::nullopt);
    EXPECT_EQ(InspectorTabs::all(), (QList<InspectorTab>{InspectorTab::Plots, InspectorTab::Help, InspectorTab::Viewer}));
    EXPECT_EQ(ViewerProblem{ViewerProblem::InstallFailed{}}.text(), QStringLiteral("Homebrew reported an error."));
    EXPECT_EQ((ViewerProblem{ViewerProblem::KnitFailed{"r.Rmd", "boom"}}.title()),
              QStringLiteral("\u201Cr.Rmd\u201D did not knit"));
    EXPECT_NE(ViewerProblem{ViewerProblem::PandocMissing{}}, ViewerProblem{ViewerProblem::InstallFailed{}});
}

// The user's code: 0600 in a folder 0700 whatever the umask; a failed write
// keeps the file as it was and says why.
TEST(HistoryStore, TheFileIsPrivateAndAFailedWriteKeepsIt)
{
    QTemporaryDir root;
    // Only the path is made here; save has to create the folder, which is why its mode can be
    // checked.
    const QString folder = root.filePath(QStringLiteral("History"));
    const QString project = QStringLiteral("/tmp/My Project");
    const QList<HistoryEntry> first{HistoryEntry::make(QStringLiteral("x <- 1"), at(10), std::nullopt)};
    // With a umask of 0 nothing is masked off, so the modes seen below are the ones the store
    // asked for. It is restored before the first assertion, since a failing ASSERT returns at once
    // and would leave the whole process with it.
    const mode_t old = ::umask(0);
    const Result<void> saved = HistoryStore::save(first, project, folder);
    ::umask(old);
    ASSERT_HAS_VALUE(saved);
    const QString file = HistoryStore::filePath(project, folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those must be
    // clear too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // The hook's result is the error a step should fail with, and 0 lets it go ahead. Failing at
    // the rename means the new content was prepared but never took the old file's place.
    AtomicFile::setSeam([](AtomicFile::Step at, const QString &) { return at == AtomicFile::Step::rename ? EFBIG : 0; });
    const Result<void> failed =
        HistoryStore::save(first + QList{HistoryEntry::make(QStringLiteral("y"), at(20), std::nullopt)}, project, folder);
    // The hook is static state, so it is cleared before the assertions that may leave the test.
    AtomicFile::setSeam({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("the file would be larger than the system allows"));
    EXPECT_EQ(HistoryStore::load(project, folder).size(), 1);
    // One file means no temporary one was left behind; Hidden is included so that a dot file would
    // count too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
