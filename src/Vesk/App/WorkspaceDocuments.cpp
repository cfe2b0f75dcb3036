#include "App/Workspace.h"

#include "Documents/DataImport.h"
#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"

namespace vesk {

void Workspace::showProblem(const QString &message, const QString &informativeText)
{
    const WorkspaceAlert alert{message, informativeText, {QStringLiteral("OK")}};
    QTimer::singleShot(0, this, guarded(this, [this, alert] { present(alert, [](int) {}); }));
}

void Workspace::showInViewer(const QUrl &url)
{
    // The same page again is loaded again: a report knitted anew to its
    // file is read from disk.
    if (m_viewState->viewerURL() == url) {
        m_viewState->reloadViewer();
        m_viewState->setViewerActivity(std::nullopt);
        m_viewState->setViewerProblem(std::nullopt);
    } else {
        m_viewState->setViewerURL(url);
    }
    m_viewState->setInspectorTab(InspectorTab::Viewer);
    m_viewState->setShowInspector(true);
}

void Workspace::importData(const QUrl &file)
{
    if (const std::optional<QString> code = DataImport::code(file.toLocalFile()))
        run(*code, ExecOrigin::console(), std::nullopt, 1);
}

} // namespace vesk
