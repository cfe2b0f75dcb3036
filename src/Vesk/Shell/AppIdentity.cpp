#include "Shell/AppIdentity.h"

#include <QGuiApplication>

namespace vesk::AppIdentity {

void name(const QString &version)
{
    QGuiApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vesk.Vesk"));
}

QIcon icon()
{
    return QIcon(QStringLiteral(":/vesk/org.vesk.Vesk.svg"));
}

} // namespace vesk::AppIdentity
