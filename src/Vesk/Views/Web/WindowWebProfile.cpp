/*
 * Finds a window's web profile by a fixed object name among the window's direct children, and
 * makes it when there is none. The help handler hangs under the profile and is found the same way.
 */
#include "Views/Web/WindowWebProfile.h"

#include "App/Workspace.h"
#include "Views/Web/HelpSchemeHandler.h"
#include "Views/Web/WebEngineSetup.h"

#include <QWebEngineProfile>
#include <QWidget>

namespace vesk::WindowWebProfile {

namespace {
const char profileName[] = "vesk-web-profile";
const char handlerName[] = "vesk-help-scheme";
} // namespace

QWebEngineProfile *of(QWidget *widget, Workspace &workspace)
{
    QWidget *window = widget->window();
    // From here on `workspace` no longer matters: the handler keeps the help model it was made
    // with.
    if (auto *existing = window->findChild<QWebEngineProfile *>(QLatin1String(profileName), Qt::FindDirectChildrenOnly))
        return existing;
    auto *profile = new QWebEngineProfile(window);
    profile->setObjectName(QLatin1String(profileName));
    // Installing a handler does not pass on its ownership, so the profile is made its parent.
    auto *handler = new HelpSchemeHandler(workspace.help(), profile);
    handler->setObjectName(QLatin1String(handlerName));
    profile->installUrlSchemeHandler(WebEngineSetup::helpScheme, handler);
    return profile;
}

HelpSchemeHandler *helpScheme(QWebEngineProfile *profile)
{
    return profile->findChild<HelpSchemeHandler *>(QLatin1String(handlerName), Qt::FindDirectChildrenOnly);
}

} // namespace vesk::WindowWebProfile
