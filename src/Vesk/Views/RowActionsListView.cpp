/*
 * A list view that passes questions about row actions and expansion to the callbacks it was given,
 * and answers with nothing where a callback is unset. It also registers the factory that gives
 * such views their accessible interface.
 */
#include "Views/RowActionsListView.h"

#include "Views/RowActionsListAccessible.h"

#include <QAccessible>

namespace vesk {

namespace {

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    // Qt also asks with the names of base classes, so a subclass without an interface of its own
    // matches here.
    if (className == QLatin1String(RowActionsListView::staticMetaObject.className()))
        if (auto *view = qobject_cast<RowActionsListView *>(object))
            return new RowActionsListAccessible(view);
    return nullptr;
}

} // namespace

RowActionsListView::RowActionsListView(QWidget *parent) : QListView(parent)
{
    // The static makes the first view install the factory, once for the whole process.
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

QStringList RowActionsListView::actionNames(const QModelIndex &row) const
{
    return row.isValid() && m_actions.names ? m_actions.names(row) : QStringList();
}

void RowActionsListView::doAction(const QModelIndex &row, const QString &action)
{
    if (m_actions.run && actionNames(row).contains(action))
        m_actions.run(row, action);
}

void RowActionsListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // Emitted after the base call, so listeners that read model() get the new one.
    emit modelChanged();
}

std::optional<bool> RowActionsListView::isRowExpanded(const QModelIndex &row) const
{
    return row.isValid() && m_actions.expanded ? m_actions.expanded(row) : std::nullopt;
}

} // namespace vesk
