#pragma once

#include "Keys/KeyCommand.h"
#include "Editor/BindingBuffers.h"
#include "Editor/EditorBuffer.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/CodeLanguage.h"
#include "Editor/DecorationStyle.h"
#include "Editor/EditorConfiguration.h"
#include "Editor/EditorDiagnostics.h"
#include "Editor/EditorHooks.h"
#include "Editor/EditorMode.h"
#include "Editor/EditorPopup.h"
#include "Editor/EditorTheme.h"
#include "Editor/HoverRequest.h"
#include "Editor/TextContext.h"
#include "RSyntax/RLineRange.h"
#include "RSyntax/RSourceModel.h"
#include "RSyntax/RTextEdit.h"
#include "RSyntax/RToken.h"
#include "RSyntax/TextRange.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <optional>

class QKeyEvent;
class QTextDocument;
class QWidget;

namespace vesk {

class LineNumberGutter;
class RSourceSnapshot;
class VeskTextView;

// The coordinator of one code editor, made by its CodeEditorView and
// living while the view is in a window. It owns the document, the text
// view, the gutter, the incremental R source model and the popups, keeps
// them in step with every edit, and holds the host's hooks.
//
// The text. The document's raw text, with its block separators turned into
// line feeds, is mirrored in `text()` and updated from each change the
// document reports; it is what the model lexes and what the view's text
// binding receives. The host's text is loaded only when it differs from the
// text last taken from or written to it, so typing never reloads.
//
// Styling. Formats go onto each block's layout (never into the document,
// so they stay off the undo stack and never count as edits), driven by the
// lines the model re-lexes. A block is formatted when it first comes into
// view; later edits restyle only blocks that were formatted before. Of
// those, the ones in or near the view are redone at once; the others are
// marked stale and redone when they show or, a few milliseconds at a time,
// on later turns of the event loop, so one quote that turns the rest of a
// long script into a string never holds up the keystroke.
//
// Undo. The document's own stack, with a parallel list of action names that
// follows Qt's merging of typing, undo and redo.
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

    // Takes the view's current values.
    void update(const CodeEditorView &view);
    // Detaches from the controller and hides the popups; the view deletes
    // the session afterwards.
    void teardown();

    // The height the editor needs at `width` (console: 1–8 lines, display:
    // all lines, plus the vertical insets); cached per width and edit.
    qreal fittedHeight(qreal width);
    // Measures at the view's width and tells it when its height changes.
    void updateFittedHeight();

    // ---- parts and state ----
    VeskTextView *textView() const { return m_textView; }
    QTextDocument *document() const { return m_document; }
    LineNumberGutter *gutter() const { return m_gutter; }
    // Document and console editors scroll; display editors show all.
    bool hasScrollView() const { return EditorModes::hasScrollView(m_mode); }
    CodeEditorView *view() const { return m_view; }
    EditorMode mode() const { return m_mode; }
    CodeLanguage language() const { return m_language; }
    const EditorConfiguration &configuration() const { return m_configuration; }
    const EditorTheme &theme() const { return m_theme; }
    const RSourceModel &model() const { return m_model; }
    // The number of character edits so far; popups compare it to drop
    // answers that arrive after an edit.
    quint64 editGeneration() const { return m_editGeneration; }
    // The editor's text, line feeds for line breaks.
    const QString &text() const { return m_text; }
    const QString &lastSyncedText() const { return m_lastSyncedText; }
    CodeEditorController *controller() const { return m_controller; }
    const EditorHooks &hooks() const { return m_hooks; }
    const QSet<int> &breakpoints() const { return m_breakpoints; }
    std::optional<int> debugLine() const { return m_debugLine; }
    // The gutter's error markers, 1-based line to message.
    const QMap<qint64, QString> &diagnostics() const { return m_diagnostics; }
    const EditorDiagnostics &appliedDiagnostics() const { return m_appliedDiagnostics; }
    // The 0-based lines the selection touches.
    RLineRange selectedLines() const { return m_selectedLines; }
    TextRange selection() const;
    // Clamped to the text.
    void setSelection(TextRange range);

