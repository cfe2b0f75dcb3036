// Creating, renaming and trashing files from the file list, over real
// folders: the rename field and its alerts, moves that never replace, the
// trash under a test data folder, and the file menu's variants.
#include "Documents/FileNameRules.h"
#include "Documents/FileTrash.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FileListModel.h"
#include "Panes/FileOperations.h"
#include "Panes/FileTreeModel.h"
#include "Views/Navigator/FileMenu.h"
#include "Views/Navigator/FilesActionsMenu.h"
#include "Views/Navigator/FilesNavigator.h"
#include "Views/Navigator/NavigatorFilterBar.h"
#include "Views/Navigator/RenameField.h"
#include "PathText.h"

#include "../Screens.h"
#include "WindowTestKit.h"
#include "ValueAssertions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// A project folder on disk with a workspace rooted in it and, once show() has run, a navigator
// over that workspace. The member order matters: root is made through the kit, and the navigator
// holds on to the workspace, so destruction has to run navigator, workspace, kit.
struct Files {
    WindowTestKit kit;
    QString root = kit.mkdir(QStringLiteral("project"));
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<FilesNavigator> navigator;

    // Given services replace the kit's usual workspace but still run on this kit's preferences.
    // The project is set here, so each test starts with a root unless it clears it.
    explicit Files(Workspace::Services *services = nullptr)
    {
        workspace = services ? std::make_unique<Workspace>(kit.preferences, *services) : kit.workspace();
        workspace->setProjectURL(QUrl::fromLocalFile(root));
    }
    QString path(const QString &name) const { return root + u'/' + name; }
    QString write(const QString &name, const QByteArray &bytes = "x <- 1\n")
    {
        return kit.write(QStringLiteral("project/") + name, bytes);
    }
    FileTreeModel &tree() { return workspace->files(); }
    // The navigator is made the active window because a widget gets keyboard focus only there, and
    // the tests check hasFocus() and lost focus. It returns once the root has been read, so rows
    // can be expected soon after.
    FilesNavigator &show()
    {
        navigator = std::make_unique<FilesNavigator>(*workspace);
        navigator->resize(260, 360);
        navigator->show();
        QApplication::setActiveWindow(navigator.get());
        EXPECT_TRUE(waitUntil([&] { return !tree().isLoadingRoot(); }));
        return *navigator;
    }
    RenameField *field() const { return navigator ? navigator->renameField() : nullptr; }
    // Polls until a visible field belongs to this very item; comparing the path keeps a field
    // still open for another item from passing.
    bool fieldShows(const QString &item)
    {
        return waitUntil([&] { return field() && field()->path() == item && field()->isVisible(); });
    }
    // Waits for both halves of a rename to end, the field in the view and the item the tree marks
    // as being renamed. Without a navigator there is no field, so only the tree's half counts.
    bool fieldGone()
    {
        return waitUntil([&] { return !field() && !tree().renaming(); });
    }
    // Reads the folder itself rather than the tree, hidden entries included, so a leftover of a
    // failed move would show up. The sort goes by character code: "B.R" comes before "a.R", and
    // expected lists must follow that order.
    QStringList names(const QString &folder = QString()) const
    {
        QStringList out = QDir(folder.isEmpty() ? root : folder)
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Paths come in the store's own order, with an empty string for a script that has no file.
    QStringList openScripts() const
    {
        QStringList paths;
        for (const std::shared_ptr<EditorDocument> &script : workspace->documents().scripts())
            paths.append(script->url() ? script->url()->toLocalFile() : QString());
        return paths;
    }
    // Starts renaming the item the way the file menu's Rename does.
    bool rename(const QString &item)
    {
        // The item has to be listed before its field can sit on a row, so this waits for the tree
        // first. If it never appears the result is false, even though the selection and the
        // renaming mark are set.
        const bool listed = waitUntil([&] { return tree().item(item).has_value(); });
        tree().setSelection(item);
        tree().setRenaming(item);
        return listed && fieldShows(item);
    }
};

// Separators come out as "-", so comparing with a list checks the grouping of a menu as well as
// its items.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// Finds an item by its exact text. A miss records a test failure naming the title and returns
// null.
QAction *action(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no " << title.toStdString();
    return nullptr;
}

// The trash of a test: Qt's own data folder in place of the user's, at
// `XDG_DATA_HOME`, and the current folder a clean one of its own.
struct TestTrash {
    // Declared first so that it is removed last, after the destructor has moved the process out of
    // it. The two old values are read by their initialisers, before the constructor body changes
    // the environment and the current folder.
    QTemporaryDir folder;
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QString oldCurrent = QDir::currentPath();
    QString data;

