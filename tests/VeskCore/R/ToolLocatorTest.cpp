/*
 * Checks which path ToolLocator reports when several copies of a tool could be found. Each test
 * creates a Tree, adds files at paths such as /usr/bin/pandoc below a temporary root, and asks a
 * locator for that root. The expected answers leave out the root, so they read like paths on a
 * real machine. Files are added in steps, and a fresh locator after each step shows how the answer
 * changes.
 */
#include "R/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vesk::ToolLocator;

namespace {

// A folder tree standing in for the file system's root.
class Tree {
public:
    // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function with an
    // expression, which a constructor cannot do.
    Tree() { EXPECT_TRUE(m_root.isValid()); }

    QString root() const { return m_root.path(); }
    // Makes a new locator on each call, so an answer reflects the files present at that moment.
    // The architecture is fixed here; a test that needs another one constructs ToolLocator itself.
    ToolLocator locator() const { return ToolLocator(root(), QStringLiteral("x86_64")); }

    // The path must start with "/", since it is appended directly to the root. A failed ASSERT in
    // here leaves just this helper, and the calling test goes on.
    void add(const QString &path, bool executable = true)
    {
        const QString full = root() + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // Set explicitly so that the execute bits depend on the argument and not on the umask of
        // whoever runs the tests.
        ASSERT_TRUE(file.setPermissions(permissions));
    }

private:
    // Deletes the whole tree when the Tree goes out of scope.
    QTemporaryDir m_root;
};

const QString appBundleTools = QStringLiteral("/Applications/RStudio.app/Contents/Resources/app/quarto/bin/tools");

} // namespace

TEST(ToolLocator, NothingInstalled)
{
    Tree tree;
    ToolLocator locator = tree.locator();
    EXPECT_EQ(locator.pandocDirectory(), std::nullopt);
    EXPECT_EQ(locator.bundledPandocDirectory(), std::nullopt);
    EXPECT_EQ(locator.quarto(), std::nullopt);
    EXPECT_EQ(locator.homebrew(), std::nullopt);
}

TEST(ToolLocator, BundledPandocOnly)
{
    Tree tree;
    tree.add(appBundleTools + QStringLiteral("/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), appBundleTools);
    EXPECT_EQ(tree.locator().bundledPandocDirectory(), appBundleTools);
}

TEST(ToolLocator, PandocOnTheSearchPathWins)
{
    Tree tree;
    tree.add(QStringLiteral("/usr/local/bin/pandoc"));
    tree.add(QStringLiteral("/usr/bin/pandoc"));
    tree.add(appBundleTools + QStringLiteral("/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), QStringLiteral("/usr/local/bin"));
    // The bundle does hold a pandoc here, yet the answer is empty: a bundled folder is reported
    // when the search falls back to it, not whenever it exists.
    EXPECT_EQ(tree.locator().bundledPandocDirectory(), std::nullopt);
}

TEST(ToolLocator, OnlyExecutableRegularFilesCount)
{
    Tree tree;
    tree.add(QStringLiteral("/usr/bin/pandoc"), false);
    // A directory named pandoc normally has execute bits too, so testing those bits alone would
    // accept it.
    ASSERT_TRUE(QDir().mkpath(tree.root() + QStringLiteral("/usr/local/bin/pandoc")));
    tree.add(QStringLiteral("/opt/quarto/bin/tools/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), QStringLiteral("/opt/quarto/bin/tools"));
    EXPECT_EQ(tree.locator().bundledPandocDirectory(), QStringLiteral("/opt/quarto/bin/tools"));

    // A link to an executable counts.
    tree.add(QStringLiteral("/opt/quarto/bin/quarto"));
    // The first argument is the existing file, the second the new link. The target includes the
    // temporary root so that the link resolves, and the expected answer is the link's own path.
    ASSERT_TRUE(QFile::link(tree.root() + QStringLiteral("/opt/quarto/bin/quarto"),
                            tree.root() + QStringLiteral("/usr/bin/quarto")));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/usr/bin/quarto"));
}

TEST(ToolLocator, QuartoPandocUsesTheArchitectureFolderFirst)
{
    Tree tree;
    tree.add(QStringLiteral("/opt/quarto/bin/tools/pandoc"));
    tree.add(QStringLiteral("/opt/quarto/bin/tools/x86_64/pandoc"));
    EXPECT_EQ(tree.locator().bundledPandocDirectory(), QStringLiteral("/opt/quarto/bin/tools/x86_64"));
    EXPECT_EQ(ToolLocator(tree.root(), QStringLiteral("aarch64")).bundledPandocDirectory(),
              QStringLiteral("/opt/quarto/bin/tools"));
    // The macOS bundles come before the Linux install.
    tree.add(QStringLiteral("/Applications/quarto/bin/tools/pandoc"));
    EXPECT_EQ(tree.locator().bundledPandocDirectory(), QStringLiteral("/Applications/quarto/bin/tools"));
}

// Each group adds its candidates from lowest to highest priority, so every addition must change
// the answer. Adding them the other way round would give the same answer each time and prove
// nothing about the order.
TEST(ToolLocator, CandidateOrder)
{
    Tree tree;
    tree.add(QStringLiteral("/home/linuxbrew/.linuxbrew/bin/quarto"));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/home/linuxbrew/.linuxbrew/bin/quarto"));
    tree.add(QStringLiteral("/opt/quarto/bin/quarto"));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/opt/quarto/bin/quarto"));
    tree.add(QStringLiteral("/usr/bin/quarto"));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/usr/bin/quarto"));
    tree.add(QStringLiteral("/Applications/quarto/bin/quarto"));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/Applications/quarto/bin/quarto"));
    tree.add(QStringLiteral("/usr/local/bin/quarto"));
    EXPECT_EQ(tree.locator().quarto(), QStringLiteral("/usr/local/bin/quarto"));

    tree.add(QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"));
    EXPECT_EQ(tree.locator().homebrew(), QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"));
    tree.add(QStringLiteral("/usr/local/bin/brew"));
    EXPECT_EQ(tree.locator().homebrew(), QStringLiteral("/usr/local/bin/brew"));
    tree.add(QStringLiteral("/opt/homebrew/bin/brew"));
    EXPECT_EQ(tree.locator().homebrew(), QStringLiteral("/opt/homebrew/bin/brew"));

    tree.add(QStringLiteral("/home/linuxbrew/.linuxbrew/bin/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), QStringLiteral("/home/linuxbrew/.linuxbrew/bin"));
    tree.add(QStringLiteral("/usr/bin/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), QStringLiteral("/usr/bin"));
    tree.add(QStringLiteral("/opt/homebrew/bin/pandoc"));
    EXPECT_EQ(tree.locator().pandocDirectory(), QStringLiteral("/opt/homebrew/bin"));
}
