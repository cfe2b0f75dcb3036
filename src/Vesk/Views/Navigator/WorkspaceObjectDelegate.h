#pragma once

#include "Views/Navigator/ObjectRelations.h"

#include <QStyledItemDelegate>

namespace vesk {

// Draws the workspace navigator's rows: a group's title as a section
// header, an object's label with its relation badge, a column's type badge
// and name.
class WorkspaceObjectDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int groupHeight = 26;
    static constexpr int columnHeight = 20;

    explicit WorkspaceObjectDelegate(QObject *parent = nullptr);

    // The relations the badges show; the view repaints after setting them.
    void setRelations(ObjectRelations relations) { m_relations = std::move(relations); }
    const ObjectRelations &relations() const { return m_relations; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    ObjectRelations m_relations;
};

} // namespace vesk
