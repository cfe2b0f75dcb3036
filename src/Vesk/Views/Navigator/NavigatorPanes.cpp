#include "Views/Navigator/NavigatorPanes.h"

#include "Views/FindNavigator/FindNavigator.h"
#include "Views/Navigator/DebugNavigator.h"
#include "Views/Navigator/FilesNavigator.h"
#include "Views/Navigator/WorkspacePane.h"
#include "Views/History/HistoryPane.h"
#include "Views/Packages/PackagesPane.h"

namespace vesk::NavigatorPanes {

const QList<Pane> &table()
{
    static const QList<Pane> panes{
        {NavigatorTab::Files,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new FilesNavigator(workspace, parent); },
         true},
        {NavigatorTab::Workspace,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new WorkspacePane(workspace, parent); },
         true},
        {NavigatorTab::Debug,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new DebugNavigator(workspace, parent); },
         false},
        {NavigatorTab::Find,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new FindNavigator(workspace, parent); },
         true},
        {NavigatorTab::Packages,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new PackagesPane(workspace, parent); },
         false},
        {NavigatorTab::History,
         [](Workspace &workspace, QWidget *parent) -> QWidget * { return new HistoryPane(workspace, parent); },
         false},
    };
    return panes;
}

QList<NavigatorTab> tabs()
{
    QList<NavigatorTab> out;
    for (NavigatorTab tab : NavigatorTabs::all()) {
        if (find(tab))
            out.append(tab);
    }
    return out;
}

const Pane *find(NavigatorTab tab)
{
    for (const Pane &pane : table()) {
        if (pane.tab == tab)
            return &pane;
    }
    return nullptr;
}

NavigatorTab shown(NavigatorTab selected)
{
    return find(selected) ? selected : NavigatorTab::Files;
}

KeyCommand command(NavigatorTab tab)
{
    switch (tab) {
    case NavigatorTab::Files: return KeyCommand::showFiles;
    case NavigatorTab::Workspace: return KeyCommand::showWorkspace;
    case NavigatorTab::Packages: return KeyCommand::showPackages;
    case NavigatorTab::History: return KeyCommand::showHistory;
    case NavigatorTab::Debug: return KeyCommand::showDebugger;
    case NavigatorTab::Find: return KeyCommand::showFind;
    }
    return KeyCommand::showFiles;
}

} // namespace vesk::NavigatorPanes
