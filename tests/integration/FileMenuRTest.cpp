// The file menu's R actions against the real R: Source in each encoding the
// codec writes, Set as Working Directory with a path R must read escaped,
// Import Dataset and Open as Project.
#include "Documents/TextFileCodec.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FileTreeModel.h"
#include "Views/Navigator/FileMenu.h"

#include "LiveWorkspace.h"
#include "ValueAssertions.h"

#include <QAction>
#include <QFile>

using namespace vesk;
using test::waitUntil;

namespace {

// Finds the action by its object name and fires it as a click would. The menu is a local and is
// gone when this returns, so the callers check the effect afterwards through the workspace or R. A
// failed assertion here leaves only this helper: the test is marked failed but goes on.
void trigger(Workspace &workspace, const QString &path, const char *item)
{
    FileMenu menu(workspace, path);
    QAction *found = menu.findChild<QAction *>(QString::fromLatin1(item));
    ASSERT_NE(found, nullptr) << item << " for " << path.toStdString();
    found->trigger();
}

// Gives the same form as R's cat(utf8ToInt(x), sep = ","), so text is compared as plain digits and
// not through whatever encoding the console output has. "café" becomes 99,97,102,233 on both
// sides.
QString codePoints(const QString &text)
{
    QStringList points;
    for (char32_t point : text.toUcs4())
        points.append(QString::number(quint32(point)));
    return points.join(u',');
}

// Files are written behind the tree's back, so the parent folder is reloaded and then polled until
// the item appears. A folder below the root is expanded first; the root itself is not.
bool listed(FileTreeModel &tree, const QString &path)
{
    const QString folder = QFileInfo(path).path();
    if (!tree.isRoot(folder))
        tree.setExpanded(folder, true);
    tree.reload(folder);
    return waitUntil([&] { return tree.item(path).has_value(); });
}

} // namespace

TEST(FileMenuR, SourceWorkingDirectoryImportAndOpenAsProject)
{
    test::LiveWorkspace live;
    Workspace &workspace = *live.workspace;
    workspace.startR(false);
    ASSERT_TRUE(live.idle());
    const QString project = live.projectPath();
    FileTreeModel &tree = workspace.files();
    tree.setRoot(project);

    // Source reads each file in the encoding it was written in.
    const QString unicode = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");
    const QString western = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC");
    const QString latin = QString::fromUtf8("caf\xC3\xA9 \xC2\xBC");
    for (TextFileEncoding encoding : TextFileEncoding::allCases) {
        SCOPED_TRACE(encoding.rawValue().toStdString());
        // The text must be one the encoding can hold. The Chinese character needs a Unicode
        // encoding, the euro sign exists in windows-1252 but not in Latin-1, and the remaining
        // encodings get only é and ¼, both below code point 256.
        const QString value = encoding.isUnicode() ? unicode
                              : encoding == TextFileEncoding::windows1252 ? western
                                                                            : latin;
        const std::optional<QByteArray> bytes =
            TextFileCodec::encode(QStringLiteral("x <- \"") + value + QStringLiteral("\"\n"), encoding, LineEnding::lf);
        ASSERT_HAS_VALUE(bytes);
        const QString path = project + QStringLiteral("/script-") + encoding.rawValue() + QStringLiteral(".R");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
        file.close();
        ASSERT_TRUE(listed(tree, path));
        // Clears the value of the round before. Without this, a Source that did nothing would
        // leave the last x in place, and that could pass for this file's text.
        live.run(QStringLiteral("x <- NULL"));
        trigger(workspace, path, "source");
        const ExecResult read = live.run(QStringLiteral("cat(utf8ToInt(x), sep = \",\")"));
        EXPECT_EQ(read.output.trimmed(), codePoints(value));
    }
    // An open tab's encoding wins, edited or not.
    const QString latinFile = project + QStringLiteral("/script-latin1.R");
    // This file was written by the loop above, which names each script after its encoding's raw
    // value.
    workspace.documents().open(QUrl::fromLocalFile(latinFile));
    const std::shared_ptr<EditorDocument> tab = workspace.documents().script(QUrl::fromLocalFile(latinFile));
    ASSERT_NE(tab, nullptr);
    // Differs from the encoding the file was written in, so the next check can tell the tab's
    // answer from the file's.
    tab->setEncoding(TextFileEncoding::windows1252);
    EXPECT_EQ(FileMenu::sourceEncoding(workspace.documents(), latinFile), TextFileEncoding::windows1252);
    // The code handed to R names no byte order: utf16BE becomes plain "UTF-16".
    EXPECT_EQ(FileMenu::sourceCode(latinFile, TextFileEncoding::utf16BE),
              QStringLiteral("source(\"") + latinFile + QStringLiteral("\", encoding = \"UTF-16\")"));

    // Set as Working Directory, through a name R must be given escaped.
    const QString odd = project + QString::fromUtf8("/say \"caf\xC3\xA9\" \\ here");
    // Put into an R string as it stands, the quotes would end the literal early and the backslash
    // would start an escape, so setwd would fail or go elsewhere.
    ASSERT_TRUE(QDir().mkpath(odd));
    ASSERT_TRUE(listed(tree, odd));
    trigger(workspace, odd, "setWorkingDirectory");
    const ExecResult wd = live.run(QStringLiteral("cat(utf8ToInt(getwd()), sep = \",\")"));
    EXPECT_EQ(wd.output.trimmed(), codePoints(odd));
    // Compares with the code the menu itself builds, so a change in the escaping does not break
    // this check.
    EXPECT_NE(live.cellOf(FileMenu::workingDirectoryCode(odd)), nullptr) << "echoed as console code";

    // Import Dataset makes the object.
    const QString csv = project + QStringLiteral("/measurements.csv");
    QFile data(csv);
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // One header line and three rows of two columns, hence the "3 2" below. The object's name is
    // the file's name without its extension.
    data.write("a,b\n1,2\n3,4\n5,6\n");
    data.close();
    ASSERT_TRUE(listed(tree, csv));
    trigger(workspace, csv, "importDataset");
    const ExecResult rows = live.run(QStringLiteral("cat(nrow(measurements), ncol(measurements))"));
    EXPECT_EQ(rows.output.trimmed(), QStringLiteral("3 2"));

    // Open as Project switches, restarting R there after asking.
    const QString other = project + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(listed(tree, other));
    // Has to be set before the action is triggered, because the action asks before it switches.
    live.answer = 0;
    trigger(workspace, other, "openAsProject");
    // The project's URL and R's working directory are waited for separately, since one can change
    // before the other. Only then is R's idle state taken as that of the restarted session.
    ASSERT_TRUE(waitUntil([&] { return workspace.projectURL() == QUrl::fromLocalFile(other); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return workspace.environment().workingDirectory() == other; }, 60000));
    ASSERT_TRUE(live.idle());
    // The import above made this object in the old R, so its absence shows that the session is a
    // new one and that nothing was carried over.
    EXPECT_EQ(live.run(QStringLiteral("cat(exists(\"measurements\"))")).output.trimmed(), QStringLiteral("FALSE"));
}
