#include "Editor/EditorUndoNames.h"

#include <QTextDocument>

namespace vesk {

void EditorUndoNames::commandAdded()
{
    // The new step began where the last change left the stack; steps past
    // that were undone and are gone now.
    while (!m_steps.isEmpty() && m_steps.last().end > m_settledState)
        m_steps.removeLast();
    m_steps.append({m_document->availableUndoSteps(), m_pendingName.value_or(QStringLiteral("Typing"))});
}

void EditorUndoNames::settle()
{
    m_settledState = m_document->availableUndoSteps();
}

QString EditorUndoNames::undoName() const
{
    const int state = m_document->availableUndoSteps();
    for (qsizetype i = m_steps.size() - 1; i >= 0; --i) {
        if (m_steps[i].end <= state)
            return m_steps[i].end == state ? m_steps[i].name : QString();
    }
    return {};
}

QString EditorUndoNames::redoName() const
{
    // availableRedoSteps() undercounts (it reads 0 right after an undo).
    if (!m_document->isRedoAvailable())
        return {};
    const int state = m_document->availableUndoSteps();
    for (const EditorUndoStep &step : m_steps) {
        if (step.end > state)
            return step.name;
    }
    return {};
}

void EditorUndoNames::clear()
{
    m_steps.clear();
    m_settledState = 0;
    m_pendingName.reset();
    m_separateNextUserEdit = false;
}

void EditorUndoNames::adopt(const EditorBuffer &buffer)
{
    m_steps = buffer.undoSteps;
    m_settledState = buffer.settledUndoState;
    m_separateNextUserEdit = !m_steps.isEmpty();
}

void EditorUndoNames::leave(EditorBuffer &buffer) const
{
    buffer.undoSteps = m_steps;
    buffer.settledUndoState = m_settledState;
}

} // namespace vesk
