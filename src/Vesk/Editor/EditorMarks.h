#pragma once

#include "Editor/DecorationStyle.h"
#include "Editor/EditorDiagnostics.h"
#include "RSyntax/TextRange.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace vesk {

class CodeEditorView;
class EditorSession;

// The marks of one editor: the gutter's breakpoints, the debugger's line
// and the syntax errors' markers, as the host describes them, and the
// ranges drawn under the text (proposals, error underlines, search
// matches). Edits carry the error markers and the ranges with the text;
// the host's next description replaces them.
//
// Lines are 1-based, as the host gives them; ranges are UTF-16 units of
// the editor's text.
class EditorMarks {
public:
    explicit EditorMarks(EditorSession &session) : m_session(session) {}

    const QSet<int> &breakpoints() const { return m_breakpoints; }
    std::optional<int> debugLine() const { return m_debugLine; }
    // The gutter's error markers, line to message.
    const QMap<qint64, QString> &diagnostics() const { return m_diagnostics; }

    // Takes the view's breakpoints, debugger line and diagnostics; a new
    // debugger line is scrolled into view.
    void take(const CodeEditorView &view);
    // Keeps the ranges that start within the text, each cut to it.
    void setDecoration(const QList<TextRange> &ranges, DecorationStyle style);
    void clearDecorations(DecorationStyle style);
    // A new text: the ranges and error markers of the old one go.
    void clear();
    // Moves the ranges and error markers across an edit of (replaced,
    // newLength) before the source model hears of it.
    void carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds);

private:
    void adjustDiagnostics(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds);

    EditorSession &m_session;
    QSet<int> m_breakpoints;
    std::optional<int> m_debugLine;
    QMap<qint64, QString> m_diagnostics;
    EditorDiagnostics m_appliedDiagnostics;
};

} // namespace vesk
