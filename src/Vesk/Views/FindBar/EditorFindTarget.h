#pragma once

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/TextFinderAction.h"
#include "RSyntax/TextRange.h"
#include "Search/SearchEdit.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vesk {

// What a find bar may do to the editor it serves, through the editor's
// public interface only: read its text and selection, select and reveal a
// match, mark the matches, replace as one undo step. It follows the
// controller from session to session (the editor exists only while it is on
// screen) and passes on the find actions the editor asks for.
//
// Offsets are UTF-16 units of the editor's text (line feeds for breaks).
class EditorFindTarget : public QObject {
    Q_OBJECT
public:
    explicit EditorFindTarget(QObject *parent = nullptr);

    CodeEditorController *controller() const { return m_controller; }
    // Not owned.
    void setController(CodeEditorController *controller);

    // Whether there is an editor on screen to search.
    bool isAvailable() const;
    bool isReadOnly() const;
    QString text() const;
    TextRange selection() const;
    // Selects the range, scrolls to it and flashes it.
    void selectMatch(TextRange range);
    // Marks the ranges as search matches; an empty list clears them.
    void setMatchHighlights(const QList<TextRange> &ranges);
    // Applies the edits (ranges of the current text) as one undo step.
    void replace(const QList<SearchEdit> &edits, const QString &actionName);
    void focusEditor();

signals:
    // The editor asked for a find action (its keys, or a menu item routed
    // to it).
    void actionRequested(TextFinderAction action);
    void textChanged();
    void selectionChanged();
    void availabilityChanged();

private:
    void attachSession();

    QPointer<CodeEditorController> m_controller;
    QPointer<EditorSession> m_session;
    QMetaObject::Connection m_controllerConnection;
    QList<QMetaObject::Connection> m_sessionConnections;
};

} // namespace vesk
