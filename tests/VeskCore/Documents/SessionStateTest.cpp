/*
 * Exercises how an editor session is kept on disk: the keys and names its files get, the JSON form
 * of the open tabs, the stamps that tell whether a file changed, and the store that writes it all.
 * The recent list and the line-number parser are checked alongside. A static initializer points
 * the data folder at a temporary one before main runs, and the AutosaveStore tests depend on it
 * because they write real files there. Those tests share that folder, so what one leaves in it can
 * be seen by the next. Most of the others are tables of inputs and exact results.
 */
#include "Documents/AutosaveStore.h"
#include "Documents/FileStamp.h"
#include "Documents/LineTarget.h"
#include "PathText.h"
#include "Documents/RecentList.h"
#include "Documents/SessionFiles.h"
#include "Documents/SessionState.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>
#include <fcntl.h>

using namespace vesk;

namespace {

// The data folder is computed once per process, so it is pointed at a
// private folder before anything can ask for it. Not in a stand-in of
// another test: those are killed, which would leave the folder behind.
QTemporaryDir &dataHome()
{
    // Built on the first call, so the static initializer below can use it whatever the
    // initialization order. It lives until the process exits normally, when its destructor deletes
    // the folder with everything the tests wrote.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vesk-test-home-XXXXXX"));
    return dir;
}
// Runs during static initialization, before any test body. The value is kept so that a test which
// writes files can first assert that the redirection took place.
const bool dataHomeRedirected = [] {
    if (qEnvironmentVariableIsSet("VESK_TEST_STANDIN"))
        return false;
    // Both variables are set because they serve different lookups: the data location follows
    // XDG_DATA_HOME, while QDir::homePath(), and with it the expansion of "~", follows HOME.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome().filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(dataHome().path()));
    return true;
}();

} // namespace

// Keys name files already on users' disks: these values must never change.
// The expected hashes were computed independently of this code.
TEST(SessionFiles, KeyTable)
{
    // The path is optional so that an absent path and an empty one are separate rows, though both
    // give the key "no-project".
    struct Case {
        const char *name;
        std::optional<QString> path;
        QString key;
    };
    // A key is the last path component, with other characters than letters, marks, numbers and "_"
    // turned into hyphens and cut to 40 Unicode scalars, then a hyphen and the hash in hex. The
    // path is standardized before hashing, so the three spellings of the survey folder share one
    // key. The cut counts scalars: 38 letters, "e" and a combining accent make 40 and the "z" is
    // dropped, while 39 letters and one astral letter also make 40, though they fill 41 UTF-16
    // units. The hash of "/p/1800" has 15 digits, as it isn't padded to 16.
    const Case cases[] = {
        {"absent", std::nullopt, QStringLiteral("no-project")},
        {"empty", QString(), QStringLiteral("no-project")},
        {"example", QStringLiteral("/Volumes/Work/Survey Study 2"), QStringLiteral("Survey-Study-2-e835a903468b1d65")},
        {"example with trailing separator", QStringLiteral("/Volumes/Work/Survey Study 2/"),
         QStringLiteral("Survey-Study-2-e835a903468b1d65")},
        {"example not standardized", QStringLiteral("/Volumes//Work/./x/../Survey Study 2//"),
         QStringLiteral("Survey-Study-2-e835a903468b1d65")},
        {"FNV-1a of a", QStringLiteral("a"), QStringLiteral("a-af63dc4c8601ec8c")},
        {"root", QStringLiteral("/"), QStringLiteral("--af63a24c860189fe")},
        {"spaces and dots", QStringLiteral("/home/u/. . x"), QStringLiteral("----x-9ef11d5a0630c23a")},
        {"only dots", QStringLiteral("/p/..."), QStringLiteral("----836e71e5aed2dafb")},
        {"punctuation", QStringLiteral("/p/my(project)[v2]_final-1.0"),
         QStringLiteral("my-project--v2-_final-1-0-5de774068d0bcd40")},
        {"non-ASCII letters", QString::fromUtf8("/home/u/\xC3\x89tude \xE6\x95\xB0\xE6\x8D\xAE"),
         QString::fromUtf8("\xC3\x89tude-\xE6\x95\xB0\xE6\x8D\xAE-31247dd5661d8d6e")},
        {"letter and other numbers", QString::fromUtf8("/p/\xE2\x85\xAB\xC2\xB2\xC2\xBD"),
         QString::fromUtf8("\xE2\x85\xAB\xC2\xB2\xC2\xBD-4d7b90f3a1e6c746")},
        {"decomposed accent", QString::fromUtf8("/p/Cafe\xCC\x81"),
         QString::fromUtf8("Cafe\xCC\x81-bbcc07e75e268aa9")},
        {"mark counts toward 40", QStringLiteral("/p/") + QString(38, u'a') + QString::fromUtf8("e\xCC\x81z"),
         QString(38, u'a') + QString::fromUtf8("e\xCC\x81-798139fddd1312ef")},
        {"astral letter is one scalar", QStringLiteral("/p/") + QString(39, u'a') + QString::fromUtf8("\xF0\x9D\x90\x80") + u'b',
         QString(39, u'a') + QString::fromUtf8("\xF0\x9D\x90\x80-513f2832f5240973")},
        {"50 letters cut to 40", QStringLiteral("/p/") + QString(50, u'x'),
         QString(40, u'x') + QStringLiteral("-322d882b705291a7")},
        {"emoji becomes a hyphen", QString::fromUtf8("/p/a\xF0\x9F\x98\x80"), QStringLiteral("a--65236b4f8a274de3")},
        {"hash without leading zero", QStringLiteral("/p/1800"), QStringLiteral("1800-c812e2dca5e2746")},
    };
    for (const Case &c : cases) {
        // Adds the row's name to the failure message, as the loop reports the same source line for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionFiles::key(c.path), c.key);
    }
    // Compared with the expanded path and not with a fixed hash, because the home folder here is a
    // temporary one whose name differs in each run.
    EXPECT_EQ(SessionFiles::key(QStringLiteral("~/proj")),
              SessionFiles::key(QDir::homePath() + QStringLiteral("/proj")));
}

