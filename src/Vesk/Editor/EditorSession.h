#pragma once

#include "Editor/CodeLanguage.h"
#include "Editor/EditorBuffer.h"
#include "Editor/EditorConfiguration.h"
#include "Editor/EditorHooks.h"
#include "Editor/EditorKeyHandler.h"
#include "Editor/EditorMarks.h"
#include "Editor/EditorMode.h"
#include "Editor/EditorPopups.h"
#include "Editor/EditorStyler.h"
#include "Editor/EditorTextMirror.h"
#include "Editor/EditorTheme.h"
#include "Editor/EditorUndoNames.h"
#include "RSyntax/RLineRange.h"
#include "RSyntax/TextRange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace vesk {

class CodeEditorController;
class CodeEditorView;
class LineNumberGutter;
class RSourceSnapshot;
class VeskTextView;

// The coordinator of one code editor, made by its CodeEditorView and
// living while the view is in a window. It owns the document, the text
// view and the gutter, and the parts that keep them in step with every
// edit, each reached through its accessor:
// - mirror(): the text's bookkeeping (the mirrored text, the source model,
//   the edit generation, what the host's binding last saw) and the queries
//   that read them;
// - styler(): the syntax colours on the blocks' layouts;
// - undoNames(): the names of the undo steps;
// - marks(): breakpoints, the debugger's line, error markers and the
//   ranges drawn under the text;
// - popups(): the completion list, the signature hint and the hover card;
// - keys(): what keys and typed characters do, and the editing commands.
// The session routes the document's changes to them in order, loads and
// syncs the host's text, hands a lasting buffer on, and offers what the
// rest of the system asks of an editor (the selection, revealing lines and
// matches, batched replacements).
//
// Offsets are UTF-16 units of `text()`; lines are 0-based here, 1-based in
// everything exchanged with the host (breakpoints, debug line, diagnostics,
// the controller's caret).
class EditorSession : public QObject {
    Q_OBJECT

public:
    // Builds the editor for the view's current values, inside the view.
    explicit EditorSession(CodeEditorView &view);
    ~EditorSession() override;

    // Takes the view's current values; `givenText`, the text the host has
    // just set, is loaded when it differs from the editor's.
    void update(const CodeEditorView &view, const QString *givenText = nullptr);
    // Detaches from the controller and hides the popups; the view deletes
    // the session afterwards.
    void teardown();
    // Hands the lasting buffer on (to a new session while this one waits to
    // be deleted, or as the buffer goes), first writing unsynced edits to
    // the binding when `flush`; the text view goes on with an empty
    // document of its own.
    void releaseBuffer(bool flush);

    // The height the editor needs at `width` (console: 1–8 lines, display:
    // all lines, plus the vertical insets); cached per width and edit.
    qreal fittedHeight(qreal width);
    // Measures at the view's width and tells it when its height changes.
    void updateFittedHeight();

    // ---- parts and values ----
    VeskTextView *textView() const { return m_textView; }
    QTextDocument *document() const { return m_document; }
    LineNumberGutter *gutter() const { return m_gutter; }
    // Document and console editors scroll; display editors show all.
    bool hasScrollView() const { return EditorModes::hasScrollView(m_mode); }
    EditorMode mode() const { return m_mode; }
    CodeLanguage language() const { return m_language; }
    const EditorConfiguration &configuration() const { return m_configuration; }
    const EditorTheme &theme() const { return m_theme; }
    const EditorHooks &hooks() const { return m_hooks; }
    const EditorTextMirror &mirror() const { return m_mirror; }
    EditorStyler &styler() { return m_styler; }
    EditorUndoNames &undoNames() { return m_undoNames; }
    EditorMarks &marks() { return m_marks; }
    EditorPopups &popups() { return m_popups; }
    EditorKeyHandler &keys() { return m_keys; }

