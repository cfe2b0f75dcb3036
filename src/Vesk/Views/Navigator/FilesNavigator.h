#pragma once

#include "Views/FoldingRowList.h"

#include <QPointer>
#include <QString>

#include <optional>

class QMenu;

namespace vesk {

class BusySpinner;
class FileListModel;
class FileTreeModel;
class RenameField;
class Workspace;

// The Files tab: the project folder's tree as a single-selection list, bound
// to the tree's selection, from which files open through the document
// store's route and folders open and close with the mouse and the arrow
// keys. The tree is rooted at the project folder, else at R's working
// directory, and follows both. Its state lives in the workspace's tree, so
// this view can be made anew each time the tab is shown.
class FilesNavigator : public FoldingRowList {
    Q_OBJECT
public:
    FilesNavigator(Workspace &workspace, QWidget *parent = nullptr, Clock clock = {});
    ~FilesNavigator() override;

    FileListModel &rows() const { return *m_rows; }
    // The folder the tree should have as its root now.
    QString rootFolder() const;
    // What the empty list shows: "spinner" (also while a filter waits for
    // folders not opened yet to be read), "No matches", "Empty folder", or
    // nothing while there are rows.
    QString emptyState() const;
    // The note under the list of what a filter has not searched.
    QLabel *searchNote() const { return m_searchNote; }
    // The row's name field while the tree renames a shown row.
    RenameField *renameField() const;
    // The context menu for the item, or for empty space with none; the
    // caller owns it.
    QMenu *fileMenu(const std::optional<QString> &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A row's id is its item's path; activating it opens a file or opens
    // or closes a folder.
    QString rowID(int row) const override;
    std::optional<Fold> fold(int row) const override;
    void toggle(int row) override;
    QRect chevronRect(int row, const QRect &rowRect) const override;
    void open(const QString &path) override;
    std::optional<QString> current() const override;
    void picked(int row) override;
    bool takeKey(const QKeyEvent &key) override;

private:
    void followRoot();
    void followFilter();
    void showSelection();
    void updateEmptyState();

    Workspace &m_workspace;
    FileTreeModel &m_tree;
    FileListModel *m_rows = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_searchNote = nullptr;
    bool m_removingRows = false;
    // Shows, places or takes away the rename field as the tree's renaming
    // marker and the rows change.
    void syncRenameField();
    void showFileMenu(const QPoint &at);
    QPointer<RenameField> m_renameField;
};

} // namespace vesk
