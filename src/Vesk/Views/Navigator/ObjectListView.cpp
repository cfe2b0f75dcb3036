/*
 * Gives a tree view its accessible form and routes the opening of rows through two callbacks. The
 * first view built installs a factory through which Qt obtains an ObjectListAccessible. The action
 * queries and openRow() share canOpen(), which is false until setOpener() has supplied a
 * predicate, so a row offers "Open" under the same condition that lets it open.
 */
#include "Views/Navigator/ObjectListView.h"

#include "Views/Navigator/ObjectListAccessible.h"

#include <QAccessible>

namespace vesk {

namespace {

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    // Qt also asks with the names of base classes; null leaves the object to other factories.
    if (className == QLatin1String(ObjectListView::staticMetaObject.className()))
        if (auto *view = qobject_cast<ObjectListView *>(object))
            return new ObjectListAccessible(view);
    return nullptr;
}

} // namespace

ObjectListView::ObjectListView(QWidget *parent) : QTreeView(parent)
{
    // A static local is initialised once, so later views do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

void ObjectListView::setOpener(std::function<bool(const QModelIndex &)> canOpen,
                               std::function<void(const QModelIndex &)> open)
{
    m_canOpen = std::move(canOpen);
    m_open = std::move(open);
}

void ObjectListView::openRow(const QModelIndex &index)
{
    if (canOpen(index) && m_open)
        m_open(index);
}

std::optional<bool> ObjectListView::isRowExpanded(const QModelIndex &row) const
{
    // No value means that the row does not expand at all, as opposed to false for collapsed:
    // titles, which have no parent, and rows without children.
    if (!row.isValid() || !row.parent().isValid() || !model()->hasChildren(row))
        return std::nullopt;
    return isExpanded(row);
}

QStringList ObjectListView::actionNames(const QModelIndex &row) const
{
    return canOpen(row) ? QStringList{openAction()} : QStringList();
}

void ObjectListView::doAction(const QModelIndex &row, const QString &action)
{
    if (action == openAction())
        openRow(row);
}

QStringList ObjectListView::keyBindings(const QModelIndex &row, const QString &action) const
{
    return action == openAction() && canOpen(row) ? QStringList{QStringLiteral("Return")} : QStringList();
}

QAccessible::Role ObjectListView::rowRole(const QModelIndex &row) const
{
    // The group titles head their sections; they cannot be selected.
    if (!row.parent().isValid() && !(row.flags() & Qt::ItemIsSelectable))
        return QAccessible::Heading;
    return QAccessible::TreeItem;
}

} // namespace vesk
