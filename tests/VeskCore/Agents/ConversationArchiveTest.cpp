/*
 * Exercises an archive that keeps conversations as JSON files in one folder, named after their
 * ids. Each fixture test starts from an empty temporary root in which that folder does not exist
 * yet. Files get in through write() or, to imitate foreign, damaged and copied ones, as raw bytes
 * through put(); names() then shows what is left on disk. load() also deletes the conversations
 * beyond its limit, so the tests look at the folder after a load as well as at the returned list.
 */
#include "Agents/ConversationArchive.h"
#include "AtomicFile.h"

#include "QtPrinters.h"
#include "StoredConversationFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using namespace vesk;
using C = StoredConversation;

namespace {

class ConversationArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // Two levels below the root and not created here, so write() has to make both folders itself.
    QString folder() const { return m_root.filePath("Conversations/project-1"); }

    // Conversation `n`, updated n seconds after a fixed time.
    static C conversation(int n)
    {
        // The new id gives every copy its own file, and a larger n makes it newer:
        // conversation(52) was updated 51 seconds after conversation(1).
        C c = richConversation();
        c.id = QUuid::createUuid();
        c.title = QStringLiteral("Conversation %1").arg(n);
        c.updated = c.created.addSecs(n);
        return c;
    }

    void put(const QString &name, const QByteArray &bytes) const
    {
        // Bypasses the archive, so that name and content can be ones write() would not produce.
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Hidden files are not listed here; a test that looks for leftovers has to ask for them
    // itself.
    QStringList names() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_root;
};

QByteArray golden()
{
    QFile file(test::dataPath("conversation.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList titles(const QList<C> &conversations)
{
    QStringList result;
    for (const C &c : conversations)
        result << c.title;
    return result;
}

} // namespace

TEST(ConversationArchiveNames, ConversationFileTable)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(ConversationArchive::fileName(id), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.json"));
    struct Case {
        const char *name;
        bool accepted;
    };
    // Recognition is looser than naming: the id may be in either case, but ".json" must be lower
    // case and end the name. Hyphens are required, braces are refused, and the G in the sixth name
    // is no hexadecimal digit.
    const Case cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF.json", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff.json", true},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF.JSON", false},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}.json", false},
        {"6F9619FF8B86D011B42D00C04FC964FF.json", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FG.json", false},
        {"notes.json", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF.json.tmp", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConversationArchive::isConversationFile(QString::fromLatin1(c.name)), c.accepted);
    }
}

TEST_F(ConversationArchiveTest, MissingFolder)
{
    const ConversationArchive archive(folder());
    // None of these calls may create the folder; the write further down is what brings it into
    // being.
    EXPECT_TRUE(archive.load(50).isEmpty());
    archive.prune(50);
    archive.removeAll();
    archive.remove(QUuid::createUuid());
    EXPECT_FALSE(QFileInfo::exists(folder()));

    const C c = conversation(1);
    ASSERT_HAS_VALUE(archive.write(c));
    EXPECT_EQ(names(), QStringList{ConversationArchive::fileName(c.id)});
    EXPECT_EQ(archive.load(50), QList<C>{c});
}

TEST_F(ConversationArchiveTest, WriteTrimsTheFileNotTheRecord)
{
    const ConversationArchive archive(folder());
    C c = conversation(1);
    c.entries.clear();
    // The file keeps the newest 500 of these 600 entries. Entries 0 to 99 give way to one notice,
    // so 501 are loaded and index 1 holds "100".
    for (int i = 0; i < 600; ++i)
        c.entries << C::Entry{C::Entry::Assistant{QString::number(i)}};
    const C live = c;
    ASSERT_HAS_VALUE(archive.write(c));
    EXPECT_EQ(c, live);
    // The id is unchanged and so is the file name, which is why the second write replaces the
    // first and one file remains.
    c.title = QStringLiteral("second version");
    ASSERT_HAS_VALUE(archive.write(c));

    const QList<C> loaded = archive.load(50);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().title, QStringLiteral("second version"));
    ASSERT_EQ(loaded.first().entries.size(), 501);
    EXPECT_EQ(loaded.first().entries.first(), C::Entry{C::Entry::Notice{C::earlierEntriesNotice()}});
    EXPECT_EQ(loaded.first().entries.at(1), C::Entry{C::Entry::Assistant{"100"}});
    EXPECT_EQ(names().size(), 1);
}

TEST_F(ConversationArchiveTest, LoadKeepsTheNewestAndDeletesTheRest)
{
    const ConversationArchive archive(folder());
    QList<C> all;
    for (int i = 1; i <= 52; ++i) {
        all << conversation(i);
        ASSERT_HAS_VALUE(archive.write(all.last()));
    }
    // Foreign and unloadable files are never counted or deleted.
    put("notes.json", "{}");
    put("readme.txt", "hello");
    // Has a valid id and the content of a stored conversation, so the capital extension is what
    // makes this file foreign.
    const QString upperExtension = ConversationArchive::fileName(QUuid::createUuid()).replace(".json", ".JSON");
    put(upperExtension, golden());
    const QString version2 = ConversationArchive::fileName(QUuid::createUuid());
    put(version2, JSONValue::object({{"version", 2}}).serialized());
    const QString broken = ConversationArchive::fileName(QUuid::createUuid());
    put(broken, "{\"version\":1,");

    const QList<C> loaded = archive.load(50);
    ASSERT_EQ(loaded.size(), 50);
    EXPECT_EQ(loaded.first().title, QStringLiteral("Conversation 52"));
    EXPECT_EQ(loaded.last().title, QStringLiteral("Conversation 3"));
    // Conversations 1 and 2 are at indexes 0 and 1, the two oldest of the 52.
    for (int i : {0, 1})
        EXPECT_FALSE(names().contains(ConversationArchive::fileName(all.at(i).id)));
    EXPECT_EQ(names().size(), 50 + 5);
    EXPECT_TRUE(names().contains(version2));
    EXPECT_TRUE(names().contains(broken));

    // 52 conversation-named files, 2 of them unloadable: nothing to delete.
    archive.prune(50);
    EXPECT_EQ(names().size(), 55);

    // Goes by name and not by content: the two unloadable files disappear as well, while names
    // that isConversationFile() refuses stay.
    archive.removeAll();
    QStringList foreign{"notes.json", "readme.txt", upperExtension};
    foreign.sort();
    EXPECT_EQ(names(), foreign);
}

TEST_F(ConversationArchiveTest, LimitsAndTies)
{
    const ConversationArchive archive(folder());
    QList<C> same;
    for (int i = 0; i < 3; ++i) {
        // The same n gives all three the same update time, which leaves the file name to order
        // them.
        C c = conversation(7);
        c.title = QStringLiteral("tie %1").arg(i);
        same << c;
        ASSERT_HAS_VALUE(archive.write(c));
    }
    // The listing is by name, so the smallest id counts as newest.
    std::sort(same.begin(), same.end(), [](const C &a, const C &b) {
        return ConversationArchive::fileName(a.id) < ConversationArchive::fileName(b.id);
    });
    EXPECT_EQ(titles(archive.load(2)), (QStringList{same.at(0).title, same.at(1).title}));
    EXPECT_EQ(names().size(), 2);

    archive.prune(2);
    EXPECT_EQ(names().size(), 2);
    // A negative limit acts like zero: nothing is returned and the two remaining files are
    // deleted.
    EXPECT_TRUE(archive.load(-1).isEmpty());
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(ConversationArchiveTest, CopiedFilesDeleteWhatWasLoaded)
{
    const ConversationArchive archive(folder());
    const C newer = conversation(10);
    ASSERT_HAS_VALUE(archive.write(newer));
    // A hand-made copy of an old conversation under another id's name, and
    // a second file holding the same id as `newer`.
    C old = conversation(1);
    // The id inside the copy is now that of "newer", but its file name is not. Deleting by the id
    // in the content would remove the newer file and leave the copy.
    old.id = newer.id;
    const QString copy = ConversationArchive::fileName(QUuid::createUuid());
    put(copy, *old.encoded());

    EXPECT_EQ(titles(archive.load(1)), QStringList{newer.title});
    EXPECT_EQ(names(), QStringList{ConversationArchive::fileName(newer.id)});

    put(copy, *newer.encoded());
    // Within the limit, two files with the same id are both returned, not merged.
    const QList<C> both = archive.load(5);
    EXPECT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0).id, both.at(1).id);
}

