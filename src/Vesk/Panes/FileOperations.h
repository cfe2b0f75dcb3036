#pragma once

#include "Support/WorkspaceAlert.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class DocumentStore;
class FileTreeModel;

// What the Files tab does to the project's files on disk: a new file or
// folder, renaming, and moving to the desktop's trash, with open scripts
// and the tree following. Main thread only.
class FileOperations : public QObject {
    Q_OBJECT
public:
    // The window's side of it.
    struct Host {
        // An alert with one button, shown from a task of its own.
        std::function<void(const QString &message, const QString &informativeText)> showProblem;
        std::function<void(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer)> present;
        // Whether the window shows a dialog of its own.
        std::function<bool()> hasSheet;
        // The Files tab in front, its column shown, its filter cleared.
        std::function<void()> showFiles;
        // The navigator's filter text, which the tree's rows follow.
        std::function<QString()> filter;
    };

    FileOperations(FileTreeModel &files, DocumentStore &documents, Host host, QObject *parent = nullptr);

    // A new file ("untitled.R") or folder ("untitled folder"), named apart
    // from the folder's entries in any case, shown on the Files tab with its
    // rename field open; a new file opens when its naming ends. Failures
    // are shown.
    void createItem(const QString &folder, bool isFolder);
    // Why the item cannot take the name, or none.
    std::optional<QString> renameProblem(const QString &item, const QString &name) const;
    // Renames on disk without ever replacing an entry; open scripts and the
    // tree follow. The new path, or none when nothing was renamed (the
    // user has been told why).
    std::optional<QString> renameItem(const QString &item, const QString &name);
    // Asks, then moves the item to the desktop's trash; beeps instead while
    // the window shows a sheet.
    void moveToTrash(const QString &item);

private:
    FileTreeModel &m_files;
    DocumentStore &m_documents;
    Host m_host;
};

} // namespace vesk
