#include "App/Workspace.h"

#include "GraphemeText.h"
#include "App/SyntaxChecker.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindModel.h"

#include <QTextCursor>

namespace vesk {

FindHost Workspace::findHost()
{
    // The model dies before the workspace, so the calls need no guard.
    FindHost host;
    host.documents = [this] { return m_documents.get(); };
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

void Workspace::showFindInFiles(bool replace)
{
    showNavigatorTab(NavigatorTab::Find);
    if (replace)
        m_find->setShowsReplace(true);
    const std::optional<OpenItem> selected = m_documents->selected();
    if (selected && selected->isScript()) {
        if (EditorSession *session = selected->script()->controller().session()) {
            // A selection over lines holds paragraph separators, not LFs.
            const QString text = session->textView()->textCursor().selectedText();
            const bool oneLine = !text.contains(u'\n') && !text.contains(QChar::ParagraphSeparator)
                                 && !text.contains(QChar::LineSeparator);
            if (!text.isEmpty() && oneLine && !GraphemeText::isLongerThan(text, FindModel::seedLimit))
                m_find->setQuery(text);
        }
    }
    m_find->setWantsFocus(true);
}

} // namespace vesk
