#pragma once

#include "Views/Navigator/ObjectRelations.h"
#include "Views/Navigator/RelationsTransition.h"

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

    // The relations the badges show; a new focus eases the badges in and
    // out, and the view repaints on the transition's changed().
    void setRelations(ObjectRelations relations) { m_transition->moveTo(std::move(relations)); }
    const ObjectRelations &relations() const { return m_transition->relations(); }
    RelationsTransition *transition() const { return m_transition; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    RelationsTransition *m_transition = nullptr;
};

} // namespace vesk
