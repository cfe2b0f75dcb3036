/*
 * Holds the constant table that tells the tab bar and the navigator view how to handle each tab: a
 * function that makes the pane, a flag for the filter bar, and two functions for the alert. The
 * functions are lambdas without captures, which convert to plain function pointers, so the
 * workspace must be passed in at each call. The tab bar asks `alert` for the state and uses
 * `followAlert` to learn when to ask again.
 */
#include "Views/Navigator/NavigatorPanes.h"

#include "App/Workspace.h"
#include "Keys/TabTable.h"
#include "Views/FindNavigator/FindNavigator.h"
#include "Views/Navigator/DebugNavigator.h"
#include "Views/Navigator/FilesNavigator.h"
#include "Views/Navigator/WorkspacePane.h"
#include "Views/History/HistoryPane.h"
#include "Views/Packages/PackagesPane.h"

#include <iterator>

namespace vesk::NavigatorPanes {

namespace {

// One row per tab, in the enum's order.
constexpr Pane table[] = {
    {NavigatorTab::Files,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new FilesNavigator(workspace, parent); }, true,
     nullptr, nullptr},
    {NavigatorTab::Workspace,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new WorkspacePane(workspace, parent); }, true,
     nullptr, nullptr},
    {NavigatorTab::Packages,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new PackagesPane(workspace, parent); }, false,
     nullptr, nullptr},
    {NavigatorTab::History,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new HistoryPane(workspace, parent); }, false,
     nullptr, nullptr},
    // Alerting while R is paused in the debugger.
    {NavigatorTab::Debug,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new DebugNavigator(workspace, parent); }, false,
     [](Workspace &workspace) { return workspace.session().status().kind() == RSession::Status::Kind::Debugging; },
     [](Workspace &workspace, QObject *context, const std::function<void()> &changed) {
         // `context` is the receiver, so the connection ends when that object is destroyed and
         // `changed` may safely refer to it.
         QObject::connect(&workspace.session(), &RSession::statusChanged, context, changed);
     }},
    {NavigatorTab::Find,
     [](Workspace &workspace, QWidget *parent) -> QWidget * { return new FindNavigator(workspace, parent); }, true,
     nullptr, nullptr},
};

// A tab counted in NavigatorTabs::count but without a row here stops the build, and so do rows out
// of order.
static_assert(std::size(table) == NavigatorTabs::count, "every navigator tab has a pane");
static_assert(TabTable::inEnumOrder(table), "the rows follow the enum");

} // namespace

// Test `alert` and `followAlert` for null before calling them; `make` is set in every row.
const Pane &pane(NavigatorTab tab)
{
    return TabTable::row(table, tab);
}

} // namespace vesk::NavigatorPanes
