/*
 * Gives Qt's accessibility an interface for package rows through a factory function, and adds one
 * named action to those of a plain widget. The action runs the same openIndex() as the double
 * click.
 */
#include "Views/Packages/PackageRowAccessible.h"

#include "Views/Packages/PackageRow.h"

namespace vesk {

namespace {

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    // Qt asks the factory about objects of other classes too; null lets it look further.
    if (className == QLatin1String(PackageRow::staticMetaObject.className()))
        if (auto *row = qobject_cast<PackageRow *>(object))
            return new PackageRowAccessible(row);
    return nullptr;
}

} // namespace

QString PackageRowAccessible::showDocumentation()
{
    return QStringLiteral("Show Documentation");
}

void PackageRowAccessible::install()
{
    // The static is initialised by the first call alone, so building many rows registers one
    // factory.
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

PackageRowAccessible::PackageRowAccessible(PackageRow *row) : QAccessibleWidget(row, QAccessible::ListItem)
{
}

QStringList PackageRowAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << showDocumentation();
}

void PackageRowAccessible::doAction(const QString &actionName)
{
    // The cast holds because the constructor accepts nothing but a PackageRow.
    if (actionName == showDocumentation())
        static_cast<PackageRow *>(widget())->openIndex();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList PackageRowAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == showDocumentation())
        return {};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace vesk
