/*
 * Gives a find bar one steady object to talk to while the editor session behind it comes and goes.
 * A change of the controller's session leads to attachSession(), which moves the signal
 * connections over and then announces that everything may differ. Queries and actions go straight
 * to the current session; without one, queries give empty answers and actions do nothing.
 */
#include "Editor/EditorFindTarget.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"

#include <QTextDocument>

namespace vesk {

EditorFindTarget::EditorFindTarget(CodeEditorController *controller, QObject *parent)
    : FindTarget(parent), m_controller(controller)
{
    if (controller)
        connect(controller, &CodeEditorController::sessionChanged, this, &EditorFindTarget::attachSession);
    // The controller may already have a session, for which no signal will come.
    attachSession();
}

void EditorFindTarget::attachSession()
{
    EditorSession *session = m_controller ? m_controller->session() : nullptr;
    // Leaving early avoids doubled connections and needless signals when the session is the same.
    if (session == m_session)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_session = session;
    if (session) {
        // Caret moves and selection changes both count as a selection change, so one step in the
        // editor may be announced more than once. The destroyed connection is queued, so
        // attachSession() runs from the event loop and not in the middle of the session's
        // destructor.
        m_sessionConnections = {
            connect(session->textView(), &VeskTextView::findActionRequested, this,
                    &EditorFindTarget::actionRequested),
            connect(session->document(), &QTextDocument::contentsChanged, this, &EditorFindTarget::textChanged),
            connect(session->textView(), &QPlainTextEdit::cursorPositionChanged, this,
                    &EditorFindTarget::selectionChanged),
            connect(session->textView(), &QPlainTextEdit::selectionChanged, this,
                    &EditorFindTarget::selectionChanged),
            connect(session, &QObject::destroyed, this, &EditorFindTarget::attachSession, Qt::QueuedConnection),
        };
    }
    // Sent after m_session is set, so a listener that reads text() or selection() in response gets
    // the new session's.
    emit availabilityChanged();
    emit textChanged();
    emit selectionChanged();
}

bool EditorFindTarget::isAvailable() const
{
    return m_session != nullptr;
}

bool EditorFindTarget::isReadOnly() const
{
    // No session counts as read-only, so replacing is not offered without an editor.
    return !m_session || m_session->textView()->isReadOnly();
}

QString EditorFindTarget::text() const
{
    return m_session ? m_session->text() : QString();
}

TextRange EditorFindTarget::selection() const
{
    return m_session ? m_session->selection() : TextRange{0, 0};
}

void EditorFindTarget::selectMatch(TextRange range)
{
    if (m_session)
        m_session->revealMatch(range);
}

void EditorFindTarget::setMatchHighlights(const QList<TextRange> &ranges)
{
    if (!m_session)
        return;
    // An empty list removes the search marks; the other decoration styles are left as they are.
    if (ranges.isEmpty())
        m_session->marks().clearDecorations(DecorationStyle::searchMatch);
    else
        m_session->marks().setDecoration(ranges, DecorationStyle::searchMatch);
}

void EditorFindTarget::replace(const QList<SearchEdit> &edits, const QString &actionName)
{
    if (!m_session || edits.isEmpty())
        return;
    QList<EditorSession::Replacement> replacements;
    replacements.reserve(edits.size());
    for (const SearchEdit &edit : edits)
        replacements.append({edit.range, edit.replacement});
    m_session->replace(replacements, actionName);
}

void EditorFindTarget::focus()
{
    if (m_controller)
        m_controller->focus();
}

} // namespace vesk
