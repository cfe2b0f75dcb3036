#pragma once

#include <QPointer>
#include <QWidget>

namespace vesk {

class Workspace;
class WorkspaceMap;
class WorkspaceNavigator;

// The Workspace tab's content: the object list, or the object map while
// the workspace says so; swapped in place when that changes.
class WorkspacePane : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePane(Workspace &workspace, QWidget *parent = nullptr);

    // The one shown; the other is none.
    WorkspaceNavigator *list() const;
    WorkspaceMap *map() const;

private:
    void showChoice();

    Workspace &m_workspace;
    QPointer<WorkspaceNavigator> m_list;
    QPointer<WorkspaceMap> m_map;
};

} // namespace vesk
