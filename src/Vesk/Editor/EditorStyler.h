#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/RToken.h"

#include <QList>
#include <QObject>
#include <QTextBlock>
#include <QTextLayout>

namespace vesk {

class EditorSession;
class EditorTextMirror;

// The syntax colours of one editor. Formats go onto each block's layout
// (never into the document, so they stay off the undo stack and never
// count as edits), driven by the lines the source model re-lexes. A block
// is formatted when it first comes into view; later edits restyle only
// blocks that were formatted before. Of those, the ones in or near the view
// are redone at once; the others are marked stale and redone when they
// show or, a few milliseconds at a time, on later turns of the event loop,
// so one quote that turns the rest of a long script into a string never
// holds up the keystroke.
//
// Lines are 0-based.
class EditorStyler : public QObject {
    Q_OBJECT

public:
    EditorStyler(EditorSession &session, EditorTextMirror &mirror);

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
    void invalidate();
    // The whole text is lexed again, in the session's language, and every
    // block restyled as it shows.
    void restyleAll();
    // Re-lexes the dirty lines and restyles their blocks. From the
    // document's report of a change (`duringChange`) the new formats go into
    // the layout the change is about to make (EditorDocumentLayout);
    // afterwards each restyled block is laid out again.
    void restyleDirtyLines(bool duringChange = false);
    // Stale blocks below an edit that removed lines move up with it: none
    // lies above the edit's line now.
    void textChangedFrom(qint64 line);
    // Blocks whose user state equals this hold formats of the current
    // styling; a lasting buffer keeps it for the next session.
    int generation() const { return m_generation; }
    void setGeneration(int generation) { m_generation = generation; }
    // No slice runs from now on: the editor is going.
    void stop() { m_stopped = true; }

private:
    // The lines at or near the view: restyled at once after an edit.
    RLineRange linesNearView() const;
    void restyleStaleSlice();
    void styleBlock(QTextBlock &block, qint64 line);
    void relayoutBlock(const QTextBlock &block, bool repaint);
    QList<QTextLayout::FormatRange> formatsFor(const QList<RToken> &tokens, qint64 base, qint64 limit) const;

    EditorSession &m_session;
    EditorTextMirror &m_mirror;
    int m_generation = 1;
    // The user state of a block whose formats are out of date but not yet
    // redone; never a generation.
    static constexpr int staleStyle = -2;
    // No stale block lies above this line; -1 when none is left.
    qint64 m_staleFrom = -1;
    bool m_staleSliceScheduled = false;
    bool m_stopped = false;
};

} // namespace vesk
