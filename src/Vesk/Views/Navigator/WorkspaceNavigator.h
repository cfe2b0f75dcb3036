#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QModelIndex;
class QTreeView;

namespace vesk {

class ObjectMenu;
class RowHoverCards;
class Workspace;
class WorkspaceObjectDelegate;
class WorkspaceObjectModel;
struct REnvObject;

// The Workspace tab's object list: R's global environment in the groups
// Data, Values and Functions, narrowed by the navigator's filter. The
// pointer resting on an object focuses it, and the rows of its inputs and
// of what was made from it show a badge. Return and a double click open an
// object, the right button shows its menu, a drag carries its name as R
// source.
class WorkspaceNavigator : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceNavigator(Workspace &workspace, QWidget *parent = nullptr);

    QTreeView *list() const { return m_list; }
    WorkspaceObjectModel *model() const { return m_model; }
    WorkspaceObjectDelegate *delegate() const { return m_delegate; }
    // The line shown while the environment is empty; hidden otherwise.
    QLabel *emptyLine() const { return m_emptyLine; }
    // The menu the right button opens at a row; none off object rows.
    ObjectMenu *menuAt(const QModelIndex &index);
    // The hover cards of object rows and column rows.
    RowHoverCards *hoverCards() const { return m_cards; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void reset();
    // The name of the selected object row, if one is selected.
    std::optional<QString> selectedName() const;
    void showEmptyLine();
    void relationsChanged();
    void hover(const QModelIndex &index);
    void open(const QModelIndex &index);
    void expandGroups(int first, int last);

    Workspace &m_workspace;
    QTreeView *m_list = nullptr;
    WorkspaceObjectModel *m_model = nullptr;
    WorkspaceObjectDelegate *m_delegate = nullptr;
    QLabel *m_emptyLine = nullptr;
    // The object the pointer last entered.
    std::optional<QString> m_hovered;
    // The row whose card the pointer asks for: its token and qualifier.
    std::optional<std::pair<QString, std::optional<QString>>> m_cardRow;
    RowHoverCards *m_cards = nullptr;
    QPointer<ObjectMenu> m_menu;
    // The current row is being removed, and was selected.
    bool m_removedCurrent = false;
    bool m_removedSelection = false;
};

} // namespace vesk
