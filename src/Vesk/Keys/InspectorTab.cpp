/*
 * Keeps the inspector tabs' fixed data in one compile-time table, which the lookups below read by
 * tab or by raw value.
 */
#include "Keys/InspectorTab.h"

#include "Keys/TabTable.h"

#include <iterator>

namespace vesk::InspectorTabs {

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

// One row per tab, in the enum's order.
constexpr Descriptor table[] = {
    {InspectorTab::Plots, "plots", "Plots", "chart.xyaxis.line", KeyCommand::showPlots, Ctrl | Alt | Qt::Key_1},
    {InspectorTab::Help, "help", "Help", "book.closed", KeyCommand::showHelp, Ctrl | Alt | Qt::Key_2},
    {InspectorTab::Viewer, "viewer", "Viewer", "safari", KeyCommand::showViewer, Ctrl | Alt | Qt::Key_3},
};

// A tab added to the enum without a row here stops the build.
static_assert(std::size(table) == count, "every inspector tab has one row");
static_assert(TabTable::inEnumOrder(table), "the rows follow the enum");

} // namespace

// KeyBindings takes each tab's key from here for its window bindings, so changing a row's key
// changes the shortcut too.
const Descriptor &descriptor(InspectorTab tab)
{
    return TabTable::row(table, tab);
}

QList<InspectorTab> all()
{
    return TabTable::tabs(table);
}

QString rawValue(InspectorTab tab)
{
    return QString::fromLatin1(descriptor(tab).rawValue);
}

QString title(InspectorTab tab)
{
    // Read as UTF-8, so a title may hold non-ASCII letters; the raw value and symbol must stay
    // Latin-1.
    return QString::fromUtf8(descriptor(tab).title);
}

QString symbol(InspectorTab tab)
{
    return QString::fromLatin1(descriptor(tab).symbol);
}

KeyCommand command(InspectorTab tab)
{
    return descriptor(tab).command;
}

// Renaming a raw value in the table means window states saved with the old one no longer match a
// tab.
std::optional<InspectorTab> fromRawValue(const QString &raw)
{
    return TabTable::fromRawValue(table, raw);
}

} // namespace vesk::InspectorTabs
