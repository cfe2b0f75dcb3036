/*
 * Ties each inspector tab to a raw key, a title and an icon name, and finds a tab again from its
 * key. The lookup runs through all() and rawValue(), so keys are written in one place.
 */
#include "App/InspectorTab.h"

namespace vesk::InspectorTabs {

QList<InspectorTab> all()
{
    return {InspectorTab::Plots, InspectorTab::Help, InspectorTab::Viewer};
}

QString rawValue(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::Plots: return QStringLiteral("plots");
    case InspectorTab::Help: return QStringLiteral("help");
    case InspectorTab::Viewer: return QStringLiteral("viewer");
    }
    // Reached only by a value outside the enum, as each enumerator returns above; the result is
    // then a null string.
    return {};
}

QString title(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::Plots: return QStringLiteral("Plots");
    case InspectorTab::Help: return QStringLiteral("Help");
    case InspectorTab::Viewer: return QStringLiteral("Viewer");
    }
    return {};
}

QString symbol(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::Plots: return QStringLiteral("chart.xyaxis.line");
    case InspectorTab::Help: return QStringLiteral("book.closed");
    case InspectorTab::Viewer: return QStringLiteral("safari");
    }
    return {};
}

std::optional<InspectorTab> fromRawValue(const QString &raw)
{
    // The comparison is case-sensitive: "help" gives Help, while "Help" or an empty string gives
    // nothing.
    for (InspectorTab tab : all()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace vesk::InspectorTabs
