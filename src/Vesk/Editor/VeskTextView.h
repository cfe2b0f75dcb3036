#pragma once

#include "Keys/KeyBinding.h"
#include "Editor/DecorationStyle.h"
#include "Editor/TextFinderAction.h"
#include "RSyntax/RTextEdit.h"
#include "RSyntax/TextRange.h"

#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vesk {

class EditorSession;

// The text view of every code editor: the script editor, the console input
// and read-only code cells. It shows its session's document and draws the
// layers under the glyphs (R Markdown chunk bands, the debugger's line, the
// caret's line, proposal, search-match and error marks, the hovered token
// and the bracket pair); it routes typing, mouse and focus to the session;
// and it offers `applyEdit`, through which commands and other parts of the
// system change the text as one undoable step with a name.
//
// Offsets are UTF-16 units of the session's text, lines 0-based; rectangles
// are in viewport coordinates. Without a session (after teardown) it is a
// plain text edit.
class VeskTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    VeskTextView(EditorSession *session, QTextDocument *document, QWidget *parent = nullptr);
    ~VeskTextView() override;

    EditorSession *session() const { return m_session; }
    void detachSession();

    // The one code unit of the last typed insertion; nothing after any
    // other insertion. Taken by the session after each change.
    std::optional<char16_t> lastTypedCharacter() const { return m_lastTypedCharacter; }
    std::optional<char16_t> takeLastTypedCharacter();
    // Whether an input method is composing (a preedit is shown).
    bool hasMarkedText() const { return m_hasMarkedText; }

    // Replaces `range` (clamped to the text) by `replacement` as one undo
    // step named `actionName`, kept apart from typing before and after it;
    // then selects `selection` (clamped), or leaves the selection where the
    // edit put it. A read-only view changes nothing.
    void applyEdit(TextRange range, const QString &replacement, std::optional<TextRange> selection = std::nullopt,
                   const std::optional<QString> &actionName = std::nullopt);
    // The same with the edit's selection, which is always set.
    void applyEdit(const RTextEdit &edit, const std::optional<QString> &actionName = std::nullopt);

    // Per-style ranges to draw; edits move them.
    const QHash<DecorationStyle, QList<TextRange>> &decorations() const { return m_decorations; }
    void setDecorationRanges(DecorationStyle style, const QList<TextRange> &ranges);
    // Removes the style's entry; false when it had none.
    bool removeDecorations(DecorationStyle style);
    void removeAllDecorations();
    // Moves every decoration across an edit of (replaced, newLength); a
    // non-empty range the edit swallowed goes.
    void adjustDecorations(TextRange replaced, qint64 newLength);

    std::optional<qint64> debugLineIndex() const { return m_debugLineIndex; }
    void setDebugLineIndex(std::optional<qint64> line);
    std::optional<TextRange> hoverRange() const { return m_hoverRange; }
    void setHoverRange(std::optional<TextRange> range);
    const QList<qint64> &bracketPair() const { return m_bracketPair; }
    QRectF currentLineRect() const { return m_currentLineRect; }
    // Recomputes the caret-line band and the bracket pair and redraws what
    // changed.
    void refreshSelectionDecorations(qint64 caretLine);

    std::optional<QString> placeholder() const;
    void setPlaceholder(const std::optional<QString> &placeholder);

    // The full-width band of a line (all rows of a wrapped line); nothing
    // for a line at or past the line count.
    std::optional<QRectF> lineRect(qint64 line) const;
    // One rectangle per visual row the range's text touches.
    QList<QRectF> enclosingRects(TextRange range) const;
    // The character whose glyph holds the point, if any.
    std::optional<qint64> characterIndex(QPointF point) const;
    // The top of the row that holds a caret at the offset, in document
    // coordinates.
    std::optional<qreal> fragmentMinY(qint64 caret) const;
    // Briefly highlights the line.
    void flash(qint64 line);
    // Briefly highlights the range, as a found match.
    void showFindIndicator(TextRange range);
    // What a running flash covers; empty once it has faded.
    QList<QRectF> flashRects() const;

    // A change made the way typing makes it, for the key handling: one
    // undo step with the typing around it.
    void runTypingEdit(const std::function<void()> &edit);

    // Find-bar actions go to the find bar that serves this view.
    void performTextFinderAction(TextFinderAction action);

    // The layout queries the gutter and the session read.
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;
    // The session leaves the gutter's room left of the text.
    using QPlainTextEdit::setViewportMargins;
    // Blocks from the first visible one to the last one that shows.
    std::pair<QTextBlock, QTextBlock> visibleBlocks() const;
    // The first and last block whose rows meet the band (viewport y).
    std::pair<QTextBlock, QTextBlock> blocksIn(qreal top, qreal bottom) const;
    // The blocks whose rows meet the band, each with its rows' rectangle,
    // found in one pass down from the first visible block.
    struct BlockRect {
        QTextBlock block;
        QRectF rect;
    };
    QList<BlockRect> blockRectsIn(qreal top, qreal bottom) const;
    QRectF blockRect(const QTextBlock &block) const;

signals:
    void findActionRequested(TextFinderAction action);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Runs a user edit so that it starts an undo step of its own when a
    // programmatic edit came last (Qt would merge the typing into it).
    template <typename Edit>
    void runUserEdit(const QString &actionName, Edit &&edit);
    // Hands a key to the session; true when it is dealt with (taken, or
    // left to the window).
    bool routeKey(QKeyEvent *event);
    KeyBinding::Scope keyScope() const;
    void drawLayers(QPainter &painter, const QRect &dirty, const QList<BlockRect> &blocks);
    void startFlash();
    void redrawGrown(const QRectF &rect, qreal by);
    QTextBlock blockOfLine(qint64 line) const;

    EditorSession *m_session;
    std::optional<char16_t> m_lastTypedCharacter;
    bool m_hasMarkedText = false;
    QHash<DecorationStyle, QList<TextRange>> m_decorations;
    std::optional<qint64> m_debugLineIndex;
    std::optional<TextRange> m_hoverRange;
    QList<qint64> m_bracketPair;
    QRectF m_currentLineRect;
    QList<QRectF> m_bracketRects;
    // A flash covers a line's band or a range's rectangles while it fades.
    std::optional<qint64> m_flashLine;
    std::optional<TextRange> m_flashRange;
    qreal m_flashAlpha = 0;
    QPointer<QVariantAnimation> m_flashAnimation;
};

} // namespace vesk
