#pragma once

#include "Keys/NavigatorTab.h"

#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

namespace vesk {

class NavigatorFilterField;
class Workspace;

// The bar under the navigator's Files, Workspace and Find panes: the Add
// menu (new scripts from templates, on the Files tab new files and folders
// in the tree's target folder, opening files and folders), the one
// filter text of those tabs, and the tab's own tail: the files actions on
// the Files tab, the list/map toggle on the Workspace tab.
class NavigatorFilterBar : public QWidget {
    Q_OBJECT
public:
    NavigatorFilterBar(Workspace &workspace, NavigatorTab tab, QWidget *parent = nullptr);

    QToolButton *addButton() const { return m_add; }
    QMenu *addMenu() const { return m_addMenu; }
    NavigatorFilterField *filterField() const { return m_field; }
    // The tab's tail; none on tabs without one.
    QWidget *tail() const { return m_tail; }
    // Puts New File and New Folder for the target folder of this moment in
    // the Add menu, on the Files tab while the tree has one.
    void rebuildFileItems();

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintIcons();

    Workspace &m_workspace;
    QToolButton *m_add = nullptr;
    QMenu *m_addMenu = nullptr;
    NavigatorFilterField *m_field = nullptr;
    QWidget *m_tail = nullptr;
    NavigatorTab m_tab;
    QAction *m_openSeparator = nullptr;
    QList<QAction *> m_fileItems;
};

} // namespace vesk
