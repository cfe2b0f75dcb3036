#pragma once

#include "Editor/EditorBuffer.h"

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace vesk {

// The names of an editor's undo steps, for Edit › Undo and Redo. The
// document counts undo commands, several to a step, and merges typing into
// the step before it; each step is kept here with the command count at its
// end, oldest first, named by the edit that made it (typing when none named
// it). A programmatic edit is kept apart from the typing after it, which
// Qt would merge into it.
class EditorUndoNames {
public:
    // Not owned; the editor's document, followed from now on.
    void setDocument(QTextDocument *document) { m_document = document; }

    // The names of the steps that undo and redo would take; empty when
    // there is none or it has no name.
    QString undoName() const;
    QString redoName() const;

    // The steps begun until endNaming() take this name.
    void beginNaming(const QString &name) { m_pendingName = name; }
    void endNaming() { m_pendingName.reset(); }
    // Whether a programmatic edit came last, so the next user edit starts a
    // step of its own.
    bool separatesNextUserEdit() const { return m_separateNextUserEdit; }
    void setSeparatesNextUserEdit(bool separate) { m_separateNextUserEdit = separate; }

    // The document added an undo command.
    void commandAdded();
    // A change of the document finished.
    void settle();

    // A new text without history.
    void clear();
    // Takes up the names a lasting buffer kept; typing now is a step of its
    // own, never merged into the last one.
    void adopt(const EditorBuffer &buffer);
    // Leaves the names in the buffer for the next session.
    void leave(EditorBuffer &buffer) const;

private:
    QTextDocument *m_document = nullptr;
    QList<EditorUndoStep> m_steps;
    // The command count after the last finished change.
    int m_settledState = 0;
    // The name the next undo step takes; typing when none is set.
    std::optional<QString> m_pendingName;
    bool m_separateNextUserEdit = false;
};

} // namespace vesk
