/*
 * Applies the host's breakpoints, debugger line and diagnostics to the gutter and the text view,
 * comparing each with what was last taken so that an unchanged description repaints nothing.
 * Between two descriptions, edits come through carryThroughEdit, which moves the drawn ranges
 * first and then corrects the gutter's error markers and the error underlines. That has to happen
 * before the mirror's model takes in the edit, because the old line index is what tells which
 * lines the edit touched.
 */
#include "Editor/EditorMarks.h"

#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/EditorTextMirror.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/ParseCheck.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace vesk {

void EditorMarks::take(const CodeEditorView &view)
{
    LineNumberGutter *gutter = m_session.gutter();
    if (view.breakpoints() != m_breakpoints) {
        m_breakpoints = view.breakpoints();
        if (gutter)
            gutter->refresh();
    }

    const EditorDiagnostics &diagnostics = view.diagnostics();
    // The comparison is with the host's last description, not with m_diagnostics, which edits may
    // have moved or thinned out since. A host that repeats the same description therefore does not
    // bring back markers that an edit removed.
    if (diagnostics != m_appliedDiagnostics) {
        m_appliedDiagnostics = diagnostics;
        m_diagnostics.clear();
        for (auto it = diagnostics.lines.cbegin(); it != diagnostics.lines.cend(); ++it)
            m_diagnostics.insert(it.key(), it.value());
        setDecoration(diagnostics.underlines, DecorationStyle::error);
        if (gutter)
            gutter->refresh();
    }

    if (view.debugLine() != m_debugLine) {
        m_debugLine = view.debugLine();
        m_session.textView()->setDebugLineIndex(m_debugLine ? std::optional<qint64>(*m_debugLine - 1)
                                                            : std::nullopt);
        if (gutter)
            gutter->refresh();
        if (m_debugLine)
            m_session.reveal(*m_debugLine - 1, false);
    }
}

void EditorMarks::setDecoration(const QList<TextRange> &ranges, DecorationStyle style)
{
    VeskTextView *textView = m_session.textView();
    if (ranges.isEmpty()) {
        if (textView->decorations().contains(style))
            textView->setDecorationRanges(style, {});
        return;
    }
    const qint64 length = m_session.textLength();
    QList<TextRange> kept;
    for (const TextRange &range : ranges) {
        // A start equal to the length is still within the text. With a length of 10, {8, 5} is cut
        // to {8, 2}, {10, 3} becomes the empty {10, 0}, and {11, 1} is dropped.
        if (range.location < 0 || range.location > length)
            continue;
        kept.append({range.location, std::clamp<qint64>(range.length, 0, length - range.location)});
    }
    textView->setDecorationRanges(style, kept);
}

void EditorMarks::clearDecorations(DecorationStyle style)
{
    m_session.textView()->removeDecorations(style);
}

void EditorMarks::clear()
{
    m_session.textView()->removeAllDecorations();
    m_diagnostics.clear();
}

void EditorMarks::carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds)
{
    VeskTextView *textView = m_session.textView();
    textView->adjustDecorations(replaced, newLength);
    // Markers and underlines can exist without each other, so either one is reason enough for the
    // correction.
    if (!m_diagnostics.isEmpty() || !textView->decorations().value(DecorationStyle::error).isEmpty())
        adjustDiagnostics(replaced, newLength, insertedLineFeeds);
}

void EditorMarks::adjustDiagnostics(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds)
{
    // The model has not heard of the edit yet: its line index is the old
    // text's, which still holds for everything up to the edit's end.
    const RLineIndex &lines = m_session.mirror().model().lines();
    const qint64 first = lines.lineContaining(replaced.location);
    const qint64 last = lines.lineContaining(replaced.end());
    const qint64 delta = insertedLineFeeds - (last - first);

    const QMap<qint64, QString> markers = ParseCheck::markers(m_diagnostics, RLineRange{first, last}, delta);
    if (markers != m_diagnostics) {
        m_diagnostics = markers;
        if (LineNumberGutter *gutter = m_session.gutter())
            gutter->update();
    }

    VeskTextView *textView = m_session.textView();
    const QList<TextRange> errors = textView->decorations().value(DecorationStyle::error);
    if (errors.isEmpty())
        return;
    const QTextDocument *document = m_session.document();
    const qint64 stretchStart = lines.startOfLine(first);
    const qint64 documentLength = document->characterCount() - 1;
    // The document already holds the edit while the model does not, so the stretch starts by the
    // old index and ends by the new text.
    const QTextBlock endBlock =
        document->findBlock(int(std::clamp<qint64>(replaced.location + newLength, 0, documentLength)));
    // A block's length counts its closing separator; less 1, the stretch ends with the last edited
    // line's text.
    const qint64 stretchEnd =
        endBlock.isValid() ? std::min<qint64>(endBlock.position() + endBlock.length() - 1, documentLength)
                           : documentLength;
    QList<TextRange> kept;
    for (const TextRange &range : errors) {
        // Underlines were already moved to new positions by adjustDecorations. Those that touch an
        // edited line, even at its edge, are dropped until the host describes errors again.
        if (range.end() < stretchStart || range.location > stretchEnd)
            kept.append(range);
    }
    // Ranges are only ever left out here, so equal sizes mean nothing changed.
    if (kept.size() != errors.size())
        textView->setDecorationRanges(DecorationStyle::error, kept);
}

} // namespace vesk
