/*
 * Builds the context menu of the file tree for a file, a folder or the tree's root. The
 * constructor looks the path up once and picks the group of entries; each entry goes through
 * add(), which ties a closure to the workspace and runs it only if that still exists. The closures
 * hold copies of their path or URL, so they do not depend on the tree staying as it was. Entries
 * that act on R build a line of code and run it with the console as its origin.
 */
#include "Views/Navigator/FileMenu.h"

#include "App/Workspace.h"
#include "Panes/FileOperations.h"
#include "Documents/FileTypes.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FileTreeModel.h"
#include "R/RLiteral.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace vesk {

namespace {

// Files whose route is not the editor but that are text all the same.
bool alsoText(const QString &extension)
{
    // Entries are lower case and without the dot, so the caller has to pass the extension in that
    // form.
    static const QSet<QString> extensions{QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("html"),
                                          QStringLiteral("htm"), QStringLiteral("svg")};
    return extensions.contains(extension);
}

void runAsTyped(Workspace &workspace, const QString &code)
{
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1);
}

void showInFileManager(Workspace &workspace, const QString &path)
{
    // The platform may leave this hook unset, and the menu entry then does nothing.
    if (const auto &show = workspace.documents().platform().showInFileManager)
        show(path);
}

} // namespace

FileMenu::FileMenu(Workspace &workspace, const std::optional<QString> &path, QWidget *parent)
    : QMenu(parent), m_workspace(&workspace)
{
    setObjectName(QStringLiteral("fileMenu"));
    FileTreeModel &tree = workspace.files();
    // A path the tree does not know is treated like no path at all and gets the root's entries;
    // without a root as well, the menu stays empty.
    const std::optional<FileItem> item = path ? tree.item(*path) : std::nullopt;
    if (!item) {
        if (const std::optional<QString> &root = tree.root())
            addRootItems(*root);
        return;
    }
    if (item->isDirectory)
        addFolderItems(item->path);
    else
        addFileItems(item->path);
    addItemTail(item->path);
}

QAction *FileMenu::add(const QString &title, const char *name, std::function<void(Workspace &)> action)
{
    // The closure holds a guarded pointer of its own, as it runs later, when the workspace may be
    // gone; the action then gets a plain reference it need not check.
    QPointer<Workspace> workspace = m_workspace;
    QAction *made = addAction(title, this, [workspace, action = std::move(action)] {
        if (workspace)
            action(*workspace);
    });
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

void FileMenu::addRootItems(const QString &root)
{
    // The second argument tells a folder (true) from a file (false).
    add(QStringLiteral("New File"), "newFile", [root](Workspace &w) { w.fileOperations().createItem(root, false); });
    add(QStringLiteral("New Folder"), "newFolder", [root](Workspace &w) { w.fileOperations().createItem(root, true); });
    addSeparator();
    add(QStringLiteral("Refresh"), "refresh", [](Workspace &w) { w.files().refresh(); });
    add(QStringLiteral("Show in File Manager"), "showInFileManager",
        [root](Workspace &w) { showInFileManager(w, root); });
}

void FileMenu::addFolderItems(const QString &folder)
{
    add(QStringLiteral("New File"), "newFile", [folder](Workspace &w) { w.fileOperations().createItem(folder, false); });
    add(QStringLiteral("New Folder"), "newFolder", [folder](Workspace &w) { w.fileOperations().createItem(folder, true); });
    addSeparator();
    // The folder is changed by running setwd() in R, not by setting it in the workspace here.
    add(QStringLiteral("Set as Working Directory"), "setWorkingDirectory",
        [folder](Workspace &w) { runAsTyped(w, workingDirectoryCode(folder)); });
    add(QStringLiteral("Open as Project"), "openAsProject",
        [folder](Workspace &w) { w.openProject(QUrl::fromLocalFile(folder)); });
}

void FileMenu::addFileItems(const QString &file)
{
    const QUrl url = QUrl::fromLocalFile(file);
    // suffix() is the part after the last dot, and lowering it lets "Model.R" match the "r" tested
    // below.
    const QString extension = QFileInfo(file).suffix().toLower();
    const FileOpenRoute route = FileTypes::route(extension);
    add(QStringLiteral("Open"), "open", [url](Workspace &w) { w.documents().open(url, false); });
    if (route == FileOpenRoute::importData)
        add(QStringLiteral("Import Dataset"), "importDataset", [url](Workspace &w) { w.importData(url); });
    // This does not exclude the import entry: a csv file whose route is importData gets both.
    if (route == FileOpenRoute::sniff || alsoText(extension))
        add(QStringLiteral("Open as Text"), "openAsText", [url](Workspace &w) { w.documents().open(url, true); });
    if (extension == QStringLiteral("r")) {
        add(QStringLiteral("Source"), "source", [file](Workspace &w) {
            // The encoding is looked up when the entry is chosen, not when the menu opens, so it
            // is the one in force at that moment.
            runAsTyped(w, sourceCode(file, sourceEncoding(w.documents(), file)));
        });
    }
    add(QStringLiteral("Open with Default App"), "openExternally",
        [url](Workspace &w) { w.documents().openExternally(url); });
    addSeparator();
    // New items go beside the file: for "/p/a/b.R" the parent is "/p/a".
    const QString parent = QFileInfo(file).path();
    add(QStringLiteral("New File"), "newFile", [parent](Workspace &w) { w.fileOperations().createItem(parent, false); });
    add(QStringLiteral("New Folder"), "newFolder", [parent](Workspace &w) { w.fileOperations().createItem(parent, true); });
}

void FileMenu::addItemTail(const QString &path)
{
    addSeparator();
    add(QStringLiteral("Rename"), "rename", [path](Workspace &w) {
        // Selecting first makes the item being renamed the selected one too.
        w.files().setSelection(path);
        w.files().setRenaming(path);
    });
    add(QStringLiteral("Show in File Manager"), "showInFileManager",
        [path](Workspace &w) { showInFileManager(w, path); });
    // This closure ignores the workspace, yet add() still skips it once the workspace is gone.
    add(QStringLiteral("Copy Path"), "copyPath", [path](Workspace &) { QGuiApplication::clipboard()->setText(path); });
    addSeparator();
    add(QStringLiteral("Move to Trash"), "moveToTrash", [path](Workspace &w) { w.fileOperations().moveToTrash(path); });
}

QString FileMenu::workingDirectoryCode(const QString &folder)
{
    // The path goes through RLiteral because a quote or a backslash put in raw would break the R
    // call.
    return QStringLiteral("setwd(") + RLiteral::string(folder) + u')';
}

QString FileMenu::sourceCode(const QString &file, TextFileEncoding encoding)
{
    return QStringLiteral("source(") + RLiteral::string(file) + QStringLiteral(", encoding = ")
           + RLiteral::string(encoding.rName()) + u')';
}

TextFileEncoding FileMenu::sourceEncoding(const DocumentStore &documents, const QString &file)
{
    // A script the store holds decides by its own encoding; detection from the file on disk is
    // only for the rest.
    if (const std::shared_ptr<EditorDocument> script = documents.script(QUrl::fromLocalFile(file)))
        return script->encoding();
    return TextFileEncoding::detect(file);
}

} // namespace vesk
