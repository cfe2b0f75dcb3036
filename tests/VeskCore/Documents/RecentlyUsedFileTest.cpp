/*
 * Runs add and removeApplication on list files in temporary folders and judges the result by
 * parsing the XML left on disk. The bookmarks helper reduces a list to address, type and
 * name=count for each application, so spacing, prefixes and attribute order cannot fail a test.
 * What that helper drops, such as titles and groups, is looked for in the raw bytes instead. The
 * tests cover a list that does not exist yet, one shared with other applications, and one that
 * does not parse.
 */
#include "Documents/RecentlyUsedFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace vesk;

namespace {

// The name is what a later add counts under and what removeApplication is given, so the tests'
// "Vesk" strings must match it.
const RecentlyUsedFile::Application ourApp{QStringLiteral("Vesk"), QStringLiteral("'vesk %u'")};
// A fixed moment keeps runs alike; no expectation here reads the times written.
const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// One bookmark as the desktop's readers see it, namespaces resolved.
struct Bookmark {
    QString href;
    QString mimeType;
    // name=count
    QStringList applications;
    // Compares the application lists in order too, so an expected list must name applications in
    // file order.
    bool operator==(const Bookmark &) const = default;
};

// Gives no value for a file that cannot be opened or parsed, which keeps a broken list distinct
// from a valid list without bookmarks.
std::optional<QList<Bookmark>> bookmarks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Elements are matched by namespace address, not by prefix, so a list may bind these to
    // prefixes of its own.
    const QString desktop = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
    const QString mime = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
    QXmlStreamReader reader(&file);
    QList<Bookmark> out;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A type or application goes to the bookmark opened last, so the list must have a bookmark
        // element before either of them.
        if (reader.name() == QLatin1String("bookmark") && reader.namespaceUri().isEmpty())
            out.append({reader.attributes().value(QStringLiteral("href")).toString(), {}, {}});
        else if (reader.name() == QLatin1String("mime-type") && reader.namespaceUri() == mime)
            out.last().mimeType = reader.attributes().value(QStringLiteral("type")).toString();
        else if (reader.name() == QLatin1String("application") && reader.namespaceUri() == desktop)
            out.last().applications.append(reader.attributes().value(QStringLiteral("name")).toString() + "="
                                           + reader.attributes().value(QStringLiteral("count")).toString());
    }
    // A parse error also ends the loop, with the bookmarks read so far in hand. Without this check
    // a list cut off midway would pass as a shorter one.
    if (reader.hasError())
        return std::nullopt;
    return out;
}

// The first entry carries a title and a group, to show that unrelated details survive. The second
// is a file that another application has already used once, to be shared with ours.
const char *const othersList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/photo.png" added="2023-01-01T10:00:00.000000Z" modified="2023-01-01T10:00:00.000000Z" visited="2023-01-01T10:00:00.000000Z">
    <title>Holiday</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/png"/>
        <bookmark:groups><bookmark:group>Images</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Image Viewer" exec="&apos;eog %u&apos;" modified="2023-01-01T10:00:00.000000Z" count="4"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/u/shared.R" added="2023-01-01T10:00:00Z" modified="2023-01-01T10:00:00Z" visited="2023-01-01T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/x-r"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;gnome-text-editor %u&apos;" modified="2023-01-01T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

} // namespace

TEST(RecentlyUsedFile, StartsAListAndCountsUses)
{
    QTemporaryDir folder;
    // The share folder does not exist in the fresh temporary folder, so the first add has to make
    // it as well as the list.
    const QString list = folder.filePath(QStringLiteral("share/recently-used.xbel"));
    ASSERT_TRUE(RecentlyUsedFile::add(list, QStringLiteral("/p/my analysis.R"), QStringLiteral("text/x-r"), ourApp, when));
    ASSERT_TRUE(RecentlyUsedFile::add(list, QStringLiteral("/p/my analysis.R"), QStringLiteral("text/x-r"), ourApp, when));
    ASSERT_TRUE(RecentlyUsedFile::add(list, QStringLiteral("/p/b.Rmd"), QStringLiteral("text/markdown"), ourApp, when));
    // Two adds of one path give one bookmark with count 2, and the space in its name is written as
    // %20.
    EXPECT_EQ(bookmarks(list), (QList<Bookmark>{{"file:///p/my%20analysis.R", "text/x-r", {"Vesk=2"}},
                                                {"file:///p/b.Rmd", "text/markdown", {"Vesk=1"}}}));
}

TEST(RecentlyUsedFile, KeepsOtherApplicationsEntries)
{
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("recently-used.xbel"));
    {
        // The block's end closes the file, so the bytes are on disk before add reads them.
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(othersList);
    }
    ASSERT_TRUE(RecentlyUsedFile::add(list, QStringLiteral("/home/u/shared.R"), QStringLiteral("text/x-r"), ourApp, when));
    ASSERT_TRUE(RecentlyUsedFile::add(list, QStringLiteral("/home/u/new.R"), QStringLiteral("text/x-r"), ourApp, when));
    // The shared file keeps its place and "Text Editor=1" and gains "Vesk=1" beside it; the new
    // file goes last.
    EXPECT_EQ(bookmarks(list),
              (QList<Bookmark>{{"file:///home/u/photo.png", "image/png", {"Image Viewer=4"}},
                               {"file:///home/u/shared.R", "text/x-r", {"Text Editor=1", "Vesk=1"}},
                               {"file:///home/u/new.R", "text/x-r", {"Vesk=1"}}}));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<title>Holiday</title>"));
    EXPECT_TRUE(text.contains("<bookmark:group>Images</bookmark:group>"));
    file.close();

    ASSERT_TRUE(RecentlyUsedFile::removeApplication(list, QStringLiteral("Vesk")));
    // The new file had no application but ours, so its bookmark goes entirely, while the shared
    // one stays for the other application.
    EXPECT_EQ(bookmarks(list), (QList<Bookmark>{{"file:///home/u/photo.png", "image/png", {"Image Viewer=4"}},
                                                {"file:///home/u/shared.R", "text/x-r", {"Text Editor=1"}}}));
}

TEST(RecentlyUsedFile, NeverOverwritesAListItCannotRead)
{
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("recently-used.xbel"));
    // Both elements are left open, so the parser meets the end of the text too early.
    const QByteArray broken("<xbel version=\"1.0\"><bookmark href=\"file:///a\">");
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    EXPECT_FALSE(RecentlyUsedFile::add(list, QStringLiteral("/p/a.R"), QStringLiteral("text/x-r"), ourApp, when));
    EXPECT_FALSE(RecentlyUsedFile::removeApplication(list, QStringLiteral("Vesk")));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
    // A list that does not exist has nothing to remove, which counts as success.
    EXPECT_TRUE(RecentlyUsedFile::removeApplication(folder.filePath(QStringLiteral("none.xbel")), QStringLiteral("Vesk")));
}
