/*
 * Turns editor commands into R code handed to run(), with its origin, a file label and the line
 * the code starts at. perform() picks the code from the selection, statement, section or chunk,
 * while runAll() and source() take the whole script. source() knits R Markdown; another script is
 * saved first if it has a file that is out of date, then sourceSaved() has R read that file and
 * sends the breakpoints again. A proposal waiting for review stops a command before it runs code.
 */
#include "App/Workspace.h"

#include "App/RmdChunks.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/TextLines.h"
#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"
#include "R/RLiteral.h"

#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

const QString runningTheScript = QStringLiteral("running the script");

} // namespace

// A script never saved has no path, so its title stands in as the label.
QString Workspace::runFile(const EditorDocument &document)
{
    return document.url() ? document.path() : document.title();
}

void Workspace::perform(EditorCommand command, const std::shared_ptr<EditorDocument> &document)
{
    if (command == EditorCommand::submit || !document)
        return;
    const QString reason =
        command == EditorCommand::inlineAssist ? QStringLiteral("asking for another change") : runningTheScript;
    if (m_proposals->waitsForReview(*document, reason))
        return;

    EditorDocument &doc = *document;
    CodeEditorController &controller = doc.controller();
    const ExecOrigin origin = ExecOrigin::editor(doc.title());
    switch (command) {
    case EditorCommand::runLineOrSelection: {
        QString selected;
        qint64 start = 0;
        if (EditorSession *session = controller.session()) {
            // Typing not yet handed to the document counts.
            session->flushPendingChanges();
            const TextRange selection = session->selection();
            selected = session->text().mid(selection.location, selection.length);
            start = selection.location;
        }
        // A selection of nothing but whitespace counts as none, and the statement at the cursor is
        // run instead. Other selections go untrimmed, so leading blank lines still agree with the
        // start line.
        if (!selected.trimmed().isEmpty()) {
            // The offset was taken in the session's text but is looked up in the document's, which
            // is why the flush has to come first.
            run(selected, origin, runFile(doc), TextLines::line(start, doc.text()));
            return;
        }
        const CodeEditorController::Statement statement = controller.currentStatement();
        const QString code = statement.text.trimmed();
        // A chunk's fence is no R code.
        if (!code.isEmpty() && !(doc.language() == CodeLanguage::rMarkdown && code.startsWith(QLatin1String("```"))))
            run(code, origin, runFile(doc), statement.startLine);
        // Reached even when the statement was empty or a fence, so that repeating the command does
        // not stick there.
        controller.moveCursorToNextStatement();
        return;
    }
    case EditorCommand::runSection: {
        if (doc.language() == CodeLanguage::rMarkdown) {
            if (const std::optional<RmdChunks::Chunk> chunk = RmdChunks::chunk(controller.cursorLine(), doc.text())) {
                run(chunk->code, origin, runFile(doc), chunk->startLine);
                return;
            }
        }
        // Also serves R Markdown when the cursor is in no chunk.
        const CodeEditorController::Code section = controller.currentSection();
        run(section.text, origin, runFile(doc), section.startLine);
        return;
    }
    case EditorCommand::runAll: runAll(document); return;
    case EditorCommand::runToCursor: {
        const CodeEditorController::Code code = controller.textUpToCursor();
        // R Markdown gives only the chunks' code, which comes from many places.
        run(code.text, origin, runFile(doc), doc.language() == CodeLanguage::rMarkdown ? 1 : code.startLine);
        return;
    }
    case EditorCommand::source: source(document); return;
    case EditorCommand::inlineAssist: m_proposals->setShowInlineAssist(true); return;
    case EditorCommand::submit: return;
    }
}

void Workspace::runAll(const std::shared_ptr<EditorDocument> &document)
{
    // Asked again although the callers may have asked: sourceSaved() can arrive here after a save,
    // and a review may have begun meanwhile.
    if (!document || m_proposals->waitsForReview(*document, runningTheScript))
        return;
    const ExecOrigin origin = ExecOrigin::editor(document->title());
    if (document->language() == CodeLanguage::rMarkdown) {
        // Each chunk is a run of its own, so its lines are counted from where it stands in the
        // document.
        for (const RmdChunks::Chunk &chunk : RmdChunks::all(document->text()))
            run(chunk.code, origin, runFile(*document), chunk.startLine);
        return;
    }
    run(document->text(), origin, runFile(*document), 1);
}

void Workspace::source(const std::shared_ptr<EditorDocument> &document)
{
    if (!document || m_proposals->waitsForReview(*document, runningTheScript))
        return;
    if (document->language() == CodeLanguage::rMarkdown) {
        m_knitting->knit(document);
        return;
    }
    // needsSave rather than a text comparison: a script whose file was
    // deleted is written again before R reads it.
    if (document->url() && document->needsSave()) {
        // The callback ignores the save's result because sourceSaved() checks needsSave() itself.
        m_documents->save(*document, false, guarded(this, [this, document](bool) { sourceSaved(document); }));
        return;
    }
    sourceSaved(document);
}

void Workspace::sourceSaved(const std::shared_ptr<EditorDocument> &document)
{
    // No file holds the current text: the script was never saved, or it still needs saving after
    // the attempt. The editor's text is run directly instead.
    if (!document->url() || document->needsSave()) {
        runAll(document);
        return;
    }
    QList<int> breakpoints = document->breakpoints().values();
    std::sort(breakpoints.begin(), breakpoints.end());
    // For a UTF-8 script at /p/a.R the call has the form source("/p/a.R", encoding = "UTF-8").
    const QString code = QStringLiteral("source(") + RLiteral::string(document->path())
                         + QStringLiteral(", encoding = ") + RLiteral::string(document->encoding().rName())
                         + QLatin1Char(')');
    // Sourcing defines the functions anew, without the traces that held
    // the breakpoints, so they go to R again whatever the outcome.
    run(code, ExecOrigin::editor(document->title()), std::nullopt, 1,
        guarded(this, [this, document, breakpoints](const ExecResult &) {
            if (breakpoints.isEmpty())
                return;
            // Put off to a later turn of the event loop, so that this completion handler has
            // returned before R gets another request.
            QTimer::singleShot(0, this, [this, document] { m_debugger->applyBreakpoints(document, {}); });
        }));
}

} // namespace vesk