    explicit TestTrash(bool dataFolderExists = true)
    {
        // With false the path has two levels that do not exist, "missing" and "share", so the
        // trash code must make the whole chain itself.
        data = folder.filePath(dataFolderExists ? QStringLiteral("share") : QStringLiteral("missing/share"));
        if (dataFolderExists)
            QDir().mkpath(data);
        // Anything filed by a relative path by mistake lands in this folder, which starts empty,
        // and strayed() then lists it.
        QDir().mkpath(folder.filePath(QStringLiteral("started-here")));
        QDir::setCurrent(folder.filePath(QStringLiteral("started-here")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // In test mode Qt uses a data folder of its own and ignores XDG_DATA_HOME, so the mode
        // must be off for the folder above to be used.
        QStandardPaths::setTestModeEnabled(false);
    }
    ~TestTrash()
    {
        // Test mode is switched on here, not put back from a saved value. The current folder must
        // move away before the temporary folder is deleted.
        QStandardPaths::setTestModeEnabled(true);
        QDir::setCurrent(oldCurrent);
        // A null array means the variable was unset, which differs from set but empty, so it is
        // removed rather than set to an empty value.
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    }
    // The desktop trash keeps an item under files/ and its record under info/ with the same name
    // plus ".trashinfo"; the pair belongs together.
    QString files(const QString &name) const { return data + QStringLiteral("/Trash/files/") + name; }
    QString info(const QString &name) const
    {
        return data + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo");
    }
    QStringList strayed() const
    {
        return QDir(folder.filePath(QStringLiteral("started-here"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST(FileOperations, NewItemsAreNamedApartAndOpenIntoTheirRenameField)
{
    Files f;
    // Both names count as taken although they differ in case from what would be proposed:
    // "untitled.R" is there, "untitled 2.R" clashes with "Untitled 2.r", so the new file becomes
    // "untitled 3.R".
    f.write(QStringLiteral("untitled.R"));
    f.write(QStringLiteral("Untitled 2.r"));
    f.kit.mkdir(QStringLiteral("project/empty"));
    f.write(QStringLiteral("R/model.R"));
    f.show();
    // Four things now hide the file list: another tab, the assistant in the sidebar, a hidden
    // sidebar and a filter that matches nothing. createItem has to undo all four, or the new row
    // and its field could not be seen.
    f.workspace->viewState().setNavigatorTab(NavigatorTab::Workspace);
    f.workspace->viewState().setSidebarMode(SidebarMode::Assistant);
    f.workspace->viewState().setShowSidebar(false);
    f.workspace->viewState().setNavigatorFilter(QStringLiteral("zzz"));

    // The second argument chooses the kind: false makes a file, true a folder.
    f.workspace->fileOperations().createItem(f.root, false);
    const QString file = f.path(QStringLiteral("untitled 3.R"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(f.workspace->viewState().navigatorTab(), NavigatorTab::Files);
    EXPECT_EQ(f.workspace->viewState().sidebarMode(), SidebarMode::Navigator);
    EXPECT_TRUE(f.workspace->viewState().showSidebar());
    EXPECT_EQ(f.workspace->viewState().navigatorFilter(), QString());
    EXPECT_TRUE(f.tree().expanded().isEmpty()) << "the root is not expanded";
    EXPECT_EQ(f.tree().selection(), file);
    // The file exists already but is not opened yet. Its path is remembered here and opened when
    // the rename field closes, so the tab gets the final name.
    EXPECT_EQ(f.tree().openAfterRename(), file);
    ASSERT_TRUE(f.fieldShows(file));
    EXPECT_EQ(f.field()->text(), QStringLiteral("untitled 3.R"));
    // For a file the selection stops before the extension, so typing replaces the name and keeps
    // ".R".
    EXPECT_EQ(f.field()->selectedText(), QStringLiteral("untitled 3"));
    EXPECT_TRUE(f.field()->hasFocus());
    // Escape keeps the name and opens the new file all the same.
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(f.openScripts(), QStringList{file});
    EXPECT_EQ(f.tree().openAfterRename(), std::nullopt);

    // Folders in an empty folder, which opens; nothing opens after them.
    const QString empty = f.path(QStringLiteral("empty"));
    // A folder leaves nothing to open after the rename, which is why the list of open scripts is
    // the same at the end of this block. The second round finds "untitled folder" taken and moves
    // on to 2.
    f.workspace->fileOperations().createItem(empty, true);
    EXPECT_TRUE(f.tree().isExpanded(empty));
    ASSERT_TRUE(f.fieldShows(empty + QStringLiteral("/untitled folder")));
    EXPECT_EQ(f.field()->selectedText(), QStringLiteral("untitled folder"));
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());
    f.workspace->fileOperations().createItem(empty, true);
    ASSERT_TRUE(f.fieldShows(empty + QStringLiteral("/untitled folder 2")));
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());
    EXPECT_EQ(f.names(empty), (QStringList{"untitled folder", "untitled folder 2"}));
    EXPECT_EQ(f.openScripts(), QStringList{file});

    // New File on a file's menu goes next to the file; a name given with
    // Return opens under that name.
    ASSERT_HAS_VALUE(f.tree().item(f.path(QStringLiteral("R"))));
    // A folder's children are listed only after it is expanded, and fileMenu() treats a path that
    // is not listed as empty space, so the wait for model.R comes before the menu.
    f.tree().setExpanded(f.path(QStringLiteral("R")), true);
    const QString model = f.path(QStringLiteral("R/model.R"));
    ASSERT_TRUE(waitUntil([&] { return f.tree().item(model).has_value(); }));
    std::unique_ptr<QMenu> menu(f.navigator->fileMenu(model));
    action(*menu, QStringLiteral("New File"))->trigger();
    ASSERT_TRUE(f.fieldShows(f.path(QStringLiteral("R/untitled.R"))));
    f.field()->setText(QStringLiteral("fit.R"));
    QTest::keyClick(f.field(), Qt::Key_Return);
    ASSERT_TRUE(f.fieldGone());
    EXPECT_EQ(f.names(f.path(QStringLiteral("R"))), (QStringList{"fit.R", "model.R"}));
    // The path to open follows the rename: the file was made as untitled.R, and only fit.R is
    // opened. The earlier script keeps its place before it.
    EXPECT_EQ(f.openScripts(), (QStringList{file, f.path(QStringLiteral("R/fit.R"))}));
    EXPECT_EQ(f.tree().selection(), f.path(QStringLiteral("R/fit.R")));
}

// The target lies under closed folders (a path the Add menu or R gave):
// every one from the root down opens, so the new row, its name field and
// the list's keys work.
TEST(FileOperations, ANewItemUnderClosedFoldersOpensThemAll)
{
    Files f;
    // Once all is open the rows are a, b, c, the new folder, data.csv and z.R, numbered from 0.
    // The child indexes further down rely on this order.
    f.write(QStringLiteral("a/b/c/data.csv"));
    f.write(QStringLiteral("a/z.R"));
    f.show();
    const QString c = f.path(QStringLiteral("a/b/c"));
    ASSERT_FALSE(f.tree().isExpanded(f.path(QStringLiteral("a"))));

    // Nothing has been expanded, so the tree has not listed c when it is given as the target.
    f.workspace->fileOperations().createItem(c, true);
    const QString made = c + QStringLiteral("/untitled folder");
    EXPECT_TRUE(QFileInfo(made).isDir());
    for (const char *open : {"a", "a/b", "a/b/c"})
        EXPECT_TRUE(f.tree().isExpanded(f.path(QString::fromLatin1(open)))) << open;
    ASSERT_TRUE(f.fieldShows(made));
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());
    EXPECT_EQ(f.tree().selection(), made);
    ASSERT_TRUE(f.navigator->list()->hasFocus());
    // The folder's chevron for assistive technology: its row's action and
    // value, "Collapse c" while it is open.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.navigator->list());
    ASSERT_NE(list, nullptr);
    // Index 2 is c, below a and b; index 3 is the new folder and 4 is data.csv.
    QAccessibleInterface *folder = list->child(2);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(QAccessible::Value), QStringLiteral("expanded"));
    EXPECT_TRUE(folder->state().expandable && folder->state().expanded);
    ASSERT_NE(folder->actionInterface(), nullptr);
    EXPECT_EQ(folder->actionInterface()->actionNames(), QStringList{QStringLiteral("Collapse c")});
    EXPECT_TRUE(list->child(3)->actionInterface()->actionNames().contains(QStringLiteral("Expand untitled folder")));
    EXPECT_TRUE(list->child(4)->actionInterface()->actionNames().isEmpty()) << "data.csv is a file";
    // An arrow key moves on from the new row.
    QTest::keyClick(f.navigator->list(), Qt::Key_Up);
    EXPECT_TRUE(waitUntil([&] { return f.tree().selection() != made; }));
    // The new folder is row 3, and one step up is its parent c at row 2. The key works because
    // closing the field gave the focus back to the list.
    EXPECT_EQ(f.tree().selection(), f.path(QStringLiteral("a/b/c")));
    list = QAccessible::queryAccessibleInterface(f.navigator->list());
    list->child(2)->actionInterface()->doAction(QStringLiteral("Collapse c"));
    EXPECT_FALSE(f.tree().isExpanded(c));
    // The rows read as they stand after the fold, and again after it opens.
    const auto names = [&] {
        // Joins name and value with a space. A file has an empty value, so its entry ends in a
        // space, as in "z.R ".
        QStringList out;
        for (int i = 0; i < list->childCount(); ++i)
            out.append(list->child(i)->text(QAccessible::Name) + u' ' + list->child(i)->text(QAccessible::Value));
        return out;
    };
    // Folding c takes away its two rows, the new folder and data.csv, leaving four of six.
    EXPECT_EQ(names(), (QStringList{"a, folder expanded", "b, folder expanded", "c, folder collapsed", "z.R "}));
    list->child(2)->actionInterface()->doAction(QStringLiteral("Expand c"));
    // The children may come back a moment later, so the count is awaited before the rows are
    // compared.
    EXPECT_TRUE(waitUntil([&] { return list->childCount() == 6; }));
    EXPECT_EQ(names(), (QStringList{"a, folder expanded", "b, folder expanded", "c, folder expanded",
                                    "untitled folder, folder collapsed", "data.csv ", "z.R "}));
}

TEST(FileOperations, CreatingFailsWithoutTouchingTheTree)
{
    Files f;
    f.show();
    const QString gone = f.path(QStringLiteral("gone"));
    // The target folder was never made, so the file system refuses the new file. The alert names
    // the file that would have been created, not the folder.
    f.workspace->fileOperations().createItem(gone, false);
    ASSERT_TRUE(waitUntil([&] { return !f.kit.alerts.isEmpty(); }));
    EXPECT_EQ(f.kit.alerts.last().message, QStringLiteral("\u201Cuntitled.R\u201D can\u2019t be created."));
    EXPECT_FALSE(f.kit.alerts.last().informativeText.isEmpty());
    // A failed creation must leave neither a rename nor a file to open pending, since both would
    // point at a path that does not exist.
    EXPECT_EQ(f.tree().renaming(), std::nullopt);
    EXPECT_EQ(f.tree().openAfterRename(), std::nullopt);
}

TEST(FileOperations, RenameFieldCases)
{
    // One attempt at renaming a.R in a folder that also holds B.R. With fromReturn the name is
    // confirmed by the Return key, otherwise by moving the focus to the list.
    struct Case {
        const char *name;
        QString typed;
        bool fromReturn;
        // What the folder holds afterwards, besides "B.R".
        QStringList names;
        // The explaining alert's informative text; none for no alert.
        std::optional<QString> explained;
    };
    // The limit is 255 bytes for the whole name, extension included: 253 + 2 = 255 just fits and
    // 254 + 2 = 256 does not. The letters are ASCII, so characters and bytes are the same count
    // here.
    const QString long255 = QString(253, u'n') + QStringLiteral(".R");
    const QString long256 = QString(254, u'n') + QStringLiteral(".R");
    // A name that cannot be used is explained after Return but quietly dropped when the focus
    // leaves, and the file keeps its old name in both cases. The leading U+202E takes three bytes
    // in UTF-8, so that name is 258 bytes long although its visible part would fit.
    const Case cases[] = {
        {"trimmed", QStringLiteral("  analysis.R  "), true, {"analysis.R"}, std::nullopt},
        {"unchanged", QStringLiteral("a.R"), true, {"a.R"}, std::nullopt},
        {"empty", QString(), true, {"a.R"}, QStringLiteral("Enter a name.")},
        {"256 bytes", long256, true, {"a.R"}, QStringLiteral("The name is too long.")},
        {"255 bytes", long255, true, {long255}, std::nullopt},
        // The alert names it with its control written out.
        {"too long, led by a control", QStringLiteral("\u202E") + long255, true, {"a.R"},
         QStringLiteral("The name is too long.")},
        {"taken in another case, Return", QStringLiteral("b.R"), true, {"a.R"},
         QStringLiteral("\u201Cb.R\u201D already exists. Choose a different name.")},
        {"taken in another case, focus lost", QStringLiteral("b.R"), false, {"a.R"}, std::nullopt},
        {"acceptable, focus lost", QStringLiteral("c.R"), false, {"c.R"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each row, so a file renamed by one case is not there for the next.
        Files f;
        const QString item = f.write(QStringLiteral("a.R"), "a");
        // Its content differs from a.R's, so a rename that replaced it would show in the last
        // check, even if the name were still there.
        f.write(QStringLiteral("B.R"), "b");
        f.show();
        ASSERT_TRUE(f.rename(item));
        f.field()->setText(c.typed);
        if (c.fromReturn)
            QTest::keyClick(f.field(), Qt::Key_Return);
        else
            f.navigator->list()->setFocus();
        if (c.explained) {
            ASSERT_TRUE(waitUntil([&] { return !f.kit.alerts.isEmpty(); }));
            ASSERT_EQ(f.kit.alerts.size(), 1);
            // The message quotes the cleaned name, so spaces trimmed from the ends would not
            // appear in it, while the field below must still hold exactly what was typed.
            EXPECT_EQ(f.kit.alerts[0].message, QStringLiteral("\u201Ca.R\u201D can\u2019t be renamed to \u201C")
                                                   + PathText::displayName(FileNameRules::cleaned(c.typed))
                                                   + QStringLiteral("\u201D."));
            EXPECT_EQ(f.kit.alerts[0].informativeText, *c.explained);
            // The field is live again with what was typed.
            ASSERT_TRUE(waitUntil([&] { return f.field() && f.field()->hasFocus(); }));
            EXPECT_EQ(f.field()->text(), c.typed);
            EXPECT_FALSE(f.field()->isExplaining());
            // The tree still marks the item as being renamed, so the user can correct the name
            // without starting again.
            EXPECT_EQ(f.tree().renaming(), item);
        } else {
            ASSERT_TRUE(f.fieldGone());
            EXPECT_TRUE(f.kit.alerts.isEmpty());
        }
        // Sorted the same way as names(), since B.R comes first beside "a.R" and the other
        // lower-case names.
        QStringList expected = c.names;
        expected.append(QStringLiteral("B.R"));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.names(), expected);
        EXPECT_EQ(f.kit.read(f.path(QStringLiteral("B.R"))), "b");
    }
}

TEST(FileOperations, CaseOnlyRenamesNeverReplaceAnotherFile)
{
    {
        SCOPED_TRACE("alone: one move, and the open tab follows");
        Files f;
        const QString item = f.write(QStringLiteral("a.R"), "a");
        f.show();
        f.workspace->documents().open(QUrl::fromLocalFile(item));
        ASSERT_EQ(f.openScripts(), QStringList{item});
        ASSERT_TRUE(waitUntil([&] { return f.tree().item(item).has_value(); }));
        // The only entry matching "A.R" without regard to case is the item itself, so there is no
        // conflict. renameProblem only answers the question; the move happens in renameItem, which
        // returns the new path.
        EXPECT_EQ(f.workspace->fileOperations().renameProblem(item, QStringLiteral("A.R")), std::nullopt);
        EXPECT_EQ(f.workspace->fileOperations().renameItem(item, QStringLiteral("A.R")), f.path(QStringLiteral("A.R")));
        EXPECT_EQ(f.names(), QStringList{"A.R"});
        EXPECT_EQ(f.openScripts(), QStringList{f.path(QStringLiteral("A.R"))});
        EXPECT_TRUE(waitUntil([&] { return f.tree().item(f.path(QStringLiteral("A.R"))).has_value(); }));
    }
    {
        SCOPED_TRACE("beside a distinct A.R");
        Files f;
        const QString item = f.write(QStringLiteral("a.R"), "a");
        // This case needs a file system that tells upper and lower case apart, so that a.R and A.R
        // are two files. Here the match is a different file, and moving onto it would destroy it.
        f.write(QStringLiteral("A.R"), "other");
        f.show();
        const QString taken = QStringLiteral("\u201CA.R\u201D already exists. Choose a different name.");
        EXPECT_EQ(f.workspace->fileOperations().renameProblem(item, QStringLiteral("A.R")), taken);
        EXPECT_EQ(f.workspace->fileOperations().renameItem(item, QStringLiteral("A.R")), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !f.kit.alerts.isEmpty(); }));
        // Called directly, renameItem raises the alert itself, with the reason renameProblem gave
        // as its text. The heading leaves out the new name, unlike the one shown for the rename
        // field.
        EXPECT_EQ(f.kit.alerts[0], (WorkspaceAlert{QStringLiteral("\u201Ca.R\u201D can\u2019t be renamed."), taken,
                                                   {QStringLiteral("OK")}}));
        EXPECT_EQ(f.kit.read(item), "a");
        EXPECT_EQ(f.kit.read(f.path(QStringLiteral("A.R"))), "other");
    }
}

TEST(FileOperations, RenamingAFolderTakesItsOpenScriptsAndOpenSubfolders)
{
    Files f;
    const QString model = f.write(QStringLiteral("R/model.R"));
    const QString helper = f.write(QStringLiteral("R/sub/helper.R"));
    f.show();
    for (const QString &script : {model, helper})
        f.workspace->documents().open(QUrl::fromLocalFile(script));
    const QString folder = f.path(QStringLiteral("R"));
    // Both levels are opened, so the wait for helper.R shows that the tree has listed the
    // subfolder too before the folder is renamed.
    f.tree().setExpanded(folder, true);
    f.tree().setExpanded(folder + QStringLiteral("/sub"), true);
    ASSERT_TRUE(waitUntil([&] { return f.tree().item(helper).has_value(); }));

    ASSERT_TRUE(f.rename(folder));
    EXPECT_EQ(f.field()->selectedText(), QStringLiteral("R"));
    f.field()->setText(QStringLiteral("code"));
    QTest::keyClick(f.field(), Qt::Key_Return);
    ASSERT_TRUE(f.fieldGone());
    const QString code = f.path(QStringLiteral("code"));
    // The open documents now point below the new folder at both depths and in the same order. Had
    // they kept the old paths, a save would aim at a folder that is gone.
    EXPECT_EQ(f.openScripts(), (QStringList{code + QStringLiteral("/model.R"), code + QStringLiteral("/sub/helper.R")}));
    EXPECT_TRUE(f.tree().isExpanded(code));
    // The expanded state is kept by path, so the subfolder's entry has to be rewritten along with
    // that of the renamed folder.
    EXPECT_TRUE(f.tree().isExpanded(code + QStringLiteral("/sub")));
    EXPECT_EQ(f.tree().selection(), code);
    EXPECT_TRUE(waitUntil([&] { return f.tree().item(code + QStringLiteral("/sub/helper.R")).has_value(); }));
    EXPECT_EQ(f.openScripts().size(), 2) << "nothing else opened";
}

TEST(FileOperations, TrashAsksThenMovesToTheDesktopTrash)
{
    // Comes before the project, so the environment is in place before the workspace is built and
    // is put back only after the workspace is gone.
    TestTrash trash;
    Files f;
    const QString item = f.write(QStringLiteral("old.R"), "old");
    const QString kept = f.write(QStringLiteral("data/kept.csv"), "a\n");
    f.show();
    f.workspace->documents().open(QUrl::fromLocalFile(item));
    ASSERT_TRUE(waitUntil([&] { return f.tree().item(item).has_value(); }));

    // Cancel: nothing happens.
    f.tree().setSelection(item);
    // Answers are button positions in the order of the alert's buttons: 0 is Move to Trash and 1
    // is Cancel.
    f.kit.answers = {1};
    f.workspace->fileOperations().moveToTrash(item);
    ASSERT_TRUE(waitUntil([&] { return f.kit.alerts.size() == 1; }));
    EXPECT_EQ(f.kit.alerts[0], (WorkspaceAlert{QStringLiteral("Move \u201Cold.R\u201D to the Trash?"),
                                               QStringLiteral("You can put it back from the Trash in your file manager."),
                                               {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}}));
    EXPECT_TRUE(QFileInfo::exists(item));

    // The Delete key of the list asks the same; the selected file goes.
    f.navigator->list()->setFocus();
    QTest::keyClick(f.navigator->list(), Qt::Key_Delete);
    // No answer is queued this time, so the kit holds the question open until answer(0) confirms
    // it.
    ASSERT_TRUE(waitUntil([&] { return f.kit.held.size() == 1; }));
    f.kit.answer(0);
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_EQ(WindowTestKit::read(trash.files(QStringLiteral("old.R"))), "old");
    EXPECT_TRUE(QFileInfo(trash.info(QStringLiteral("old.R"))).isFile());
    // The rows were data and then old.R. With the last row gone there is none to take its place,
    // so the selection goes to the one before.
    EXPECT_EQ(f.tree().selection(), f.path(QStringLiteral("data"))) << "the row before the last one";
    ASSERT_EQ(f.workspace->documents().scripts().size(), 1);
    // The script's tab stays open after its file is trashed and is only marked as deleted, so its
    // text is not lost.
    EXPECT_EQ(f.workspace->documents().scripts()[0]->diskState(), DiskState::deleted);
    EXPECT_TRUE(waitUntil([&] { return !f.tree().item(item).has_value(); }));
    EXPECT_TRUE(trash.strayed().isEmpty());

    // Trashing a folder that holds the selection keeps the selection.
    f.tree().setSelection(kept);
    f.kit.answers = {0};
    f.workspace->fileOperations().moveToTrash(f.path(QStringLiteral("data")));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(f.path(QStringLiteral("data"))); }));
    EXPECT_TRUE(QFileInfo(trash.files(QStringLiteral("data/kept.csv"))).isFile());
    // The selected path no longer exists on disk. Only trashing the selected item itself moves the
    // selection here, not trashing a folder around it.
    EXPECT_EQ(f.tree().selection(), kept);

    // While a sheet is up: a beep and no alert.
    const qsizetype asked = f.kit.alerts.size();
    f.workspace->present({QStringLiteral("Busy"), QString(), {QStringLiteral("Stop"), QStringLiteral("Cancel")}},
                         [](int) {});
    ASSERT_TRUE(f.workspace->hasSheet());
    const QString other = f.write(QStringLiteral("other.R"));
    f.workspace->fileOperations().moveToTrash(other);
    // Gives a question that is raised late the chance to appear before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.kit.beeps, 1);
    EXPECT_EQ(f.kit.alerts.size(), asked + 1);
    EXPECT_TRUE(QFileInfo::exists(other));
    // Closes the sheet before the fixture is taken down.
    f.kit.answer(1);
}

TEST(FileOperations, TrashMakesAMissingDataFolderRatherThanFilingIntoTheCurrentOne)
{
    TestTrash trash(false);
    Files f;
    const QString item = f.write(QStringLiteral("old.R"), "old");
    f.kit.answers = {0};
    // The navigator is never shown in this test; the operation needs only the workspace.
    f.workspace->fileOperations().moveToTrash(item);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(item); }));
    EXPECT_EQ(WindowTestKit::read(trash.files(QStringLiteral("old.R"))), "old");
    // The data folder made on the way must not be readable by other users, as it will hold the
    // user's files.
    EXPECT_EQ(QFileInfo(trash.data).permissions() & QFileDevice::ReadOther, 0);
    EXPECT_TRUE(trash.strayed().isEmpty());
    EXPECT_EQ(f.kit.alerts.size(), 1) << "the question only";
}

