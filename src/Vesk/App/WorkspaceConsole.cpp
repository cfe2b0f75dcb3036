// Code from the console's history or an agent into the selected script.
#include "App/Workspace.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"

namespace vesk {

void Workspace::insertIntoScript(const QString &code)
{
    const QString text = code + QLatin1Char('\n');
    const std::optional<OpenItem> selected = m_documents->selected();
    if (!selected || !selected->isScript()) {
        std::shared_ptr<EditorDocument> script = m_documents->newScript(text, CodeLanguage::r, std::nullopt);
        script->controller().reveal(TextRange{text.size(), 0}, false);
        return;
    }
    const std::shared_ptr<EditorDocument> &script = selected->script();
    if (EditorSession *session = script->controller().session()) {
        const TextRange range = session->selection();
        session->textView()->applyEdit(range, text, TextRange{range.location + text.size(), 0},
                                       QStringLiteral("Insert"));
        return;
    }
    // An editor not on screen has no selection: the code goes at the end.
    QString updated = script->text();
    if (!updated.isEmpty() && !updated.endsWith(QLatin1Char('\n')))
        updated += QLatin1Char('\n');
    updated += text;
    script->setText(updated);
    script->controller().reveal(TextRange{updated.size(), 0}, false);
}

} // namespace vesk
