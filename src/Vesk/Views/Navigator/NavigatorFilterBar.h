#pragma once

#include "App/NavigatorTab.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace vesk {

class NavigatorFilterField;
class Workspace;

// The bar under the navigator's Files, Workspace and Find panes: the Add
// menu (new scripts from templates, opening files and folders), the one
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

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintIcons();

    Workspace &m_workspace;
    QToolButton *m_add = nullptr;
    QMenu *m_addMenu = nullptr;
    NavigatorFilterField *m_field = nullptr;
    QWidget *m_tail = nullptr;
};

} // namespace vesk
