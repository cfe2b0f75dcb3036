/*
 * Builds a visible editor around one script and joins it to the workspace, so a test can drive it
 * with real key presses and mouse clicks. The constructor does the wiring: edits flow from the
 * view to the document, which schedules an autosave and a syntax check, while changes of text,
 * breakpoints, diagnostics and debugger position flow back to the view. Gutter clicks and editor
 * commands go to the workspace along with the document. The remaining methods act on the view's
 * session, and those taking a line count from 1 except lineStart, which counts from 0.
 */
#pragma once

// A script shown in an editor bound to its workspace the way the window's
// script editor binds it: the text both ways, the breakpoints, the
// debugger's line, the gutter's clicks and the editor's commands.
#include "App/SyntaxChecker.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"

#include <QTest>

#include <memory>

namespace vesk::test {

class ScriptEditorHost {
public:
    ScriptEditorHost(Workspace &workspace, std::shared_ptr<EditorDocument> document)
        : m_workspace(workspace), m_document(std::move(document))
    {
        EditorDocument *doc = m_document.get();
        view = std::make_unique<CodeEditorView>(&doc->controller(), EditorConfiguration(13, 2, true, true, true, true),
                                                EditorMode::document, doc->language());
        // Filled before textEdited is connected below, so showing the initial text does not count
        // as an edit through that connection.
        view->setText(doc->text());
        view->setBreakpoints(doc->breakpoints());
        QObject::connect(view.get(), &CodeEditorView::textEdited, doc, [this, doc] {
            doc->editorTextChanged();
            m_workspace.documents().scheduleAutosave();
            m_workspace.syntax().schedule(m_document, SyntaxChecker::editDelayMs);
        });
        QObject::connect(doc, &EditorDocument::textChanged, view.get(), [this, doc] { view->setText(doc->text()); });
        QObject::connect(doc, &EditorDocument::breakpointsChanged, view.get(),
                         [this, doc] { view->setBreakpoints(doc->breakpoints()); });
        QObject::connect(doc, &EditorDocument::diagnosticsChanged, view.get(),
                         [this, doc] { view->setDiagnostics(doc->diagnostics()); });
        QObject::connect(&m_workspace.debugger(), &DebuggerState::debugChanged, view.get(), [this] { view->setDebugLine(debugLine()); });
        // The two callbacks hold the document weakly, so the view does not keep it alive; once it
        // is gone, a click or command does nothing.
        const std::weak_ptr<EditorDocument> weak = m_document;
        view->setOnToggleBreakpoint([this, weak](int line) {
            if (const auto target = weak.lock())
                m_workspace.debugger().toggleBreakpoint(line, target);
        });
        view->setOnCommand([this, weak](EditorCommand command) {
            if (const auto target = weak.lock())
                m_workspace.perform(command, target);
        });
        // Gutter clicks use on-screen geometry and key presses need focus, so the view gets a size
        // and is shown before a test touches it.
        view->resize(700, 500);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        QCoreApplication::processEvents();
        m_workspace.syntax().editorAppeared(m_document);
    }

    EditorSession &session() const { return *view->session(); }
    EditorDocument &document() const { return *m_document; }

    // The 0-based line's start, as an offset.
    qint64 lineStart(qint64 line) const
    {
        return session().mirror().model().lines().rangeOfLine(line, false).location;
    }
    void caretOnLine(qint64 oneBasedLine, qint64 column = 0) const
    {
        // A selection of length 0 is a caret. The column is added unchecked, so one past the
        // line's end lands on a later line.
        session().setSelection({lineStart(oneBasedLine - 1) + column, 0});
        QCoreApplication::processEvents();
    }
    // The 1-based line the caret is on.
    qint64 caretLine() const
    {
        return session().mirror().model().lines().lineContaining(session().selection().location) + 1;
    }
    void clickGutter(int oneBasedLine) const
    {
        LineNumberGutter *gutter = session().gutter();
        // The band is looked up with a 0-based line, and value() throws if the line has no
        // rectangle. The click lands halfway across the gutter at the band's centre.
        const QRectF band = session().textView()->lineRect(oneBasedLine - 1).value();
        QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(gutter->width() / 2, int(band.center().y())));
    }
    // A key pressed in the editor, as the user presses it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
    {
        session().textView()->setFocus();
        QTest::keyClick(session().textView(), key, modifiers);
    }
    // The run keys.
    void runLine() const { press(Qt::Key_Return, Qt::ControlModifier); }
    void runSection() const { press(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier); }
    void runAll() const { press(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier); }
    void runToHere() const { press(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier); }
    void source() const { press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); }
    // Line breaks go in as Return.
    void type(const QString &keys) const
    {
        session().textView()->setFocus();
        const QStringList lines = keys.split(QLatin1Char('\n'));
        // Return goes between pieces, so "a\nb" is typed as a, Return, b, and a trailing line
        // break still sends its Return because split leaves an empty last piece.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(session().textView(), Qt::Key_Return);
            if (!lines[i].isEmpty())
                QTest::keyClicks(session().textView(), lines[i]);
        }
    }

    std::unique_ptr<CodeEditorView> view;

private:
    // Where R's debugger stands in this script: by path, or by the title an
    // untitled script's code went to R under.
    std::optional<int> debugLine() const
    {
        const std::optional<DebugState> &debug = m_workspace.debugger().debug();
        if (!debug || !debug->file || !debug->line)
            return std::nullopt;
        // The path counts only when the document has a URL, while the title is compared either
        // way.
        if ((m_document->url() && m_document->path() == *debug->file) || m_document->title() == *debug->file)
            return int(*debug->line);
        return std::nullopt;
    }

    // Held by reference, so the workspace must outlive this host.
    Workspace &m_workspace;
    std::shared_ptr<EditorDocument> m_document;
};

} // namespace vesk::test
