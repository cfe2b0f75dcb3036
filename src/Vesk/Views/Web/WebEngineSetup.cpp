#include "Views/Web/WebEngineSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace vesk::WebEngineSetup {

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(helpScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool windowsNeedWebSurface(const QString &platformName)
{
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

void prepareWindows()
{
    // Qt reads this when it makes the first window; a choice the user made
    // stands.
    if (windowsNeedWebSurface(QGuiApplication::platformName()) && qEnvironmentVariableIsEmpty("QT_WIDGETS_RHI"))
        qputenv("QT_WIDGETS_RHI", "1");
}

} // namespace vesk::WebEngineSetup
