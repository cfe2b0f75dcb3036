#pragma once

// Typing into a real window's script editors, and telling the parent test
// what a window in a child process saw.
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cstdio>
#include <memory>

namespace vesk::test {

// One line on standard output, at once: the parent reads it while the
// child goes on.
inline void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// The window's editor of the script, its tab selected.
inline CodeEditorView &editorOf(WorkspaceWindow &window, const std::shared_ptr<EditorDocument> &script)
{
    window.workspace().documents().setSelectedID(script->id());
    ScriptEditor *shown = nullptr;
    waitUntil([&] {
        shown = window.mainArea()->documentArea()->scriptEditor();
        return shown && shown->editor()->controller() == &script->controller() && shown->editor()->session() &&
               shown->isVisible();
    });
    return *shown->editor();
}

// Keys typed at the end of the text, as a user types them.
inline void typeAtEnd(EditorSession &session, const QString &text)
{
    session.textView()->setFocus();
    session.setSelection({qint64(session.text().size()), 0});
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(session.textView(), char(c.unicode()));
            continue;
        }
        // Beyond ASCII a key brings its text, as a keyboard layout does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(session.textView(), &press);
        QApplication::sendEvent(session.textView(), &release);
    }
}

inline void typeAtEnd(CodeEditorView &editor, const QString &text)
{
    typeAtEnd(*editor.session(), text);
}

} // namespace vesk::test
