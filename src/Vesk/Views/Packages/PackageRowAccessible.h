#pragma once

#include <QAccessibleWidget>

namespace vesk {

class PackageRow;

// A package's row for assistive technology: what a double click does is
// its action "Show Documentation", beside the widget's own.
class PackageRowAccessible : public QAccessibleWidget {
public:
    static QString showDocumentation();

    explicit PackageRowAccessible(PackageRow *row);

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // Makes the factory known to Qt's accessibility, once.
    static void install();
};

} // namespace vesk
