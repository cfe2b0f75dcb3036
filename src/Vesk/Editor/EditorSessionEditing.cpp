// The editing commands an editor session offers its host's controller:
// comment, shift and re-indent lines, each one named undo step.
#include "Editor/EditorSession.h"

#include "Editor/VeskTextView.h"
#include "RSyntax/RIndenter.h"
#include "RSyntax/RSourceSnapshot.h"

#include <QApplication>

namespace vesk {

// Works on the snapshot, not on the raw text, and beeps whenever nothing will change: the view is
// read-only, the language is plain, or RIndenter offers no edit for the selection.
void EditorSession::toggleComment()
{
    if (m_textView->isReadOnly() || m_language == CodeLanguage::plain) {
        QApplication::beep();
        return;
    }
    const std::optional<RTextEdit> edit = RIndenter::toggleComment(*snapshot(), selection());
    if (!edit) {
        QApplication::beep();
        return;
    }
    m_textView->applyEdit(*edit, QStringLiteral("Comment"));
}

// Unlike the comment and re-indent commands it also works in plain text, and it does nothing,
// without a beep, in a read-only view.
void EditorSession::shiftLines(bool indent)
{
    if (m_textView->isReadOnly())
        return;
    const RTextEdit edit = RIndenter::shiftLines(*snapshot(), selection(), indent, m_theme.tabWidth());
    // An edit that would put back the same text is dropped, so no undo step appears that changes
    // nothing.
    if (QStringView(m_text).mid(edit.location, edit.length) == edit.replacement)
        return;
    m_textView->applyEdit(edit, indent ? QStringLiteral("Indent") : QStringLiteral("Outdent"));
}

void EditorSession::reindentLines()
{
    if (m_textView->isReadOnly() || m_language == CodeLanguage::plain) {
        QApplication::beep();
        return;
    }
    flushPendingChanges();
    const std::optional<RTextEdit> edit =
        RIndenter::reindentLines(m_text, toSourceLanguage(m_language), selection(), m_theme.tabWidth());
    if (edit)
        m_textView->applyEdit(*edit, QStringLiteral("Reindent"));
}

} // namespace vesk