TEST(FileOperations, FileMenuVariants)
{
    Files f;
    f.kit.mkdir(QStringLiteral("project/R"));
    // The odd cases are deliberate: "analysis.r" must still get Source and "data.CSV" must still
    // get Import Dataset, so the extension is matched without regard to case.
    for (const char *name : {"analysis.r", "data.CSV", "report.html", "LICENSE", "notes.qzx"})
        f.write(QString::fromLatin1(name));
    f.show();
    const QStringList tail{"-", "Rename", "Show in File Manager", "Copy Path", "-", "Move to Trash"};
    const QStringList newItems{"-", "New File", "New Folder"};
    // A file's menu is its own opening items, then the new items, then the shared tail. The last
    // two start with their own separator, so heads are written without one at the end.
    const auto file = [&](const QStringList &head) { return head + newItems + tail; };
    struct Case {
        const char *name;
        std::optional<QString> clicked;
        QStringList items;
    };
    // A path the tree no longer lists gets the menu of empty space, so no item can act on a file
    // that is gone. Source appears only for the script and Import Dataset only for the data file.
    const Case cases[] = {
        {"empty space", std::nullopt, {"New File", "New Folder", "-", "Refresh", "Show in File Manager"}},
        {"an item no longer listed", f.path(QStringLiteral("gone.R")),
         {"New File", "New Folder", "-", "Refresh", "Show in File Manager"}},
        {"a folder", f.path(QStringLiteral("R")),
         QStringList{"New File", "New Folder", "-", "Set as Working Directory", "Open as Project"} + tail},
        {"an R script", f.path(QStringLiteral("analysis.r")), file({"Open", "Source", "Open with Default App"})},
        {"a data file", f.path(QStringLiteral("data.CSV")),
         file({"Open", "Import Dataset", "Open as Text", "Open with Default App"})},
        {"a page", f.path(QStringLiteral("report.html")), file({"Open", "Open as Text", "Open with Default App"})},
        {"no extension", f.path(QStringLiteral("LICENSE")), file({"Open", "Open as Text", "Open with Default App"})},
        {"an unknown extension", f.path(QStringLiteral("notes.qzx")),
         file({"Open", "Open as Text", "Open with Default App"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMenu> menu(f.navigator->fileMenu(c.clicked));
        EXPECT_EQ(titles(*menu), c.items);
        // Each item in each variant is plain text and enabled: what does not apply to the clicked
        // item is left out rather than greyed.
        for (const QAction *item : menu->actions())
            EXPECT_TRUE(item->icon().isNull() && item->shortcut().isEmpty() && item->isEnabled());
    }
    Files none;
    none.workspace->setProjectURL(std::nullopt);
    EXPECT_TRUE(FileMenu(*none.workspace, std::nullopt).actions().isEmpty()) << "no root: no items";

    // The items act on what was clicked.
    std::unique_ptr<QMenu> script(f.navigator->fileMenu(f.path(QStringLiteral("analysis.r"))));
    // A known text goes in first, so the check afterwards shows that Copy Path replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    action(*script, QStringLiteral("Copy Path"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.path(QStringLiteral("analysis.r")));
    // The kit records the request in a list, which is what the next line compares.
    action(*script, QStringLiteral("Show in File Manager"))->trigger();
    EXPECT_EQ(f.kit.shownInFileManager, QStringList{f.path(QStringLiteral("analysis.r"))});
    action(*script, QStringLiteral("Rename"))->trigger();
    EXPECT_EQ(f.tree().selection(), f.path(QStringLiteral("analysis.r")));
    ASSERT_TRUE(f.fieldShows(f.path(QStringLiteral("analysis.r"))));
    EXPECT_EQ(f.field()->selectedText(), QStringLiteral("analysis"));
    // Keys of the list do nothing while the field is open.
    QTest::keyClick(f.navigator->list(), Qt::Key_Delete);
    // Lets a trash question raised by the Delete key come up, so that the empty alert list means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.kit.alerts.isEmpty());
    std::unique_ptr<QMenu> page(f.navigator->fileMenu(f.path(QStringLiteral("report.html"))));
    // The page is opened as a script in the editor, so its path joins the open scripts.
    action(*page, QStringLiteral("Open as Text"))->trigger();
    EXPECT_TRUE(f.openScripts().contains(f.path(QStringLiteral("report.html"))));
}

TEST(FileOperations, TheAddMenuAndTheFileActionsCreateInTheTargetFolder)
{
    Files f;
    const QString model = f.write(QStringLiteral("R/model.R"));
    f.show();
    // The same bar class serves both tabs. On the Workspace tab its menu offers only documents and
    // opening; New File and New Folder belong to the Files tab, where there is a target folder.
    NavigatorFilterBar workspaceBar(*f.workspace, NavigatorTab::Workspace);
    workspaceBar.rebuildFileItems();
    EXPECT_EQ(titles(*workspaceBar.addMenu()), (QStringList{"New R Script", "New R Markdown", "New Quarto Document",
                                                            "-", "Open\u2026", "Open Folder\u2026"}));
    NavigatorFilterBar bar(*f.workspace, NavigatorTab::Files);
    bar.rebuildFileItems();
    EXPECT_EQ(titles(*bar.addMenu()), (QStringList{"New R Script", "New R Markdown", "New Quarto Document", "-",
                                                   "New File", "New Folder", "-", "Open\u2026", "Open Folder\u2026"}));
    auto *actions = qobject_cast<FilesActionsMenu *>(bar.tail());
    ASSERT_NE(actions, nullptr);

    // The target is captured as the menus are built: a file's folder.
    f.tree().setExpanded(f.path(QStringLiteral("R")), true);
    ASSERT_TRUE(waitUntil([&] { return f.tree().item(model).has_value(); }));
    // With model.R selected the target is its folder R. The selection is cleared after both menus
    // are built, so a menu that looked the target up only when triggered would create in the root
    // and fail the checks below.
    f.tree().setSelection(model);
    bar.rebuildFileItems();
    actions->rebuild();
    f.tree().setSelection(std::nullopt);
    action(*actions->menu(), QStringLiteral("New File"))->trigger();
    ASSERT_TRUE(f.fieldShows(f.path(QStringLiteral("R/untitled.R"))));
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());
    // The Add menu was built before the other menu made its file, and it still holds R as its
    // target.
    action(*bar.addMenu(), QStringLiteral("New Folder"))->trigger();
    ASSERT_TRUE(f.fieldShows(f.path(QStringLiteral("R/untitled folder"))));
    QTest::keyClick(f.field(), Qt::Key_Escape);
    ASSERT_TRUE(f.fieldGone());

    // Without a root there is no target.
    Files none;
    // With no project there is nowhere to create, so the items for new files and for showing the
    // folder are missing and two remain.
    none.workspace->setProjectURL(std::nullopt);
    FilesActionsMenu rootless(*none.workspace);
    rootless.rebuild();
    EXPECT_EQ(titles(*rootless.menu()), (QStringList{"Refresh", "Collapse All"}));
}

TEST(FileOperations, Screens)
{
    // A second kit supplies the services so that its presenter can be taken out. It is declared
    // before the project and so outlives the workspace that uses them.
    WindowTestKit services;
    Workspace::Services real = services.services();
    // The workspace's own alerts, to look at.
    real.presenter = nullptr;
    Files f(&real);
    f.write(QStringLiteral("analysis.R"));
    f.write(QStringLiteral("B.R"));
    f.write(QStringLiteral("report.final.R"));
    f.write(QStringLiteral("data/cars.csv"), "a\n");
    f.write(QStringLiteral("R/model.R"));
    f.show();
    // Waits for a visible message box among the top-level windows and returns it, or null when the
    // wait runs out, which is why the callers check the pointer first.
    const auto openBox = [] {
        QMessageBox *found = nullptr;
        waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                    found = box;
            }
            return found != nullptr;
        });
        return found;
    };
    const QString report = f.path(QStringLiteral("report.final.R"));
    // The body runs once for each appearance over the same project, so every pass must end as it
    // began: the rename is given up, the trash question is refused and the report file is still
    // there.
    test::inBothAppearances([&](const QString &suffix) {
        ASSERT_TRUE(f.rename(report));
        EXPECT_EQ(f.field()->selectedText(), QStringLiteral("report.final"));
        test::saveScreen(*f.navigator, QStringLiteral("files-renaming") + suffix);

        // "b.R" clashes with B.R in another case, which brings up the explaining alert.
        f.field()->setText(QStringLiteral("b.R"));
        QTest::keyClick(f.field(), Qt::Key_Return);
        QMessageBox *explaining = openBox();
        ASSERT_NE(explaining, nullptr);
        EXPECT_EQ(explaining->text(), QStringLiteral("\u201Creport.final.R\u201D can\u2019t be renamed to \u201Cb.R\u201D."));
        test::saveScreen(*explaining, QStringLiteral("files-rename-explained") + suffix);
        explaining->buttons().first()->click();
        // The desktop gives the window back its activation.
        QApplication::setActiveWindow(f.navigator.get());
        ASSERT_TRUE(waitUntil([&] { return f.field() && f.field()->hasFocus(); }));
        QTest::keyClick(f.field(), Qt::Key_Escape);
        ASSERT_TRUE(f.fieldGone());

        f.workspace->fileOperations().moveToTrash(report);
        QMessageBox *question = openBox();
        ASSERT_NE(question, nullptr);
        test::saveScreen(*question, QStringLiteral("files-trash-question") + suffix);
        // Rejecting the box must count as Cancel. The wait for the alert to go matters because a
        // workspace that still shows one would refuse the next question.
        question->reject();
        ASSERT_TRUE(waitUntil([&] { return !f.workspace->showsAlert(); }));
        EXPECT_TRUE(QFileInfo::exists(report));

        // A file, a folder and no path at all; the last gives the menu of empty space.
        for (const auto &[name, path] : {std::pair{QStringLiteral("file"), std::optional<QString>(report)},
                                         std::pair{QStringLiteral("folder"), std::optional<QString>(f.path("data"))},
                                         std::pair{QStringLiteral("empty"), std::optional<QString>()}}) {
            std::unique_ptr<QMenu> menu(f.navigator->fileMenu(path));
            // The menu is never popped up, so its style and size have to be settled by hand before
            // it is drawn.
            menu->ensurePolished();
            menu->adjustSize();
            test::saveScreen(*menu, QStringLiteral("files-menu-") + name + suffix);
        }
    });
}