    // The names of the steps that undo and redo would take; empty when
    // there is none or it has no name.
    QString undoActionName() const;
    QString redoActionName() const;

    // Restyles the dirty lines and writes pending text to the binding now;
    // callers that read the text call it first.
    void flushPendingChanges();
    // At most one deferred update per turn of the event loop.
    void scheduleDeferredUpdate();
    // After every finished change of the document.
    void textViewDidChangeText();
    // Replaces the text from outside: reloads when it differs from the
    // text last synced or when edits are not yet synced.
    void reloadText(const QString &text);

    // Hands the lasting buffer on (to a new session while this one waits to
    // be deleted, or as the buffer goes), first writing unsynced edits to
    // the binding when `flush`; the text view goes on with an empty
    // document of its own.
    void releaseBuffer(bool flush);

    // ---- popups ----
    // The popup of a kind, if it was made.
    EditorPopup *popup(EditorPopupKind kind) const;
    // Makes it through the registered factory on first use; nothing when
    // no factory is registered for the kind.
    EditorPopup *ensurePopup(EditorPopupKind kind);
    // The factories are process-wide, as the popup panels are.
    static void registerPopupFactory(EditorPopupKind kind, EditorPopupFactory factory);

    // ---- text queries ----
    TextContext context(qint64 at) const;
    std::optional<RToken> token(qint64 at) const;
    struct Word {
        QString text;
        qint64 start = 0;

        friend bool operator==(const Word &, const Word &) = default;
    };
    // The identifier characters before the caret, within its line.
    Word wordBeforeCaret() const;
    // The bracket before the caret, else at it, with its partner: two
    // offsets, or none.
    QList<qint64> matchingBracketPair(qint64 caret);
    HoverRequest hoverRequest(const RToken &token) const;
    // A snapshot of the current text, the model brought up to date first
    // unless an input method is composing.
    std::shared_ptr<RSourceSnapshot> snapshot();

    // ---- key handling ----
    // What the text view hands over; each answers whether it took the
    // input, and the text view does its own work with what it did not.
    // The character that closes a typed quote or opening bracket.
    static std::optional<char16_t> closer(char16_t c);
    // One typed code unit, before it goes in: pairing, stepping over a
    // closer, wrapping the selection, re-indenting a closing bracket.
    bool handleTypedCharacter(char16_t c);
    // What Backspace deletes instead of one character: an empty pair, a
    // soft tab.
    std::optional<TextRange> backwardDeletionRange() const;
    void insertNewlineWithIndent();
    bool handleReturn(bool shift);
    bool handleVerticalArrow(bool up);
    bool handleEscape();
    // Whether Escape has a popup to close.
    bool takesEscape() const;
    // The Ctrl keys of the editor's scope in the table of key bindings.
    bool handleKeyEquivalent(const QKeyEvent &event);
    // Whether handleKeyEquivalent would take the key, so the text view
    // claims it before the window's shortcuts.
    bool takesKeyEquivalent(const QKeyEvent &event) const;
    void handleTab(bool backwards);
    void insertSoftTab();
    void requestCompletion(bool explicitRequest, bool tabFallback);
    bool insertOperator(const QString &op);
    // Replaces the edit's range the way typing does (one undo step with
    // the typing around it) and selects the edit's selection.
    void applyAsTyping(const RTextEdit &edit);

    // ---- editing commands ----
    void toggleComment();
    void shiftLines(bool indent);
    void reindentLines();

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
    // Keeps the ranges that start within the text, each cut to it.
    void setDecoration(const QList<TextRange> &ranges, DecorationStyle style);
    void clearDecorations(DecorationStyle style);
    // In global screen coordinates; nothing without a window.
    std::optional<QRect> screenRect(TextRange range) const;
    // The 0-based line beside a point given in `in`'s coordinates.
    std::optional<qint64> line(QPointF atGutterPoint, const QWidget *in) const;
    void hideTransientUI();
    void textViewDidResignFocus();
    void mouseExited();
    // The view entered a window, or left its window.
    void containerDidMoveToWindow(QWidget *window);

