/*
 * Keeps a document's text, its undo stack and the names of its steps in agreement while code
 * rather than a typist edits it. The text is compared in its line-feed form, replaced wholesale on
 * a mismatch, and then edited inside one edit block. Each named step records the number of undo
 * steps available at its end, so names can be matched to the stack again after some steps were
 * undone.
 */
#include "Editor/EditorBuffer.h"

#include "Editor/EditorSession.h"

#include "Editor/EditorDocumentLayout.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

namespace vesk {

EditorBuffer::EditorBuffer(QObject *parent) : QObject(parent)
{
    m_document = new QTextDocument(this);
    m_document->setDocumentLayout(new EditorDocumentLayout(m_document));
    m_document->setUndoRedoEnabled(true);
    cursor = QTextCursor(m_document);
}

EditorBuffer::~EditorBuffer()
{
    // A session still on screen goes on without the document.
    if (m_holder)
        m_holder->releaseBuffer(false);
}

QString EditorBuffer::text() const
{
    // One character is swapped for one, so offsets into the result are also positions in the
    // document.
    QString text = m_document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString EditorBuffer::replace(const QString &text, const QList<Replacement> &edits, const QString &actionName)
{
    // A mismatch drops the stack, the names and the count together; keeping one of them would name
    // steps that no longer exist.
    if (this->text() != text) {
        m_document->setPlainText(text);
        m_document->clearUndoRedoStacks();
        undoSteps.clear();
        settledUndoState = 0;
        cursor = QTextCursor(m_document);
    }
    if (edits.isEmpty())
        return this->text();
    QList<Replacement> ordered = edits;
    // Working from the end keeps the lower locations valid: with edits at 10 and 3, the one at 10
    // goes first and 3 needs no shift.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Replacement &a, const Replacement &b) {
        return a.range.location > b.range.location;
    });
    QTextCursor editing(m_document);
    // An undo puts the caret where the block began, as in the editor.
    editing.setPosition(int(std::clamp<qint64>(ordered.first().range.location, 0, text.size())));
    editing.beginEditBlock();
    for (const Replacement &edit : std::as_const(ordered)) {
        // characterCount() includes the last block's separator, which is not part of the text.
        const qint64 length = m_document->characterCount() - 1;
        const qint64 location = std::clamp<qint64>(edit.range.location, 0, length);
        const qint64 end = location + std::clamp<qint64>(edit.range.length, 0, length - location);
        editing.setPosition(int(location));
        editing.setPosition(int(end), QTextCursor::KeepAnchor);
        editing.insertText(edit.text);
    }
    editing.endEditBlock();
    // Steps past the settled state were undone and are gone now.
    while (!undoSteps.isEmpty() && undoSteps.last().end > settledUndoState)
        undoSteps.removeLast();
    // Updated only now, because the loop above compares against the old count.
    settledUndoState = m_document->availableUndoSteps();
    undoSteps.append({settledUndoState, actionName});
    return this->text();
}

} // namespace vesk
