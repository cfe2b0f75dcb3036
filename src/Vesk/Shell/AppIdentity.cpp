/*
 * Stores the name, version and desktop entry through static QGuiApplication setters, and builds
 * the icon from a Qt resource path.
 */
#include "Shell/AppIdentity.h"

#include <QGuiApplication>

namespace vesk::AppIdentity {

void name(const QString &version)
{
    QGuiApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));
}

QIcon icon()
{
    return QIcon(QStringLiteral(":/vesk/vesk.svg"));
}

} // namespace vesk::AppIdentity
