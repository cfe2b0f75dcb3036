#pragma once

#include "RSyntax/TextRange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <optional>

class QTextDocument;

namespace vesk {

class EditorSession;

// One undo step of an editor's document: the document's command count at
// the step's end, and the step's name for Edit › Undo.
struct EditorUndoStep {
    int end = 0;
    QString name;

    friend bool operator==(const EditorUndoStep &, const EditorUndoStep &) = default;
};

// The text of a lasting editor (a script's) that outlives the editor on
// screen: the document with its undo stack and the names of its steps, the
// caret and the scroll. A session made for the owning controller edits this
// document instead of a fresh one and leaves its state here when it goes,
// so a tab switch, a moved view or a rebuilt window takes nothing away.
// While no session holds it, replace() edits it as one undo step.
//
// Offsets are UTF-16 units of the text with line feeds for breaks.
class EditorBuffer : public QObject {
    Q_OBJECT
public:
    struct Replacement {
        TextRange range;
        QString text;
    };
    // What a session leaves for the next one.
    struct ViewState {
        int verticalScroll = 0;
        int horizontalScroll = 0;
        // The generation the blocks' formats were made in.
        int styleGeneration = 1;
    };

    explicit EditorBuffer(QObject *parent = nullptr);
    ~EditorBuffer() override;

    QTextDocument *document() const { return m_document; }
    // The document's text, line feeds for breaks.
    QString text() const;

    // The session editing the document now; at most one at a time.
    EditorSession *holder() const { return m_holder; }
    void setHolder(EditorSession *session) { m_holder = session; }

    // The names of the undo steps, oldest first, and the command count
    // after the last finished change.
    QList<EditorUndoStep> undoSteps;
    int settledUndoState = 0;
    // Follows the document's edits by itself, like any cursor.
    QTextCursor cursor;
    std::optional<ViewState> viewState;

    // Takes `text` (resetting the history) when the document holds anything
    // else, then applies the replacements, highest location first, as one
    // undo step named `actionName` on top of the earlier ones; the caret
    // follows the text as it would in the editor. Returns the new text.
    // Only while no session holds the document.
    QString replace(const QString &text, const QList<Replacement> &edits, const QString &actionName);

private:
    QTextDocument *m_document = nullptr;
    QPointer<EditorSession> m_holder;
};

} // namespace vesk
