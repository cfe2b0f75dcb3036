/*
 * Holds a constant table that maps an inspector tab to the functions that build its pane and
 * supply its badge. Callers fetch a row through pane() and call its function pointers; the badge
 * pair is null for tabs without one, so it must be tested first. The lambdas capture nothing,
 * which lets them convert to plain function pointers in a constexpr table.
 */
#include "Views/Inspector/InspectorPanes.h"

#include "App/Workspace.h"
#include "Keys/TabTable.h"
#include "Panes/PlotStore.h"
#include "Views/Help/HelpPane.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Viewer/ViewerPane.h"
#include "Views/Web/WindowWebProfile.h"

#include <iterator>

namespace vesk::InspectorPanes {

namespace {

// One row per tab, in the enum's order.
constexpr Pane table[] = {
    {InspectorTab::Plots,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new PlotsPane(workspace, parent); },
     [](Workspace &workspace) {
         // Three pages give "3"; none gives an empty string, which hides the badge.
         const qsizetype count = workspace.plots().pages().size();
         return count > 0 ? QString::number(count) : QString();
     },
     [](Workspace &workspace, QObject *context, const std::function<void()> &changed) {
         QObject::connect(&workspace.plots(), &PlotStore::pagesChanged, context, changed);
     }},
    {InspectorTab::Help,
     [](Workspace &workspace, QWidget *parent) -> QWidget * {
         return new HelpPane(workspace, WindowWebProfile::of(parent, workspace), parent);
     },
     nullptr, nullptr},
    {InspectorTab::Viewer,
     [](Workspace &workspace, QWidget *parent) -> QWidget * {
         return new ViewerPane(workspace, WindowWebProfile::of(parent, workspace), parent);
     },
     nullptr, nullptr},
};

static_assert(std::size(table) == InspectorTabs::count, "every inspector tab has a pane");
// Keep new rows in enum order, or the build stops here.
static_assert(TabTable::inEnumOrder(table), "the rows follow the enum");

} // namespace

const Pane &pane(InspectorTab tab)
{
    return TabTable::row(table, tab);
}

} // namespace vesk::InspectorPanes
