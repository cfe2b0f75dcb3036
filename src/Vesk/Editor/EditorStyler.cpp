#include "Editor/EditorStyler.h"

#include "Editor/EditorDocumentLayout.h"
#include "Editor/EditorSession.h"
#include "Editor/EditorTextMirror.h"
#include "Editor/VeskTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vesk {

EditorStyler::EditorStyler(EditorSession &session, EditorTextMirror &mirror) : m_session(session), m_mirror(mirror) {}

QList<QTextLayout::FormatRange> EditorStyler::formatsFor(const QList<RToken> &tokens, qint64 base,
                                                         qint64 limit) const
{
    QList<QTextLayout::FormatRange> formats;
    m_session.theme().apply(tokens, formats, base, limit, m_session.textView()->palette());
    return formats;
}

void EditorStyler::restyleAll()
{
    m_mirror.resetModel(m_session.language());
    m_mirror.relex([](qint64, TextRange, const QList<RToken> &) {});
    invalidate();
}

void EditorStyler::invalidate()
{
    m_generation = m_generation == INT_MAX ? 1 : m_generation + 1;
    m_session.textView()->viewport()->update();
}

void EditorStyler::textChangedFrom(qint64 line)
{
    if (m_staleFrom >= 0)
        m_staleFrom = std::clamp<qint64>(line, 0, m_staleFrom);
}

void EditorStyler::relayoutBlock(const QTextBlock &block, bool repaint)
{
    QTextDocument *document = m_session.document();
    // New formats record a change of the whole block, which the plain-text
    // layout can only take as a change reaching into the next block: it
    // would repaint the whole view. It hears of the change with its signals
    // held, and the block alone is repainted.
    {
        const QSignalBlocker quiet(document->documentLayout());
        document->markContentsDirty(block.position(), block.length());
    }
    if (repaint)
        emit document->documentLayout()->updateBlock(block);
}

RLineRange EditorStyler::linesNearView() const
{
    const VeskTextView *view = m_session.textView();
    const qint64 last = std::max<qint64>(m_session.document()->blockCount() - 1, 0);
    // A fitted editor shows all of its lines.
    if (!m_session.hasScrollView())
        return {0, last};
    // A few lines either side: the caret's rectangle and a line scrolled
    // in by the edit reach past the rows on screen.
    constexpr qint64 margin = 3;
    const qint64 first = view->firstVisibleBlock().blockNumber();
    // Every line takes at least one row of the theme's height, so no more
    // lines than rows are shown: counted, not hit-tested, as hit-testing
    // lays out the lines at the bottom on each keystroke.
    const qreal lineHeight = std::max<qreal>(1, m_session.theme().lineHeight());
    const qint64 rows = qint64(std::ceil(view->viewport()->height() / lineHeight)) + 1;
    return {std::max<qint64>(first - margin, 0), std::min(first + rows + margin, last)};
}

void EditorStyler::restyleDirtyLines(bool duringChange)
{
    if (m_mirror.model().isClean())
        return;
    QTextDocument *document = m_session.document();
    auto *layout = qobject_cast<EditorDocumentLayout *>(document->documentLayout());
    const RLineRange near = linesNearView();
    QTextBlock block;
    qint64 blockLine = -1;
    qint64 firstStale = -1;
    m_mirror.relex([&](qint64 line, TextRange, const QList<RToken> &tokens) {
        block = blockLine + 1 == line && block.isValid() ? block.next() : document->findBlockByNumber(int(line));
        blockLine = line;
        // A block not yet shown gets its formats when it comes into view.
        if (!block.isValid() || block.userState() != m_generation)
            return;
        if (!near.contains(line)) {
            // Its old formats stay until it shows or a slice redoes it.
            block.setUserState(staleStyle);
            if (firstStale < 0)
                firstStale = line;
            return;
        }
        const int start = block.position();
        const int end = start + block.length() - 1;
        QList<QTextLayout::FormatRange> formats = formatsFor(tokens, start, end);
        if (formats == block.layout()->formats())
            return;
        if (duringChange && layout) {
            // Laid out with the change, once.
            layout->deferFormats(block, std::move(formats));
            return;
        }
        block.layout()->setFormats(formats);
        relayoutBlock(block, true);
    });
    if (firstStale < 0)
        return;
    m_staleFrom = m_staleFrom < 0 ? firstStale : std::min(m_staleFrom, firstStale);
    if (!m_staleSliceScheduled) {
        m_staleSliceScheduled = true;
        QTimer::singleShot(0, this, &EditorStyler::restyleStaleSlice);
    }
}

void EditorStyler::styleBlock(QTextBlock &block, qint64 line)
{
    const int start = block.position();
    const int end = start + block.length() - 1;
    block.layout()->setFormats(formatsFor(m_mirror.tokens(line), start, end));
    block.setUserState(m_generation);
}

// Redoes stale blocks from the top for about 10 ms, then yields to the
// event loop and goes on at its next turn.
void EditorStyler::restyleStaleSlice()
{
    m_staleSliceScheduled = false;
    if (m_staleFrom < 0 || m_stopped)
        return;
    constexpr qint64 budgetNs = 10'000'000;
    QElapsedTimer clock;
    clock.start();
    const RLineSet &dirty = m_mirror.model().dirty();
    qint64 line = m_staleFrom;
    QTextBlock block = m_session.document()->findBlockByNumber(int(line));
    for (int walked = 0; block.isValid(); block = block.next(), ++line, ++walked) {
        // Dirty lines wait for the model; they are styled when they show.
        if (block.userState() == staleStyle && !dirty.contains(line)) {
            // Off screen: a block on screen was redone when it was painted.
            styleBlock(block, line);
            relayoutBlock(block, false);
        }
        if ((walked & 15) == 15 && clock.nsecsElapsed() > budgetNs) {
            m_staleFrom = line + 1;
            m_staleSliceScheduled = true;
            QTimer::singleShot(0, this, &EditorStyler::restyleStaleSlice);
            return;
        }
    }
    m_staleFrom = -1;
}

QList<QTextBlock> EditorStyler::ensureStyled(qint64 firstLine, qint64 lastLine)
{
    QList<QTextBlock> styled;
    const RLineSet &dirty = m_mirror.model().dirty();
    QTextBlock block = m_session.document()->findBlockByNumber(int(std::max<qint64>(firstLine, 0)));
    for (qint64 line = std::max<qint64>(firstLine, 0); block.isValid() && line <= lastLine;
         ++line, block = block.next()) {
        // A dirty line's start state may be stale; it is styled when the
        // model catches up.
        if (block.userState() == m_generation || dirty.contains(line))
            continue;
        styleBlock(block, line);
        relayoutBlock(block, false);
        styled.append(block);
    }
    return styled;
}

QList<QTextLayout::FormatRange> EditorStyler::lineFormats(qint64 line) const
{
    const QTextBlock block = m_session.document()->findBlockByNumber(int(line));
    return block.isValid() ? block.layout()->formats() : QList<QTextLayout::FormatRange>();
}

bool EditorStyler::isStyled(qint64 line) const
{
    const QTextBlock block = m_session.document()->findBlockByNumber(int(line));
    return block.isValid() && block.userState() == m_generation;
}

} // namespace vesk
