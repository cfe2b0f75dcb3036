#pragma once

#include <QToolButton>

class QMenu;

namespace vesk {

class Workspace;

// The "File actions" button at the end of the filter bar on the Files tab:
// New File and New Folder in the tree's target folder while it has one,
// Refresh, Collapse All (disabled while no folder is open) and, while the
// tree has a root, Show in File Manager for it. The menu is built from the
// tree's state each time it opens.
class FilesActionsMenu : public QToolButton {
    Q_OBJECT
public:
    explicit FilesActionsMenu(Workspace &workspace, QWidget *parent = nullptr);

    // Fills the menu as it is about to show.
    void rebuild();

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintIcon();

    Workspace &m_workspace;
    QMenu *m_menu = nullptr;
};

} // namespace vesk
