/*
 * Builds the set of callbacks through which find in files reaches the documents, alerts and syntax
 * checker of its workspace. Each callback captures the workspace and reads its members when
 * called.
 */
#include "App/Workspace.h"

#include "App/SyntaxChecker.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindModel.h"

namespace vesk {

FindHost Workspace::findHost()
{
    // The parts die before the workspace, so the calls need no guard.
    FindHost host;
    host.documents = [this] { return m_documents.get(); };
    // Asked anew at each call, so a project opened later counts; without one, the working
    // directory serves.
    host.baseFolder = [this] { return m_projectURL ? m_projectURL->toLocalFile() : m_environment->workingDirectory(); };
    host.present = [this](const WorkspaceAlert &alert, WorkspaceAlert::Answer answer) {
        present(alert, std::move(answer));
    };
    host.showProblem = [this](const QString &message, const QString &informativeText) {
        showProblem(message, informativeText);
    };
    host.scheduleSyntaxCheck = [this](const std::shared_ptr<EditorDocument> &document, int delayMs) {
        m_syntax->schedule(document, delayMs);
    };
    return host;
}

} // namespace vesk