// The selection stays on the item a rename or a trash was about: the renamed
// row, or after a trash the row that took its place (the one before it when
// it was last), never the row the list moves to as one goes.
TEST(FileOperations, RenameAndTrashLeaveTheSelectionOnTheItemOrItsNeighbour)
{
    TestTrash trash;
    Files f;
    for (const char *name : {"a.R", "b.R", "c.R", "d.R"})
        f.write(QString::fromLatin1(name));
    f.show();
    // Reads the selection from the list widget, while selectedName reads it from the tree. Both
    // are checked, since the view could drift to another row while the tree holds the right path.
    // An empty string means that not exactly one row is selected.
    const auto listed = [&]() -> QString {
        const QModelIndexList rows = f.navigator->list()->selectionModel()->selectedIndexes();
        const auto *model = static_cast<const FileListModel *>(f.navigator->list()->model());
        return rows.size() == 1 ? QFileInfo(model->row(rows.first().row()).item.path).fileName() : QString();
    };
    const auto selectedName = [&] { return f.tree().selection() ? QFileInfo(*f.tree().selection()).fileName() : QString(); };

    // From b.R to z.R the row moves from second to last, so a selection kept by row number would
    // end up on c.R.
    ASSERT_TRUE(f.rename(f.path(QStringLiteral("b.R"))));
    f.field()->setText(QStringLiteral("z.R"));
    QTest::keyClick(f.field(), Qt::Key_Return);
    ASSERT_TRUE(f.fieldGone());
    ASSERT_TRUE(waitUntil([&] { return f.tree().item(f.path(QStringLiteral("z.R"))).has_value(); }));
    // A selection change that the list makes late, as its rows move, has to happen before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedName(), QStringLiteral("z.R"));
    EXPECT_EQ(listed(), QStringLiteral("z.R"));

    struct Case {
        const char *trashed;
        const char *selected;
    };
    // The rows are now a, c, d and z. Trashing a.R selects c.R, which takes its place; then z.R is
    // the last row, so the selection falls back to d.R. The second case builds on what the first
    // left.
    for (const Case &c : {Case{"a.R", "c.R"}, Case{"z.R", "d.R"}}) {
        SCOPED_TRACE(c.trashed);
        const QString item = f.path(QString::fromLatin1(c.trashed));
        f.tree().setSelection(item);
        f.kit.answers = {0};
        f.workspace->fileOperations().moveToTrash(item);
        ASSERT_TRUE(waitUntil([&] { return !f.tree().item(item).has_value(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(selectedName(), QString::fromLatin1(c.selected));
        EXPECT_EQ(listed(), QString::fromLatin1(c.selected));
    }
}

// The trash entry of a name no line-based reader could take raw: read back
// and put back by the trash format's rules (the Path percent-decoded).
TEST(FileOperations, TrashEntriesPercentEncodeThePathAndPutTheItemBack)
{
    TestTrash trash;
    Files f;
    // Between them the names hold quotes, a line break, spaces, a percent sign, a letter outside
    // ASCII and a number sign. A raw line break would split the Path line in two, and a raw "%"
    // would be decoded wrongly.
    const QStringList names = {QStringLiteral("it's \"quoted\".R"), QStringLiteral("two\nlines.R"),
                               QStringLiteral("50% caf\u00E9 #1.R")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString item = f.write(name, name.toUtf8());
        // Calls the trash directly, below the question and the tree, so no navigator or answer is
        // needed.
        const Result<QString> trashed = FileTrash::moveToTrash(item);
        ASSERT_HAS_VALUE(trashed) << trashed.error().message.toStdString();
        // The trashed item keeps its name as it is; only the path in its entry is encoded.
        EXPECT_EQ(*trashed, trash.files(name));
        EXPECT_FALSE(QFileInfo::exists(item));

        QFile entry(trash.info(name));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = entry.readAll().split('\n');
        ASSERT_EQ(lines.size(), 4) << "three lines and the last break";
        EXPECT_EQ(lines[0], "[Trash Info]");
        ASSERT_TRUE(lines[1].startsWith("Path="));
        // Skips the five characters of "Path=".
        const QByteArray encoded = lines[1].mid(5);
        // Only letters, digits, "-._~", the slash between folders and the percent sign of an
        // escape may stand raw. The line break, for one, becomes %0A and a percent sign %25.
        for (const char c : encoded)
            EXPECT_TRUE(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%").contains(c))
                << "raw " << c;
        // Only the shape of the date is checked, to the second and with no time zone after it.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                        .match(QString::fromLatin1(lines[2]))
                        .hasMatch())
            << lines[2].toStdString();

        // Putting it back: the decoded path is where it came from.
        const QString original = QFile::decodeName(QByteArray::fromPercentEncoding(encoded));
        EXPECT_EQ(original, item);
        // Restoring takes both steps, moving the item and removing its entry, since an entry
        // without its item would be left behind otherwise.
        ASSERT_TRUE(QFile::rename(*trashed, original));
        ASSERT_TRUE(QFile::remove(trash.info(name)));
        EXPECT_EQ(WindowTestKit::read(item), name.toUtf8());
    }

    // A second item of a name already in the trash gets an entry of its own.
    const QString again = f.write(QStringLiteral("old.R"), "first");
    // The earlier names were all put back, so old.R finds its name free in the trash. The second
    // one does not and becomes "old.R.2", the number going after the whole name, extension
    // included.
    ASSERT_HAS_VALUE(FileTrash::moveToTrash(again));
    f.write(QStringLiteral("old.R"), "second");
    const Result<QString> second = FileTrash::moveToTrash(again);
    ASSERT_HAS_VALUE(second);
    EXPECT_EQ(*second, trash.files(QStringLiteral("old.R.2")));
    EXPECT_EQ(WindowTestKit::read(*second), "second");
    // The entry takes the numbered name as well, "old.R.2.trashinfo", so each item can still be
    // matched to its own record.
    EXPECT_TRUE(QFileInfo(trash.info(QStringLiteral("old.R.2"))).isFile());
    EXPECT_TRUE(trash.strayed().isEmpty());
}
