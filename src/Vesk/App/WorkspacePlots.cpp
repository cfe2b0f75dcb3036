// The workspace's plots: the store and R's side of it, with what they tell
// the console and the inspector.
#include "App/Workspace.h"

#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"

namespace vesk {

void Workspace::setUpPlots()
{
    m_plots = std::make_unique<PlotStore>();
    m_plotSession = std::make_unique<PlotSession>(
        m_session, *m_plots, m_preferences,
        [this](SessionEvent::Kind kind, QObject *owner, EventHandler handler) {
            routeEvents(kind, owner, std::move(handler));
        });
    connect(m_plotSession.get(), &PlotSession::plotReported, this, [this](qint64 page, bool isNew) {
        m_console.append(ConsoleModel::Item::Plot{page});
        // The inspector's visibility is the user's.
        if (isNew)
            m_viewState->setInspectorTab(InspectorTab::Plots);
    });
    connect(m_plotSession.get(), &PlotSession::problem, this,
            [this](const WorkspaceAlert &alert) { present(alert, [](int) {}); });
}

} // namespace vesk
