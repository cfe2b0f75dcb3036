/*
 * Answers questions about the navigator's tabs from one constant table. A lookup passes through
 * descriptor(), which uses the enum value as the row index, so the rows must stay in the enum's
 * order; compile-time checks enforce that. Going back from saved text to a tab searches the rows
 * instead.
 */
#include "Keys/NavigatorTab.h"

#include "Keys/TabTable.h"

#include <iterator>

namespace vesk::NavigatorTabs {

namespace {

constexpr auto Ctrl = Qt::ControlModifier;

// One row per tab, in the enum's order. Find's symbol has no filled variant.
constexpr Descriptor table[] = {
    {NavigatorTab::Files, "files", "Files", "folder", "folder.fill", KeyCommand::showFiles, Ctrl | Qt::Key_1},
    {NavigatorTab::Workspace, "workspace", "Workspace", "square.stack.3d.up", "square.stack.3d.up.fill",
     KeyCommand::showWorkspace, Ctrl | Qt::Key_2},
    {NavigatorTab::Packages, "packages", "Packages", "shippingbox", "shippingbox.fill", KeyCommand::showPackages,
     Ctrl | Qt::Key_3},
    {NavigatorTab::History, "history", "History", "clock", "clock.fill", KeyCommand::showHistory, Ctrl | Qt::Key_4},
    {NavigatorTab::Debug, "debug", "Debugger", "ladybug", "ladybug.fill", KeyCommand::showDebugger, Ctrl | Qt::Key_5},
    {NavigatorTab::Find, "find", "Find", "magnifyingglass", "magnifyingglass", KeyCommand::showFind, Ctrl | Qt::Key_6},
};

// The order check below also passes a table that lacks its last rows, so the length is checked on
// its own.
static_assert(std::size(table) == count, "every navigator tab has one row");
static_assert(TabTable::inEnumOrder(table), "the rows follow the enum");

} // namespace

const Descriptor &descriptor(NavigatorTab tab)
{
    return TabTable::row(table, tab);
}

QList<NavigatorTab> all()
{
    return TabTable::tabs(table);
}

QString rawValue(NavigatorTab tab)
{
    return QString::fromLatin1(descriptor(tab).rawValue);
}

QString title(NavigatorTab tab)
{
    return QString::fromUtf8(descriptor(tab).title);
}

QString symbol(NavigatorTab tab)
{
    return QString::fromLatin1(descriptor(tab).symbol);
}

QString selectedSymbol(NavigatorTab tab)
{
    return QString::fromLatin1(descriptor(tab).selectedSymbol);
}

KeyCommand command(NavigatorTab tab)
{
    return descriptor(tab).command;
}

// Compared case-sensitively with each row's rawValue: "debug" gives Debug, while its title
// "Debugger" gives none.
std::optional<NavigatorTab> fromRawValue(const QString &raw)
{
    return TabTable::fromRawValue(table, raw);
}

} // namespace vesk::NavigatorTabs
