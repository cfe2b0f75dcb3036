/*
 * Checks which files a search may look at and how they are read. The name and folder rules are
 * tested on plain strings, while listing and reading run on real files in a temporary folder.
 * Listing applies those rules together with the size limit, link handling, an item limit and
 * cancelling. Reading turns bytes into text and yields nothing for binary, oversized or missing
 * files.
 */
#include "Search/SearchableFiles.h"

#include "Documents/TextFileCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "TemporaryTree.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesk;

namespace {

class SearchableFilesTest : public vesk::test::TemporaryTree {
protected:

    // The listing with paths relative to the temporary folder.
    QStringList listed(const QString &root = QString(), qsizetype limit = 1000) const
    {
        // An empty root stands for the temporary folder itself. Any other root is relative to it,
        // and the results stay relative to the temporary folder, not to that root.
        QStringList out;
        for (const QString &p : SearchableFiles::list(root.isEmpty() ? m_dir.path() : path(root), limit).paths)
            out << p.mid(m_dir.path().size() + 1);
        return out;
    }

};

} // namespace

TEST(SearchableFilesRules, Names)
{
    struct Case {
        const char *name;
        bool searchable;
    };
    // Extensions are compared without case ("data.CSV"), but whole names are not: "README" passes
    // and "Readme" fails. Only the last extension counts for "a.tar.gz", and a dot at the end
    // gives none.
    const Case cases[] = {
        {".Rprofile", true}, {".gitignore", true}, {".Renviron", true}, {".DS_Store", false},
        {".env", false},     {"README", true},     {"Makefile", true},  {"Readme", false},
        {"notes", false},    {"data.CSV", true},   {"analysis.R", true}, {"report.Rmd", true},
        {"image.png", false}, {"page.html", true}, {"trailing.", false}, {"a.tar.gz", false},
        {"x.rhistory", true}, {"LICENSE", true},   {"TODO", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchableFiles::isSearchable(c.name), c.searchable) << c.name;

    for (const char *skipped : {".git", ".cache", "renv", "node_modules", "packrat", "__pycache__", ".Rproj.user"})
        EXPECT_TRUE(SearchableFiles::isSkippedFolder(skipped)) << skipped;
    // "Renv" is entered although "renv" is skipped, so folder names are compared with case.
    for (const char *entered : {"data", "R", "Renv", "src"})
        EXPECT_FALSE(SearchableFiles::isSkippedFolder(entered)) << entered;
}

TEST(SearchableFilesRules, FoldersThatMayBeSearched)
{
    const QString home = "/home/ana";
    struct Case {
        const char *folder;
        bool allowed;
    };
    // The home folder and the folders above it are refused, after "~", ".." and a trailing slash
    // are resolved: "/home/ana/x/.." is home again. The comparison goes by whole path parts, so
    // "/home/anabel" and "/home/an" pass.
    const Case cases[] = {
        {"/home/ana", false},       {"/home/ana/", false},   {"/home/ana/x/..", false},
        {"~", false},               {"/", false},            {"", false},
        {"/home", false},           {"/home/", false},       {"/home/ana/project", true},
        {"~/project", true},        {"/srv/data", true},     {"/home/anabel", true},
        {"/home/an", true},         {"/home/ana/p/../q", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchableFiles::canSearch(c.folder, home), c.allowed) << c.folder;
    // Here the folder is home itself, with the trailing slash on the home side this time.
    EXPECT_FALSE(SearchableFiles::canSearch("/home/ana/project", "/home/ana/project/"));
}

TEST_F(SearchableFilesTest, ListsInFileBrowserOrderFilesBeforeFolders)
{
    for (const char *name : {"b.R", "A.R", "a10.R", "a2.R", "z/inner.R", "m/deep/x.R", "m/y.R",
                             "zz.md", ".Rprofile", ".env", "notes", ".cache/c.R", "renv/r.R",
                             "node_modules/n.js", "data/d.csv", "image.png"})
        write(name, "x\n");
    // Numbers sort by value, so "a2.R" precedes "a10.R", and case does not separate "A.R" from the
    // rest. Files come before folders at each level, which puts "m/y.R" ahead of "m/deep/x.R".
    EXPECT_EQ(listed(), (QStringList{".Rprofile", "A.R", "a2.R", "a10.R", "b.R", "zz.md",
                                     "data/d.csv", "m/y.R", "m/deep/x.R", "z/inner.R"}));
}

TEST_F(SearchableFilesTest, RootIsNotJudgedByItsName)
{
    // A folder chosen as root is searched even if its name would be skipped further down. The
    // rules still hold inside it, so ".hidden/.git" stays out.
    write(".hidden/a.R", "x");
    write(".hidden/.git/b.R", "x");
    write("renv/c.R", "x");
    EXPECT_EQ(listed(".hidden"), QStringList{".hidden/a.R"});
    EXPECT_EQ(listed("renv"), QStringList{"renv/c.R"});
    EXPECT_TRUE(listed("missing").isEmpty());
    write("plain.R", "x");
    EXPECT_TRUE(listed("plain.R").isEmpty()) << "a file is no root";
}

TEST_F(SearchableFilesTest, SizeLimitAndLinks)
{
    write("exact.R", QByteArray(SearchableFiles::sizeLimit, 'x'));
    write("over.R", QByteArray(SearchableFiles::sizeLimit + 1, 'x'));
    write("target/t.R", "x");
    write("elsewhere/e.txt", "x");
    // Links to files are listed under their own name, but links to folders are not entered, so
    // "target/t.R" appears once. A dangling link is left out, and "bigLink.R" is judged by the
    // size of its target.
    ASSERT_EQ(::symlink(path("elsewhere/e.txt").toUtf8(), path("link.R").toUtf8()), 0);
    ASSERT_EQ(::symlink(path("target").toUtf8(), path("folderlink").toUtf8()), 0);
    ASSERT_EQ(::symlink(path("nowhere.R").toUtf8(), path("dangling.R").toUtf8()), 0);
    ASSERT_EQ(::symlink(path("over.R").toUtf8(), path("bigLink.R").toUtf8()), 0);
    EXPECT_EQ(listed(), (QStringList{"exact.R", "link.R", "elsewhere/e.txt", "target/t.R"}));
}

TEST_F(SearchableFilesTest, ListingStopsAtTheLimit)
{
    for (const char *name : {"a.R", "b.R", "sub/c.R", "sub/d.R"})
        write(name, "x");
    const QString root = m_dir.path();
    // Truncated means that more files exist than the limit allows: four files under a limit of
    // four are complete.
    EXPECT_EQ(SearchableFiles::list(root, 4).truncated, false);
    const SearchableFiles::Listing three = SearchableFiles::list(root, 3);
    EXPECT_TRUE(three.truncated);
    EXPECT_EQ(three.paths, (QStringList{path("a.R"), path("b.R"), path("sub/c.R")}));
    EXPECT_TRUE(SearchableFiles::list(root, 2).truncated);

    // The second question is answered with yes. By then the root's two files are listed and
    // nothing from "sub" is; the partial listing is returned, and cancelling does not mark it as
    // truncated.
    int asked = 0;
    const SearchableFiles::Listing cancelled = SearchableFiles::list(root, 100, [&] { return ++asked > 1; });
    EXPECT_EQ(cancelled, (SearchableFiles::Listing{{path("a.R"), path("b.R")}, false}));
}

TEST_F(SearchableFilesTest, ReadTextSkipsBinaryAndOversizedFiles)
{
    // The check for binary content covers the first 8192 bytes, indices 0 to 8191. A NUL at 8191
    // rejects the file, and one at 8192 does not.
    QByteArray nulAt8191(9000, 'a');
    nulAt8191[8191] = '\0';
    QByteArray nulAt8192(9000, 'a');
    nulAt8192[8192] = '\0';
    write("nul8191.txt", nulAt8191);
    write("nul8192.txt", nulAt8192);
    write("over.txt", QByteArray(SearchableFiles::sizeLimit + 1, 'a'));
    write("exact.txt", QByteArray(SearchableFiles::sizeLimit, 'a'));
    write("crlf.txt", "a\r\nb\r\n");
    write("latin1.txt", "caf\xe9\n");
    // UTF-16 in both byte orders: full of NULs, and text all the same.
    write("le.txt", QByteArray("\xFF\xFE" "h\0i\0\n\0", 8));
    // The length is passed because QByteArray would otherwise end the literal at its first NUL,
    // here right after the byte order mark.
    write("be.txt", QByteArray("\xFE\xFF" "\0h\0i\0\n", 8));

    EXPECT_FALSE(SearchableFiles::readText(path("nul8191.txt")));
    ASSERT_HAS_VALUE(TextFileCodec::decode(nulAt8192)) << "the codec reads the later NUL as text";
    EXPECT_HAS_VALUE(SearchableFiles::readText(path("nul8192.txt")));
    EXPECT_FALSE(SearchableFiles::readText(path("over.txt")));
    EXPECT_FALSE(SearchableFiles::readText(path("missing.txt")));
    ASSERT_HAS_VALUE(SearchableFiles::readText(path("exact.txt")));
    EXPECT_EQ(SearchableFiles::readText(path("crlf.txt"))->text, "a\nb\n");
    // The byte E9 before a line feed is not valid UTF-8, so this passes only if reading falls back
    // to a single-byte encoding.
    EXPECT_EQ(SearchableFiles::readText(path("latin1.txt"))->text, "caf\u00e9\n");
    ASSERT_HAS_VALUE(SearchableFiles::readText(path("le.txt")));
    EXPECT_EQ(SearchableFiles::readText(path("le.txt"))->text, "hi\n");
    ASSERT_HAS_VALUE(SearchableFiles::readText(path("be.txt")));
    EXPECT_EQ(SearchableFiles::readText(path("be.txt"))->text, "hi\n");
}

TEST_F(SearchableFilesTest, ReadBytesInChunksAndCancels)
{
    const QByteArray content(100'000, 'q');
    write("big.txt", content);
    // 100,000 bytes in chunks of 4096 make 24 full chunks and a last one of 1696, so a short final
    // chunk must be kept.
    EXPECT_EQ(SearchableFiles::readBytes(path("big.txt"), 4096), content);
    int asked = 0;
    // Cancelling returns no value instead of the bytes read so far, and the count stays at 3
    // because nothing is asked after the yes.
    EXPECT_FALSE(SearchableFiles::readBytes(path("big.txt"), 4096, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3) << "asked between chunks";
}
