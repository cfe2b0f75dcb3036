#include "App/NavigatorTab.h"

namespace vesk::NavigatorTabs {

QList<NavigatorTab> all()
{
    return {NavigatorTab::Files,   NavigatorTab::Workspace, NavigatorTab::Packages,
            NavigatorTab::History, NavigatorTab::Debug,     NavigatorTab::Find};
}

QString rawValue(NavigatorTab tab)
{
    switch (tab) {
    case NavigatorTab::Files: return QStringLiteral("files");
    case NavigatorTab::Workspace: return QStringLiteral("workspace");
    case NavigatorTab::Packages: return QStringLiteral("packages");
    case NavigatorTab::History: return QStringLiteral("history");
    case NavigatorTab::Debug: return QStringLiteral("debug");
    case NavigatorTab::Find: return QStringLiteral("find");
    }
    return {};
}

QString title(NavigatorTab tab)
{
    switch (tab) {
    case NavigatorTab::Files: return QStringLiteral("Files");
    case NavigatorTab::Workspace: return QStringLiteral("Workspace");
    case NavigatorTab::Packages: return QStringLiteral("Packages");
    case NavigatorTab::History: return QStringLiteral("History");
    case NavigatorTab::Debug: return QStringLiteral("Debugger");
    case NavigatorTab::Find: return QStringLiteral("Find");
    }
    return {};
}

} // namespace vesk::NavigatorTabs
