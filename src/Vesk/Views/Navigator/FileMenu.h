#pragma once

#include "Documents/TextFileEncoding.h"

#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class DocumentStore;
class Workspace;

// The file list's context menu, built for what was clicked as it opens:
// for empty space (or an item the tree no longer lists) creating in and
// refreshing the root; for a folder creating in it, making it R's working
// directory or the project; for a file opening it by its route or as text,
// importing a data file, sourcing an R script, and creating beside it. An
// item's menu ends with Rename, Show in File Manager, Copy Path and Move to
// Trash. R hears of its actions as console code.
class FileMenu : public QMenu {
    Q_OBJECT
public:
    FileMenu(Workspace &workspace, const std::optional<QString> &path, QWidget *parent = nullptr);

    // The R lines the menu sends.
    static QString workingDirectoryCode(const QString &folder);
    static QString sourceCode(const QString &file, TextFileEncoding encoding);
    // The open script's encoding, edited or not; else what the file decodes
    // in.
    static TextFileEncoding sourceEncoding(const DocumentStore &documents, const QString &file);

private:
    void addRootItems(const QString &root);
    void addFolderItems(const QString &folder);
    void addFileItems(const QString &file);
    void addItemTail(const QString &path);
    QAction *add(const QString &title, const char *name, std::function<void(Workspace &)> action);

    QPointer<Workspace> m_workspace;
};

} // namespace vesk