    // ---- styling ----
    // Gives the lines' blocks their formats if they have none for the
    // current styling (the text view does it for the blocks it paints);
    // returns the blocks it styled, which the caller repaints.
    QList<QTextBlock> ensureStyled(qint64 firstLine, qint64 lastLine);
    // The formats on the line's block.
    QList<QTextLayout::FormatRange> lineFormats(qint64 line) const;
    // Whether the line's block holds formats of the current styling.
    bool isStyled(qint64 line) const;
    // Every block's formats go stale, to be redone as blocks show: after a
    // change of palette.
    void invalidateStyles();
    // Places the gutter in the text view's left margin.
    void layoutGutter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class VeskTextView;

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
    void restyleAll();
    void restyleDirtyLines();
    // The lines at or near the view: restyled at once after an edit.
    RLineRange linesNearView() const;
    void restyleStaleSlice();
    void styleBlock(QTextBlock &block, qint64 line);
    void syncTextToBinding();
    // Hands a finished change to the completion list and signature hint.
    void tellPopupsOfChange(std::optional<char16_t> typed);
    void deferredUpdate();
    void updateSelectionState();
    void updateGutter();
    std::optional<qint64> firstVisibleLine() const;
    void scrollToTop(qint64 line);
    void adjustDiagnostics(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds);
    void carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds);
    void relayoutBlock(const QTextBlock &block, bool repaint);
    QList<QTextLayout::FormatRange> formatsFor(const QList<RToken> &tokens, qint64 base, qint64 limit) const;

    std::optional<KeyCommand> keyEquivalent(const QKeyEvent &event) const;
    void emitCommand(EditorCommand command);

    void documentContentsChange(int position, int removed, int added);
    void documentUndoCommandAdded();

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
    RSourceModel m_model;
    quint64 m_editGeneration = 0;
    QString m_text;
    QString m_lastSyncedText;
    // The copies of the text the binding hands out.
    BindingBuffers m_bindingBuffers;
    bool m_textNeedsSync = false;
    bool m_applyingExternalText = false;
    // replace() carries decorations and markers through each edit itself.
    bool m_carryingMarkers = false;
    QPointer<CodeEditorController> m_controller;
    EditorHooks m_hooks;
    QSet<int> m_breakpoints;
    std::optional<int> m_debugLine;
    QMap<qint64, QString> m_diagnostics;
    EditorDiagnostics m_appliedDiagnostics;
    RLineRange m_selectedLines;
    std::unique_ptr<EditorPopup> m_popups[3];
    bool m_deferredUpdateScheduled = false;
    struct Measure {
        qreal width;
        quint64 generation;
        qreal height;
    };
    std::optional<Measure> m_measured;
    QPointer<QWidget> m_observedWindow;
    // Blocks whose user state equals this hold formats of the current
    // styling.
    int m_styleGeneration = 1;
    // The user state of a block whose formats are out of date but not yet
    // redone; never a generation.
    static constexpr int staleStyle = -2;
    // No stale block lies above this line; -1 when none is left.
    qint64 m_staleFrom = -1;
    bool m_staleSliceScheduled = false;
    // The document counts undo commands, several to a step: each step is
    // kept with the command count at its end, oldest first.
    using UndoStep = EditorUndoStep;
    QList<UndoStep> m_undoSteps;
    // The command count after the last finished change.
    int m_settledUndoState = 0;
    // The name the next undo step takes; typing when none is set.
    std::optional<QString> m_pendingUndoName;
    // The edit generation when the last finished change was handled.
    quint64 m_handledGeneration = 0;
    bool m_tornDown = false;
    // While a change is made as typing, the popups hear of it once its
    // selection is set.
    bool m_holdingPopupNotice = false;
    std::optional<std::optional<char16_t>> m_heldPopupNotice;
};

} // namespace vesk