TEST(PathText, StandardizesAndSplits)
{
    EXPECT_EQ(PathText::standardized(QStringLiteral("/a//b/./c/")), QStringLiteral("/a/b/c"));
    // A ".." at the root has nowhere to go and is dropped: the first one removes "a", the second
    // does nothing, and "/b" is left.
    EXPECT_EQ(PathText::standardized(QStringLiteral("/a/../../b")), QStringLiteral("/b"));
    EXPECT_EQ(PathText::standardized(QStringLiteral("/")), QStringLiteral("/"));
    // In a relative path ".." is kept, since only an absolute path is resolved.
    EXPECT_EQ(PathText::standardized(QStringLiteral("a/../b")), QStringLiteral("a/../b"));
    EXPECT_EQ(PathText::standardized(QStringLiteral("~")), QDir::homePath());
    EXPECT_EQ(PathText::lastComponent(QStringLiteral("/x/src/main.R")), QStringLiteral("main.R"));
    // A trailing separator doesn't count as an empty last component.
    EXPECT_EQ(PathText::lastComponent(QStringLiteral("/x/src/")), QStringLiteral("src"));
    EXPECT_EQ(PathText::lastComponent(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(PathText::deletingLastComponent(QStringLiteral("/x/src/main.R")), QStringLiteral("/x/src"));
    // The parent of a top-level entry is the root itself, not an empty string, which is kept for
    // names without any folder, as in the next check.
    EXPECT_EQ(PathText::deletingLastComponent(QStringLiteral("/x")), QStringLiteral("/"));
    EXPECT_EQ(PathText::deletingLastComponent(QStringLiteral("a.R")), QString());
}

TEST(SessionFiles, AutosaveNames)
{
    const QUuid id = QUuid::createUuid();
    const QString name = SessionFiles::autosaveName(id);
    // A UUID with hyphens has 36 characters and ".txt" adds 4.
    EXPECT_EQ(name.size(), 40);
    // Upper-casing the whole name and then restoring the extension changes nothing only if the
    // UUID was upper case and the extension lower case already.
    EXPECT_EQ(name, name.toUpper().replace(QStringLiteral(".TXT"), QStringLiteral(".txt")));
    EXPECT_TRUE(SessionFiles::isAutosaveName(name));
    EXPECT_EQ(SessionFiles::autosaveName(QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"))),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.txt"));

    // Each entry breaks the form in one way: no extension, an upper-case one, braces, a path, no
    // hyphens, a "G" that isn't a hex digit, a doubled extension, no UUID. The store writes and
    // deletes by such names, so a lenient check here would let a path like "../x.txt" reach
    // outside its folder.
    const char *refused[] = {
        "0F8FAD5B-D9CB-469F-A165-70867728950E",     "0F8FAD5B-D9CB-469F-A165-70867728950E.TXT",
        "{0F8FAD5B-D9CB-469F-A165-70867728950E}.txt", "../x.txt",
        "0F8FAD5BD9CB469FA16570867728950E.txt",       "0F8FAD5B-D9CB-469F-A165-70867728950G.txt",
        "0F8FAD5B-D9CB-469F-A165-70867728950E.txt.txt", ".txt", "",
    };
    for (const char *bad : refused)
        EXPECT_FALSE(SessionFiles::isAutosaveName(QString::fromLatin1(bad))) << bad;
    // Lower-case digits are accepted, although autosaveName() writes upper case.
    EXPECT_TRUE(SessionFiles::isAutosaveName(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e.txt")));
}

TEST(SessionState, EncodesSortedWithoutNulls)
{
    SessionState state;
    // Tab is filled by position: path, autosave, untitledIndex, suggestedName, breakpoints, stamp
    // and one more optional that these tests leave empty. Several neighbours are optional, so a
    // field inserted in the middle could shift values without a compile error.
    state.tabs.append(SessionState::Tab{std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    state.tabs.append(SessionState::Tab{QStringLiteral("/p/a b.R"), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.txt"), 0,
                                        QStringLiteral("analysis.R"), QList<int>{3, 12},
                                        FileStamp{750000000.1234568, 1024}, std::nullopt});
    state.selectedIndex = 1;
    const std::optional<QByteArray> bytes = state.encoded();
    ASSERT_HAS_VALUE(bytes);
    // An empty optional is left out of its object instead of being written as null.
    EXPECT_FALSE(bytes->contains("null"));
    EXPECT_TRUE(bytes->contains('\n')) << "pretty-printed";

    // Compact form, to check keys, order and number forms exactly.
    const QByteArray compact = QJsonDocument::fromJson(*bytes).toJson(QJsonDocument::Compact);
    // The first tab shows that untitledIndex is the one field present in each tab, even at 0 as in
    // the second. The date must come out with all its digits, 750000000.1234568, and the size as a
    // plain integer.
    EXPECT_EQ(compact, QByteArray(R"({"selectedIndex":1,"tabs":[{"untitledIndex":1},)"
                                  R"({"autosave":"0F8FAD5B-D9CB-469F-A165-70867728950E.txt","breakpoints":[3,12],)"
                                  R"("path":"/p/a b.R","stamp":{"modified":750000000.1234568,"size":1024},)"
                                  R"("suggestedName":"analysis.R","untitledIndex":0}]})"));
    // decode() returns an optional, which equals a state only when it holds one, so a failed
    // decode fails here too.
    EXPECT_EQ(SessionState::decode(*bytes), state);
    EXPECT_EQ(state.autosaveNames(), QSet<QString>{QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.txt")});

    // An empty session still writes "tabs", because the decoder refuses an object without it. The
    // unset selectedIndex is omitted.
    const std::optional<QByteArray> empty = SessionState{}.encoded();
    ASSERT_HAS_VALUE(empty);
    EXPECT_EQ(QJsonDocument::fromJson(*empty).toJson(QJsonDocument::Compact), QByteArray(R"({"tabs":[]})"));

    // JSON has no form for NaN, so a single such date makes the whole encoding fail rather than
    // losing the value unnoticed.
    SessionState broken;
    broken.tabs.append(SessionState::Tab{QStringLiteral("/p"), std::nullopt, 0, std::nullopt, std::nullopt,
                                         FileStamp{std::numeric_limits<double>::quiet_NaN(), 1}, std::nullopt});
    EXPECT_EQ(broken.encoded(), std::nullopt);
}

TEST(SessionState, DatesSurviveTheRoundTripExactly)
{
    // Values that expose a lossy number format: fractions with no finite binary form, many
    // significant digits, a negative date, and the smallest and largest positive doubles.
    const double dates[] = {0.1, 1.0 / 3.0, 787654321.987654321, -1.5e9 + 1e-6, 5e-324, 1.7976931348623157e308};
    for (double date : dates) {
        SCOPED_TRACE(date);
        SessionState state;
        // The largest 64-bit integer needs 63 bits and a double holds 53, so this size survives
        // only if it is never passed through a double.
        state.tabs.append(SessionState::Tab{QStringLiteral("/p.R"), std::nullopt, 0, std::nullopt, std::nullopt,
                                            FileStamp{date, std::numeric_limits<qint64>::max()}, std::nullopt});
        // A failed encoding becomes an empty array, which isn't a JSON object, so it ends up in
        // the assertion below as a failed decode.
        const std::optional<SessionState> back = SessionState::decode(state.encoded().value_or(QByteArray()));
        ASSERT_HAS_VALUE(back);
        // Plain equality, not a tolerance: a stamp read back with a slightly different date would
        // make an untouched file look modified.
        EXPECT_EQ(back->tabs[0].stamp->modified, date);
        EXPECT_EQ(back->tabs[0].stamp->size, std::numeric_limits<qint64>::max());
    }
}

TEST(SessionState, DecodingIsStrict)
{
    struct Case {
        const char *name;
        const char *json;
        bool valid;
    };
    // One value of a wrong type rejects the whole document, so a bad second tab also costs the
    // good first one. Null counts as absent for optional fields, but "tabs" and "untitledIndex"
    // are required and may not be null. Unknown keys are ignored. Numbers are judged by value, so
    // 2.0 is an integer and 1.5 is not. Ranges aren't checked: a selectedIndex of 7 without any
    // tabs decodes, so code that uses it has to check it against the tabs first.
    const Case cases[] = {
        {"minimal", R"({"tabs":[]})", true},
        {"not JSON", R"({"tabs":[)", false},
        {"not an object", R"([])", false},
        {"no tabs", R"({"selectedIndex":0})", false},
        {"null tabs", R"({"tabs":null})", false},
        {"tabs not an array", R"({"tabs":{}})", false},
        {"tab without untitledIndex", R"({"tabs":[{"path":"/a.R"}]})", false},
        {"untitledIndex null", R"({"tabs":[{"untitledIndex":null}]})", false},
        {"untitledIndex a string", R"({"tabs":[{"untitledIndex":"1"}]})", false},
        {"untitledIndex fractional", R"({"tabs":[{"untitledIndex":1.5}]})", false},
        {"untitledIndex written as a whole double", R"({"tabs":[{"untitledIndex":2.0}]})", true},
        {"tab not an object", R"({"tabs":[3]})", false},
        {"one bad tab of two", R"({"tabs":[{"untitledIndex":0},{"untitledIndex":0,"path":7}]})", false},
        {"extra keys", R"({"tabs":[{"untitledIndex":0,"colour":"red"}],"version":9})", true},
        {"nulls read as absent", R"({"selectedIndex":null,"tabs":[{"untitledIndex":0,"path":null,"stamp":null,"breakpoints":null}]})", true},
        {"selectedIndex beyond the tabs", R"({"selectedIndex":7,"tabs":[]})", true},
        {"selectedIndex negative", R"({"selectedIndex":-1,"tabs":[]})", true},
        {"selectedIndex a bool", R"({"selectedIndex":true,"tabs":[]})", false},
        {"breakpoints not integers", R"({"tabs":[{"untitledIndex":0,"breakpoints":[1,"2"]}]})", false},
        {"breakpoints not an array", R"({"tabs":[{"untitledIndex":0,"breakpoints":3}]})", false},
        {"stamp not an object", R"({"tabs":[{"untitledIndex":0,"stamp":"x"}]})", false},
        {"stamp date a string", R"({"tabs":[{"untitledIndex":0,"stamp":{"modified":"2024"}}]})", false},
        {"stamp size fractional", R"({"tabs":[{"untitledIndex":0,"stamp":{"size":1.5}}]})", false},
        {"stamp empty", R"({"tabs":[{"untitledIndex":0,"stamp":{}}]})", true},
        {"autosave a number", R"({"tabs":[{"untitledIndex":0,"autosave":1}]})", false},
        {"suggestedName an array", R"({"tabs":[{"untitledIndex":0,"suggestedName":[]}]})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionState::decode(QByteArray(c.json)).has_value(), c.valid);
    }
    // The table looks only at success or failure, so this input checks what nulls turn into.
    const std::optional<SessionState> nulls = SessionState::decode(
        QByteArray(R"({"selectedIndex":null,"tabs":[{"untitledIndex":4,"path":null,"stamp":{"size":null}}]})"));
    ASSERT_HAS_VALUE(nulls);
    EXPECT_EQ(nulls->selectedIndex, std::nullopt);
    EXPECT_EQ(nulls->tabs[0].untitledIndex, 4);
    EXPECT_EQ(nulls->tabs[0].path, std::nullopt);
    // A stamp object whose fields are null or missing is still a stamp, with both fields empty,
    // and differs from a tab without one. The outer parentheses keep the macro from splitting the
    // braces at the comma.
    EXPECT_EQ(nulls->tabs[0].stamp, (FileStamp{std::nullopt, std::nullopt}));
}

TEST(FileStamp, ReadAndChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.R"));
    QFile file(path);
    // Opening for writing creates the file, and closing it at once leaves it with a size of 0.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::optional<FileStamp> empty = FileStamp::read(path);
    ASSERT_HAS_VALUE(empty);
    EXPECT_EQ(empty->size, 0);
    ASSERT_HAS_VALUE(empty->modified);
    // A folder gives no stamp, just as a missing file or an empty path does.
    EXPECT_EQ(FileStamp::read(dir.path()), std::nullopt);
    EXPECT_EQ(FileStamp::read(dir.filePath(QStringLiteral("missing.R"))), std::nullopt);
    EXPECT_EQ(FileStamp::read(QString()), std::nullopt);

    // Set a date with nanoseconds, and check it against the reference date.
    const struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const std::optional<FileStamp> stamped = FileStamp::read(path);
    ASSERT_HAS_VALUE(stamped);
    // Dates count from 978307200 seconds after the Unix epoch, so the whole part is 721692800. It
    // is subtracted in integers before the fraction is added; going through a double near
    // 1700000000 with its fraction would round once more and could miss the exact value.
    EXPECT_EQ(stamped->modified, double(1700000000 - 978307200) + 0.123456789);
    EXPECT_EQ(FileStamp::read(path), stamped) << "read the same way every time";

    // The nanoseconds grow by 1000000, one millisecond, while the size stays the same, so only the
    // date can reveal the change.
    const struct timespec later[2] = {{1700000000, 124456789}, {1700000000, 124456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    EXPECT_EQ(FileStamp::change(stamped, FileStamp::read(path)), FileStamp::Change::modified)
        << "a millisecond later";

    // Through a link to the file, the file's own stamp.
    const QString link = dir.filePath(QStringLiteral("link.R"));
    // QFile::link makes a symbolic link here, and the stamp must follow it, or a change to the
    // target would go unnoticed.
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(FileStamp::read(link), FileStamp::read(path));

    const FileStamp a{10.5, 3};
    using Change = FileStamp::Change;
    // The first argument is the known stamp, the second the current one. No current stamp means
    // deleted, whatever was known. No known stamp means unchanged, as there is nothing to compare
    // with. Otherwise a difference in either field means modified, and an empty date against 10.5
    // is such a difference.
    EXPECT_EQ(FileStamp::change(std::nullopt, std::nullopt), Change::deleted);
    EXPECT_EQ(FileStamp::change(a, std::nullopt), Change::deleted);
    EXPECT_EQ(FileStamp::change(std::nullopt, a), Change::unchanged);
    EXPECT_EQ(FileStamp::change(a, a), Change::unchanged);
    EXPECT_EQ(FileStamp::change(a, FileStamp{10.5, 4}), Change::modified);
    EXPECT_EQ(FileStamp::change(a, FileStamp{10.501, 3}), Change::modified);
    EXPECT_EQ(FileStamp::change(a, FileStamp{std::nullopt, 3}), Change::modified);
    EXPECT_EQ(FileStamp::change(FileStamp{}, FileStamp{}), Change::unchanged);
}

TEST(AutosaveStore, WritesAtomicallyUnderTheDataFolder)
{
    // Stops here if the redirection didn't run, before anything is written to the real data
    // folder.
    ASSERT_TRUE(dataHomeRedirected);
    const QString base = AutosaveStore::base();
    EXPECT_TRUE(base.startsWith(dataHome().filePath(QStringLiteral("data")))) << base.toStdString();
    EXPECT_EQ(AutosaveStore::sessions(), QDir(base).filePath(QStringLiteral("Sessions")));
    EXPECT_EQ(AutosaveStore::autosaves(), QDir(base).filePath(QStringLiteral("Autosave")));
    EXPECT_EQ(AutosaveStore::conversations(), QDir(base).filePath(QStringLiteral("Conversations")));

    const QString key = SessionFiles::key(QStringLiteral("/home/u/Survey Study"));
    SessionState state;
    state.tabs.append(SessionState::Tab{QStringLiteral("/home/u/Survey Study/a.R"), std::nullopt, 0, std::nullopt,
                                        QList<int>{2}, FileStamp{1.25, 9}, std::nullopt});
    // Nothing in this test creates the folders, so the store has to make them itself before
    // writing.
    EXPECT_HAS_VALUE(AutosaveStore::writeSession(state, key));
    const QString sessionPath = AutosaveStore::sessionFilePath(key);
    EXPECT_EQ(sessionPath, QDir(AutosaveStore::sessions()).filePath(key + QStringLiteral(".json")));
    EXPECT_EQ(SessionState::decode(test::fileBytes(sessionPath)), state);

    // Rewriting leaves no temporary file behind.
    state.selectedIndex = 0;
    EXPECT_HAS_VALUE(AutosaveStore::writeSession(state, key));
    EXPECT_EQ(SessionState::decode(test::fileBytes(sessionPath)), state);
    // Hidden files are listed too, so a temporary file with a leading dot would also be found. A
    // single entry shows that the second write replaced the first.
    EXPECT_EQ(QDir(AutosaveStore::sessions()).entryList(QDir::Files | QDir::Hidden), QStringList{key + QStringLiteral(".json")});

    // A key with a path in it is not refused, but the file must not land one level up. It comes
    // after the listing above, which expects a single file in the folder.
    EXPECT_HAS_VALUE(AutosaveStore::writeSession(state, QStringLiteral("../escape")));
    EXPECT_FALSE(QFile::exists(QDir(base).filePath(QStringLiteral("escape.json"))));

    const QString name = SessionFiles::autosaveName(QUuid::createUuid());
    // The accented letter takes two bytes in UTF-8, so a write in a single-byte encoding would
    // show up in the comparison.
    const QString text = QString::fromUtf8("x <- \"caf\xC3\xA9\"\n");
    EXPECT_HAS_VALUE(AutosaveStore::write(text, name));
    const QString autosavePath = QDir(AutosaveStore::autosaves()).filePath(name);
    EXPECT_EQ(test::fileBytes(autosavePath), text.toUtf8());
    // Unlike the session key, a name that isn't an autosave name makes the write fail.
    EXPECT_FALSE(AutosaveStore::write(text, QStringLiteral("../x.txt")));
    EXPECT_FALSE(QFile::exists(QDir(base).filePath(QStringLiteral("x.txt"))));

    // Only autosave names are ever deleted.
    QFile other(QDir(AutosaveStore::autosaves()).filePath(QStringLiteral("notes.txt")));
    // The file has to exist beforehand, or its survival after remove() would prove nothing.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    AutosaveStore::remove(QStringLiteral("notes.txt"));
    EXPECT_TRUE(other.exists());
    AutosaveStore::remove(name);
    EXPECT_FALSE(QFile::exists(autosavePath));
    AutosaveStore::remove(name); // already gone: no failure
}

// Autosave copies and session files hold the user's unsaved work: 0600 in
// folders 0700, whatever the umask.
TEST(AutosaveStore, FilesArePrivateWhateverTheUmask)
{
    // Keeps the permission bits and drops the file type. A failed stat gives -1, which matches
    // none of the expected modes.
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // With a umask of 0 the system takes no bits away, so the modes below come from the store
    // alone.
    const mode_t old = ::umask(0);
    const QString name = SessionFiles::autosaveName(QUuid::createUuid());
    // The results are only stored here and asserted once the umask is restored. An ASSERT that
    // returned earlier would leave a umask of 0 to the tests that follow.
    const Result<void> copy = AutosaveStore::write(QStringLiteral("secret <- 1\n"), name);
    const QString key = SessionFiles::key(QStringLiteral("/home/u/Private"));
    SessionState state;
    state.tabs.append(SessionState::Tab{std::nullopt, name, 1, std::nullopt, {}, std::nullopt, std::nullopt});
    const Result<void> session = AutosaveStore::writeSession(state, key);
    ::umask(old);
    ASSERT_HAS_VALUE(copy);
    ASSERT_HAS_VALUE(session);
    EXPECT_EQ(modeOf(QDir(AutosaveStore::autosaves()).filePath(name)), 0600);
    EXPECT_EQ(modeOf(AutosaveStore::sessionFilePath(key)), 0600);
    EXPECT_EQ(modeOf(AutosaveStore::autosaves()), 0700);
    EXPECT_EQ(modeOf(AutosaveStore::sessions()), 0700);
    // Cleans up both files, because the test above expects its own session file to be alone in the
    // folder, whichever test runs first.
    AutosaveStore::remove(name);
    QFile::remove(AutosaveStore::sessionFilePath(key));
}

TEST(RecentList, AddingAndTitles)
{
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // An entry already present moves to the front instead of appearing twice, and the limit
    // applies afterwards: b, a, c is cut to b, a.
    EXPECT_EQ(RecentList::adding(QStringLiteral("b"), abc, 2), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // A limit of zero or below gives an empty list, without even the new entry.
    EXPECT_EQ(RecentList::adding(QStringLiteral("b"), abc, 0), QStringList());
    EXPECT_EQ(RecentList::adding(QStringLiteral("b"), abc, -1), QStringList());
    EXPECT_EQ(RecentList::adding(QStringLiteral("d"), abc, 10), (QStringList{QStringLiteral("d"), QStringLiteral("a"),
                                                                             QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(RecentList::adding(QStringLiteral("B"), abc, 10).size(), 4) << "case-sensitive";
    // The same name with one accented letter or with a letter and a combining accent counts as one
    // entry, and the spelling added last is the one kept.
    const QString composed = QString::fromUtf8("/p/caf\xC3\xA9.R");
    const QString decomposed = QString::fromUtf8("/p/cafe\xCC\x81.R");
    EXPECT_EQ(RecentList::adding(composed, {decomposed, QStringLiteral("/q.R")}, 10),
              (QStringList{composed, QStringLiteral("/q.R")}));

    // The parent folder's name is added only to titles that would otherwise be equal, so "a.R"
    // stays bare.
    EXPECT_EQ(RecentList::titles({QStringLiteral("/x/src/main.R"), QStringLiteral("/y/lib/main.R"), QStringLiteral("/x/a.R")}),
              (QStringList{QStringLiteral("main.R \u2014 src"), QStringLiteral("main.R \u2014 lib"), QStringLiteral("a.R")}));
    // Only one folder level is used, so titles can still be equal and can't serve to identify an
    // entry.
    EXPECT_EQ(RecentList::titles({QStringLiteral("/x/src/main.R"), QStringLiteral("/y/src/main.R")}),
              (QStringList{QStringLiteral("main.R \u2014 src"), QStringLiteral("main.R \u2014 src")}));
    // A bare file name has no folder to show and stays as it is, while its namesake still gets
    // one.
    EXPECT_EQ(RecentList::titles({QStringLiteral("main.R"), QStringLiteral("/y/main.R")}),
              (QStringList{QStringLiteral("main.R"), QStringLiteral("main.R \u2014 y")}));
}

TEST(LineTarget, Parse)
{
    struct Case {
        const char *text;
        std::optional<LineTarget> target;
    };
    // Line and column both start at 1, so 0 is refused in either place. Blanks and tabs may
    // surround the numbers, but a line break may not. A colon with nothing after it gives the line
    // alone, whereas one with nothing before it fails. The largest 64-bit value passes and the
    // next one up is refused instead of wrapping. Only ASCII decimal digits count, which rules out
    // Arabic digits and "0x10".
    const Case cases[] = {
        {"12", LineTarget{12, std::nullopt}},
        {" 12 : 4 ", LineTarget{12, 4}},
        {"12:", LineTarget{12, std::nullopt}},
        {"12: ", LineTarget{12, std::nullopt}},
        {"+3", LineTarget{3, std::nullopt}},
        {"\t7\t", LineTarget{7, std::nullopt}},
        {"9223372036854775807", LineTarget{std::numeric_limits<qint64>::max(), std::nullopt}},
        {"9223372036854775808", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"12:0", std::nullopt},
        {"12:x", std::nullopt},
        {"12:-4", std::nullopt},
        {"1:2:3", std::nullopt},
        {":5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
        {"\n12", std::nullopt},
        {"١٢", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LineTarget::parse(QString::fromUtf8(c.text)), c.target);
    }
}
