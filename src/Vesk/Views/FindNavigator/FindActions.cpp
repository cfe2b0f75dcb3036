/*
 * Opens the Find tab and seeds its query from the editor's selection, then requests the focus
 * through the model, so the request also reaches a FindNavigator built only afterwards.
 */
#include "Views/FindNavigator/FindActions.h"

#include "GraphemeText.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"

#include <QTextCursor>

namespace vesk::FindActions {

void showFindInFiles(Workspace &workspace, bool replace)
{
    FindModel &find = workspace.find();
    workspace.viewState().showNavigatorTab(NavigatorTab::Find);
    if (replace)
        workspace.findReplacer().setShowsReplace(true);
    // Without a selected script that has a session, the former query stays.
    const std::optional<OpenItem> selected = workspace.documents().selected();
    if (selected && selected->isScript()) {
        if (EditorSession *session = selected->script()->controller().session()) {
            // A selection over lines holds paragraph separators, not LFs.
            const QString text = session->textView()->textCursor().selectedText();
            const bool oneLine = !text.contains(u'\n') && !text.contains(QChar::ParagraphSeparator)
                                 && !text.contains(QChar::LineSeparator);
            // An empty, multi-line or overlong selection is ignored, not cut, and leaves the query
            // alone.
            if (!text.isEmpty() && oneLine && !GraphemeText::isLongerThan(text, FindModel::seedLimit))
                find.setQuery(text);
        }
    }
    // Comes last, so the seeded text is in place when the field takes the focus and selects it.
    find.setWantsFocus(true);
}

} // namespace vesk::FindActions
