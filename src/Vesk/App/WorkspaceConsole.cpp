// The console's operations of the workspace: its input's focus and the
// width R formats for.
#include "App/Workspace.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>

#include <cmath>

namespace vesk {

void Workspace::focusConsole()
{
    EditorSession *session = m_consoleController->session();
    if (!session)
        return;
    VeskTextView *view = session->textView();
    // A text view without a window of its own to sit in is not on screen.
    if (view->window() == view)
        return;
    view->setFocus(Qt::OtherFocusReason);
}

void Workspace::askAnalyst()
{
    setConsoleAskMode(true);
    focusConsole();
}

void Workspace::consoleResized(qreal width, qreal fontSize)
{
    const qreal character = QFontMetricsF(SystemFonts::monospaced(fontSize)).horizontalAdvance(QLatin1Char('0'));
    if (!(character > 0) || !std::isfinite(width))
        return;
    const qint64 columns = std::max<qint64>(30, qint64((width - 36) / character));
    if (columns == m_consoleColumns)
        return;
    m_consoleColumns = columns;
    m_consoleWidthTimer.start();
}

void Workspace::refreshConsoleWidth()
{
    m_consoleWidthTimer.stop();
    m_session.request(QStringLiteral("setWidth"), {RArgument(m_consoleColumns)}, {}, this,
                      [](const Result<JSONValue> &) {});
}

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
