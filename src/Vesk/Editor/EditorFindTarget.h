#pragma once

#include "Editor/FindTarget.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

namespace vesk {

class CodeEditorController;
class EditorSession;

// A code editor as a find bar's target, a script's or the console input's,
// through the editor's public interface only: its text and selection,
// revealing a match, the search-match decorations and batched replacements.
// It follows the controller from session to session (the editor exists
// only while it is on screen) and passes on the find actions the editor
// asks for.
class EditorFindTarget : public FindTarget {
    Q_OBJECT
public:
    // Not owned; it may go first.
    explicit EditorFindTarget(CodeEditorController *controller, QObject *parent = nullptr);

    bool isAvailable() const override;
    bool isReadOnly() const override;
    QString text() const override;
    TextRange selection() const override;
    void selectMatch(TextRange range) override;
    void setMatchHighlights(const QList<TextRange> &ranges) override;
    void replace(const QList<SearchEdit> &edits, const QString &actionName) override;
    void focus() override;

private:
    void attachSession();

    QPointer<CodeEditorController> m_controller;
    QPointer<EditorSession> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
};

} // namespace vesk
