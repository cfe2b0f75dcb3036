/*
 * Builds a tool button whose drop-down menu acts on the file tree. Each time the menu is about to
 * show, its actions are thrown away and made again, with the target folder and root of that moment
 * copied into their handlers. Creating items goes through the workspace's file operations, while
 * refreshing and collapsing go straight to the tree. The icon is drawn in a palette colour and so
 * is made again when the palette changes.
 */
#include "Views/Navigator/FilesActionsMenu.h"

#include "App/Workspace.h"
#include "Panes/FileOperations.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileTreeModel.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>

namespace vesk {

FilesActionsMenu::FilesActionsMenu(Workspace &workspace, QWidget *parent)
    : QToolButton(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("filesActions"));
    setToolTip(QStringLiteral("File actions"));
    setAccessibleName(QStringLiteral("File actions"));
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("filesActionsMenu"));
    setMenu(m_menu);
    // The slot runs before the menu appears, so changes made to it there are already in what the
    // user sees.
    connect(m_menu, &QMenu::aboutToShow, this, &FilesActionsMenu::rebuild);
    // Filled once here as well, so the menu has its actions before it is first opened.
    rebuild();
    paintIcon();
}

void FilesActionsMenu::rebuild()
{
    // clear() also deletes the actions the menu owns, so no pointer to one may be kept across a
    // rebuild.
    m_menu->clear();
    FileTreeModel &tree = m_workspace.files();
    // The folder of this moment, not of the moment an item is chosen.
    if (const std::optional<QString> target = tree.targetFolder()) {
        // The handler holds a guarded pointer and does nothing if the workspace is gone by the
        // time it runs.
        QPointer<Workspace> workspace = &m_workspace;
        m_menu->addAction(QStringLiteral("New File"), this, [workspace, folder = *target] {
                  if (workspace)
                      workspace->fileOperations().createItem(folder, false);
              })->setObjectName(QStringLiteral("newFile"));
        m_menu->addAction(QStringLiteral("New Folder"), this, [workspace, folder = *target] {
                  if (workspace)
                      workspace->fileOperations().createItem(folder, true);
              })->setObjectName(QStringLiteral("newFolder"));
        m_menu->addSeparator();
    }
    QAction *refresh = m_menu->addAction(QStringLiteral("Refresh"), &tree, &FileTreeModel::refresh);
    refresh->setObjectName(QStringLiteral("refreshFiles"));
    QAction *collapse = m_menu->addAction(QStringLiteral("Collapse All"), &tree, &FileTreeModel::collapseAll);
    collapse->setObjectName(QStringLiteral("collapseAll"));
    // Follows the tree as the menu opens; with no folder expanded there is nothing to collapse.
    collapse->setEnabled(!tree.expanded().isEmpty());
    if (const std::optional<QString> root = tree.root()) {
        QAction *show = m_menu->addAction(QStringLiteral("Show in File Manager"), this, [this, folder = *root] {
            // The platform hook may be empty, in which case choosing the item does nothing.
            if (const auto &show = m_workspace.documents().platform().showInFileManager)
                show(folder);
        });
        show->setObjectName(QStringLiteral("showRootInFileManager"));
    }
}

void FilesActionsMenu::paintIcon()
{
    setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), SystemColors::secondaryLabel(palette()), 16));
}

void FilesActionsMenu::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The colour is fixed in the icon when it is made, so a switch between light and dark needs a
    // new one.
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

} // namespace vesk
