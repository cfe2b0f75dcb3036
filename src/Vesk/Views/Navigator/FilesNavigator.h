#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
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
class FilesNavigator : public QWidget {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    // A second activation of one item within this time is the same one.
    static constexpr qint64 repeatGuardMs = 400;

    FilesNavigator(Workspace &workspace, QWidget *parent = nullptr, Clock clock = {});
    ~FilesNavigator() override;

    QListView *list() const { return m_list; }
    FileListModel &rows() const { return *m_rows; }
    // The folder the tree should have as its root now.
    QString rootFolder() const;
    // What the empty list shows: "spinner" (also while a filter waits for
    // folders not opened yet to be read), "No matches", "Empty folder", or
    // nothing while there are rows.
    QString emptyState() const;
    // The note under the list of what a filter has not searched.
    QLabel *searchNote() const { return m_searchNote; }
    // Opens a listed file or opens or closes a listed folder.
    void activate(const QString &path);
    // The row's name field while the tree renames a shown row.
    RenameField *renameField() const;
    // The context menu for the item, or for empty space with none; the
    // caller owns it.
    QMenu *fileMenu(const std::optional<QString> &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether the key was used; an unused one goes on to the list.
    bool handleKey(int key);
    bool handleChevron(QEvent *event);
    void followRoot();
    void followFilter();
    void showSelection();
    void listSelectionChanged();
    void updateEmptyState();

    Workspace &m_workspace;
    FileTreeModel &m_tree;
    Clock m_clock;
    FileListModel *m_rows = nullptr;
    QListView *m_list = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_searchNote = nullptr;
    struct Activation {
        QString path;
        qint64 at;
    };
    std::optional<Activation> m_lastOpen;
    bool m_showingSelection = false;
    bool m_removingRows = false;
    // Shows, places or takes away the rename field as the tree's renaming
    // marker and the rows change.
    void syncRenameField();
    void showFileMenu(const QPoint &at);
    QPointer<RenameField> m_renameField;
};

} // namespace vesk