    // ---- the text ----
    // The editor's text, line feeds for line breaks, made into one string
    // when asked for after an edit; code that reads a few units reads them
    // from mirror().units().
    const QString &text() const { return m_mirror.text(); }
    qint64 textLength() const { return m_mirror.length(); }
    TextRange selection() const;
    // Clamped to the text.
    void setSelection(TextRange range);
    // The 0-based lines the selection touches.
    RLineRange selectedLines() const { return m_selectedLines; }
    // Restyles the dirty lines and writes pending text to the binding now;
    // callers that read the text call it first.
    void flushPendingChanges();
    // Replaces the text from outside: reloads when it differs from the
    // text last synced or when edits are not yet synced.
    void reloadText(const QString &text);
    // A snapshot of the current text, the model brought up to date first
    // unless an input method is composing.
    std::shared_ptr<RSourceSnapshot> snapshot();
    // The bracket before the caret, else at it, with its partner: two
    // offsets, or none.
    QList<qint64> matchingBracketPair(qint64 caret);

    // ---- services ----
    // Scrolls the 0-based line (clamped) into view, to a third from the
    // top when it is not wholly visible, and optionally flashes it.
    void reveal(qint64 line, bool flash);
    // Selects the range (clamped), scrolls to it and flashes a non-empty one.
    void revealMatch(TextRange range);
    using Replacement = EditorBuffer::Replacement;
    // Applies the replacements, highest location first, as one undo step
    // named `actionName`; decorations, error marks and gutter markers are
    // carried through each replacement.
    void replace(const QList<Replacement> &edits, const QString &actionName);
    // Places the gutter in the text view's left margin.
    void layoutGutter();

signals:
    // The text changed by edits, for the host's binding, which reads
    // text() when it needs it; once per batch.
    void textWritten();

private:
    void configureTextView();
    void buildHierarchy();
    void applyWrapping();
    void applyGutter();
    void applyConfiguration(const EditorConfiguration &old);
    void apply(const CodeEditorView &view);
    // Whether it loaded: false when a lasting document held the text already.
    bool loadText(const QString &text);
    // Takes up the lasting buffer's document as it stands, with its undo
    // steps, caret and scroll.
    void adoptBuffer();
    // Leaves the undo steps, caret and scroll in the buffer for the next
    // session.
    void leaveBuffer();
    void followDocument();
    void documentContentsChange(int position, int removed, int added);
    // After every finished change of the document.
    void documentDidChange();
    void syncTextToBinding();
    // At most one deferred update per turn of the event loop.
    void scheduleDeferredUpdate();
    void deferredUpdate();
    void updateSelectionState();
    void updateGutter();
    std::optional<qint64> firstVisibleLine() const;
    void scrollToTop(qint64 line);
    // Moves the marks and the popups' positions across an edit.
    void carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds);

    QPointer<CodeEditorView> m_view;
    // The controller's lasting buffer, whose document this session edits;
    // none for an editor without one (the document is then the session's).
    QPointer<EditorBuffer> m_buffer;
    QTextDocument *m_document = nullptr;
    VeskTextView *m_textView = nullptr;
    LineNumberGutter *m_gutter = nullptr;
    EditorMode m_mode;
    CodeLanguage m_language;
    EditorConfiguration m_configuration;
    EditorTheme m_theme;
    QPointer<CodeEditorController> m_controller;
    EditorHooks m_hooks;
    EditorTextMirror m_mirror;
    EditorStyler m_styler;
    EditorUndoNames m_undoNames;
    EditorMarks m_marks;
    EditorPopups m_popups;
    EditorKeyHandler m_keys;
    // replace() carries decorations and markers through each edit itself.
    bool m_carryingMarkers = false;
    RLineRange m_selectedLines;
    bool m_deferredUpdateScheduled = false;
    struct Measure {
        qreal width;
        quint64 generation;
        qreal height;
    };
    std::optional<Measure> m_measured;
    bool m_tornDown = false;
};

} // namespace vesk