// The user's code, outputs and data rows: 0600 in folders 0700 whatever
// the umask, and a failed write keeps the earlier file and says why.
TEST_F(ConversationArchiveTest, FilesArePrivateAndAFailedWriteKeepsTheOldOne)
{
    // With the umask cleared, narrow modes can come only from the archive itself. The mask belongs
    // to the whole process, so it is put back before the first assertion that could leave the
    // test.
    const mode_t old = ::umask(0);
    const ConversationArchive archive(folder());
    C c = conversation(1);
    const Result<void> written = archive.write(c);
    ::umask(old);
    ASSERT_HAS_VALUE(written);
    const QString file = QDir(folder()).filePath(ConversationArchive::fileName(c.id));
    const auto modeOf = [](const QString &path) {
        // A failed stat gives -1, which equals no mode. The mask 07777 keeps the set-id and sticky
        // bits, so an unexpected one of those fails too.
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(m_root.filePath("Conversations")), 0700);

    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    c.title = QStringLiteral("changed");
    // Makes the write step alone report EDQUOT; 0 lets the other steps go on. The seam outlives
    // this call, so it is cleared before any assertion can leave the test.
    AtomicFile::setSeam([](AtomicFile::Step at, const QString &) { return at == AtomicFile::Step::write ? EDQUOT : 0; });
    const Result<void> failed = archive.write(c);
    AtomicFile::setSeam({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("your disk quota is used up"));
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // Lists hidden files too, so a temporary file left behind by the failed write would show up.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{ConversationArchive::fileName(c.id)});
}
