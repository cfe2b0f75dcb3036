// The file list follows R's working directory while no project is open.
#include "Panes/FileTreeModel.h"
#include "R/RLiteral.h"
#include "Views/Navigator/FilesNavigator.h"

#include "WindowTestKit.h"

#include <QTest>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

TEST(FilesNavigatorR, SetwdReRootsTheTreeAndClearsSelectionAndExpansion)
{
    WindowTestKit kit;
    const QString first = kit.mkdir(QStringLiteral("first"));
    kit.mkdir(QStringLiteral("first/sub"));
    const QString second = kit.mkdir(QStringLiteral("second"));
    kit.write(QStringLiteral("second/moved.R"), "1\n");
    auto workspace = kit.workspace(true);
    workspace->startR(false);
    ASSERT_TRUE(waitUntil([&] { return workspace->session().status() == RSession::Status::idle(); }, 60000));
    // Not called again below, but it has to stay alive while the tree follows R. As it is declared
    // after the workspace it refers to, it is destroyed first.
    FilesNavigator navigator(*workspace);
    FileTreeModel &tree = workspace->files();

    // Runs setwd as console input and waits for both the new root and the end of its loading. With
    // the root alone, the rows could be read before they are filled.
    const auto setwd = [&](const QString &folder) {
        workspace->run(QStringLiteral("setwd(%1)").arg(RLiteral::string(folder)), ExecOrigin::console(), std::nullopt,
                       1);
        return waitUntil([&] { return tree.root() == folder && !tree.isLoadingRoot(); }, 60000);
    };
    ASSERT_TRUE(setwd(first));
    tree.setExpanded(first + QStringLiteral("/sub"), true);
    tree.setSelection(first + QStringLiteral("/sub"));
    ASSERT_TRUE(setwd(second));
    EXPECT_TRUE(tree.expanded().isEmpty());
    EXPECT_EQ(tree.selection(), std::nullopt);
    // The empty path asks for the top level. The count is asserted so that at(0) is not reached on
    // an empty list.
    ASSERT_EQ(tree.rows(QString()).size(), 1);
    EXPECT_EQ(tree.rows(QString()).at(0).item.path, second + QStringLiteral("/moved.R"));
    workspace->shutDown();
}
