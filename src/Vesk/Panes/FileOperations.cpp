/*
 * Creates, renames and trashes entries of the file tree. The disk is changed first; only on
 * success are the selection, the tree and the open documents brought in line, while a failure is
 * shown through the host and leaves them as they were. Creating and renaming finish before they
 * return, whereas trashing asks a question and does its work when the answer arrives.
 */
#include "Panes/FileOperations.h"


#include "Documents/FileMover.h"
#include "Documents/FileNameRules.h"
#include "Documents/FileTrash.h"
#include "GuardedContinuation.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileTreeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>

namespace vesk {

namespace {

// Every name the folder holds, hidden ones too; empty when it cannot be
// read.
QStringList entryNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The row after the item and what it holds, else the row before it; none
// when it is not listed or alone.
std::optional<QString> neighbourRow(const QList<FileRow> &rows, const QString &path)
{
    const auto at = std::find_if(rows.cbegin(), rows.cend(), [&](const FileRow &row) { return row.item.path == path; });
    if (at == rows.cend())
        return std::nullopt;
    // The slash keeps "/ab" from counting as part of "/a". For rows "/a", "/a/x", "/b", trashing
    // "/a" picks "/b", and trashing "/b" picks "/a/x".
    const QString inside = path + u'/';
    const auto after = std::find_if(at + 1, rows.cend(), [&](const FileRow &row) {
        return !row.item.path.startsWith(inside);
    });
    if (after != rows.cend())
        return after->item.path;
    if (at != rows.cbegin())
        return (at - 1)->item.path;
    return std::nullopt;
}

} // namespace

FileOperations::FileOperations(FileTreeModel &files, DocumentStore &documents, Host host, QObject *parent)
    : QObject(parent), m_files(files), m_documents(documents), m_host(std::move(host))
{
}

void FileOperations::createItem(const QString &folder, bool isFolder)
{
    const QString parent = FileTreeModel::folderKey(folder);
    const QStringList names = entryNames(parent);
    const QString name = isFolder ? FileNameRules::uniqueName(QStringLiteral("untitled folder"), std::nullopt, names)
                                  : FileNameRules::uniqueName(QStringLiteral("untitled"), QStringLiteral("R"), names);
    // The root already ends in a slash, so joining it the usual way would give "//name".
    const QString path = parent == QStringLiteral("/") ? u'/' + name : parent + u'/' + name;
    QString failure;
    if (isFolder) {
        // One level only, so a vanished parent fails rather than comes back.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
            failure = qt_error_string(errno);
    } else {
        // Fails rather than replaces a file of that name made meanwhile.
        QFile file(path);
        // Opening is enough to create the empty file; it closes when the object leaves scope.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            failure = file.errorString();
    }
    // A null string means success, so an error with an empty message would still be reported.
    if (!failure.isNull()) {
        m_host.showProblem(DocumentStore::quoted(name) + QStringLiteral(" can\u2019t be created."), failure);
        return;
    }
    m_host.showFiles();
    FileTreeModel &tree = m_files;
    // Every closed folder down to it opens, or the new row and its name
    // field would have nowhere to show.
    tree.expandPath(parent);
    // The reload is asked for before the path is selected and put into renaming, since both
    // concern a row the tree did not have before.
    tree.reload(parent);
    tree.setSelection(path);
    tree.setRenaming(path);
    // Only a script is noted for opening after its renaming; a new folder passes none.
    tree.setOpenAfterRename(isFolder ? std::nullopt : std::optional<QString>(path));
}

std::optional<QString> FileOperations::renameProblem(const QString &item, const QString &name) const
{
    const QFileInfo info(FileTreeModel::folderKey(item));
    // The folder is read from disk at each call, so names that appeared since the last listing
    // count too.
    return FileNameRules::problem(name, entryNames(info.path()), info.fileName());
}

std::optional<QString> FileOperations::renameItem(const QString &item, const QString &name)
{
    const QString from = FileTreeModel::folderKey(item);
    const QFileInfo info(from);
    const QString current = info.fileName();
    const QString trimmed = FileNameRules::cleaned(name);
    const QString failed = DocumentStore::quoted(current) + QStringLiteral(" can\u2019t be renamed.");
    if (const std::optional<QString> problem = renameProblem(from, trimmed)) {
        m_host.showProblem(failed, *problem);
        return std::nullopt;
    }
    // An unchanged name succeeds without touching the disk. An empty result is kept for failures,
    // which have already been shown by then.
    if (trimmed == current)
        return from;
    const QString parent = info.path();
    const QString to = parent == QStringLiteral("/") ? u'/' + trimmed : parent + u'/' + trimmed;
    // The rename is handed over as a callback, so the document store decides when it runs. It
    // captures local variables by reference and must therefore run before moveFile() returns.
    const Result<void> moved = m_documents.moveFile(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to),
                                                    [&] { return FileMover().rename(from, to); });
    if (!moved) {
        m_host.showProblem(failed, moved.error().message);
        return std::nullopt;
    }
    m_files.itemMoved(from, to);
    return to;
}

void FileOperations::moveToTrash(const QString &item)
{
    // The question is not put on top of a sheet that is already open.
    if (m_host.hasSheet()) {
        m_documents.platform().beep();
        return;
    }
    const QString path = FileTreeModel::folderKey(item);
    const QString name = QFileInfo(path).fileName();
    // The question waits for the next turn of the event loop, so the caller returns first. Path
    // and name are captured by value because these locals are gone by then.
    QTimer::singleShot(0, this, guarded(this, [this, path, name] {
        const WorkspaceAlert question{QStringLiteral("Move ") + DocumentStore::quoted(name) + QStringLiteral(" to the Trash?"),
                                      QStringLiteral("You can put it back from the Trash in your file manager."),
                                      {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}};
        m_host.present(question, guarded(this, [this, path, name](int answer) {
            // 0 stands for the first button, "Move to Trash"; any other answer leaves the file
            // alone.
            if (answer != 0)
                return;
            // The selection goes to the next row, or the one before the
            // last, as in a file manager.
            const std::optional<QString> neighbour =
                neighbourRow(m_files.rows(m_host.filter()), path);
            // The neighbour is worked out before this call, while the item's row can still be
            // found in the list.
            const Result<QString> trashed = FileTrash::moveToTrash(path);
            if (!trashed) {
                m_host.present({DocumentStore::quoted(name) + QStringLiteral(" can\u2019t be moved to the Trash."),
                                trashed.error().message,
                                {QStringLiteral("OK")}},
                               [](int) {});
                return;
            }
            FileTreeModel &tree = m_files;
            // The user may have selected something else while the question was open, and that
            // choice is kept. Without a neighbour the selection becomes empty.
            if (tree.selection() == path)
                tree.setSelection(neighbour);
            tree.reload(QFileInfo(path).path());
            m_documents.fileTrashed(QUrl::fromLocalFile(path));
        }));
    }));
}

} // namespace vesk
