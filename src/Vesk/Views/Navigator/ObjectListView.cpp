#include "Views/Navigator/ObjectListView.h"

#include "Views/Navigator/ObjectListAccessible.h"

#include <QAccessible>

namespace vesk {

namespace {

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(ObjectListView::staticMetaObject.className()))
        if (auto *view = qobject_cast<ObjectListView *>(object))
            return new ObjectListAccessible(view);
    return nullptr;
}

} // namespace

ObjectListView::ObjectListView(QWidget *parent) : QTreeView(parent)
{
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

} // namespace vesk
