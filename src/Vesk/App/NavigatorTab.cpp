/*
 * Gives each navigator tab its raw key, title and two icon names, and turns a key back into a tab.
 * The functions hold no state; fromRawValue() searches all() with rawValue(), and selectedSymbol()
 * builds on symbol().
 */
#include "App/NavigatorTab.h"

namespace vesk::NavigatorTabs {

QList<NavigatorTab> all()
{
    // Written out by hand: a tab added to the enum is not found by fromRawValue() until it is
    // listed here too, in the enum's order.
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
    // The one title that is more than its key capitalised: the key stays "debug", so neither can
    // be derived from the other.
    case NavigatorTab::Debug: return QStringLiteral("Debugger");
    case NavigatorTab::Find: return QStringLiteral("Find");
    }
    return {};
}

QString symbol(NavigatorTab tab)
{
    switch (tab) {
    case NavigatorTab::Files: return QStringLiteral("folder");
    case NavigatorTab::Workspace: return QStringLiteral("square.stack.3d.up");
    case NavigatorTab::Packages: return QStringLiteral("shippingbox");
    case NavigatorTab::History: return QStringLiteral("clock");
    case NavigatorTab::Debug: return QStringLiteral("ladybug");
    case NavigatorTab::Find: return QStringLiteral("magnifyingglass");
    }
    return {};
}

QString selectedSymbol(NavigatorTab tab)
{
    if (tab == NavigatorTab::Find)
        return symbol(tab);
    // For example, "folder" becomes "folder.fill".
    return symbol(tab) + QStringLiteral(".fill");
}

std::optional<NavigatorTab> fromRawValue(const QString &raw)
{
    // An unknown, empty or differently cased key matches no tab and gives nothing, so the caller
    // picks the fallback.
    for (NavigatorTab tab : all()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace vesk::NavigatorTabs
