#pragma once

#include "Editor/TextFinderAction.h"
#include "RSyntax/TextRange.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

class EditorBuffer;
class EditorSession;

// The lasting handle to one editor, owned by a script document, the
// workspace (the console input) or a read-only code cell. The editor itself
// exists only while it is on screen; its session attaches here when it is
// made or updated. Everything outside the editor asks the controller: for
// the code a run command needs, the caret's place, to focus the editor,
// move the caret, reveal a range, find, comment and indent. Without an
// attached session it answers neutrally and keeps one pending reveal.
//
// Lines and columns are 1-based here; columns count UTF-16 units.
class CodeEditorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int cursorLine READ cursorLine NOTIFY cursorLineChanged)
    Q_PROPERTY(int cursorColumn READ cursorColumn NOTIFY cursorColumnChanged)

public:
    // Code for a run command, with the 1-based line it starts on.
    struct Code {
        QString text;
        qint64 startLine = 1;

        friend bool operator==(const Code &, const Code &) = default;
    };
    struct Statement {
        QString text;
        qint64 startLine = 1;
        TextRange range;

        friend bool operator==(const Statement &, const Statement &) = default;
    };
    struct PendingReveal {
        TextRange range;
        bool focus = false;

        friend bool operator==(const PendingReveal &, const PendingReveal &) = default;
    };

    explicit CodeEditorController(QObject *parent = nullptr);
    ~CodeEditorController() override;

    EditorSession *session() const { return m_session; }
    // The text, undo history, caret and scroll that outlive the editor on
    // screen; nothing for controllers that keep none. Made on first use,
    // as a text document needs the GUI application.
    EditorBuffer *buffer();
    // From now on sessions of this controller edit one lasting buffer.
    void keepBuffer() { m_keepsBuffer = true; }
    // The text the editor holds now: the attached session's, else the
    // lasting buffer's; empty without either. For a host that reads its
    // edited text when it needs it.
    QString currentText();
    qint64 currentTextLength();
    // Called by sessions as they attach and detach.
    void setSession(EditorSession *session);
    const std::optional<PendingReveal> &pendingReveal() const { return m_pendingReveal; }
    std::optional<PendingReveal> takePendingReveal();

    int cursorLine() const { return m_cursorLine; }
    int cursorColumn() const { return m_cursorColumn; }

    // The statement at the caret (a whole R statement; the caret's line in
    // plain text; nothing on a prose line).
    Statement currentStatement();
    // Puts the caret at the first code of the statement after the current
    // one, or at the end of the text.
    void moveCursorToNextStatement();
    // The section (R) or R chunk (R Markdown) around the caret; the whole
    // text for plain text.
    Code currentSection();
    // From the start up to the end of the caret's line; in R Markdown the
    // R chunks up to there.
    Code textUpToCursor();

    void toggleComment();
    void shiftLines(bool indent);
    void reindentLines();
    // An R chunk at the selection of an R Markdown editor.
    void insertChunk();
    void focus();
    void performFind(TextFinderAction action);
    // Caret to the line (clamped) at the column (clamped to the line), or
    // the whole line selected without one; then revealed and focused.
    void goTo(qint64 line, std::optional<qint64> column = std::nullopt);
    // From outside, e.g. after the file changed on disk; the same text
    // changes nothing.
    void reloadText(const QString &text);
    // The session reports the caret here.
    void updateCursor(int line, int column);
    // Selects and shows the range once the editor is visible; without an
    // editor the request waits (only the last one).
    void reveal(TextRange range, bool focus);
    // Retries every 50 ms while the editor is not visible; the last attempt
    // reveals regardless.
    void revealWhenVisible(TextRange range, bool focus, int attempts);

signals:
    // A session attached or detached: the editor came on screen or went.
    void sessionChanged();
    void cursorLineChanged(int line);
    void cursorColumnChanged(int column);

private:
    QPointer<EditorSession> m_session;
    EditorBuffer *m_buffer = nullptr;
    bool m_keepsBuffer = false;
    std::optional<PendingReveal> m_pendingReveal;
    int m_cursorLine = 1;
    int m_cursorColumn = 1;
};

inline void PrintTo(const CodeEditorController::Code &code, std::ostream *os)
{
    *os << "Code{\"" << code.text.toStdString() << "\", line " << code.startLine << "}";
}

inline void PrintTo(const CodeEditorController::Statement &statement, std::ostream *os)
{
    *os << "Statement{\"" << statement.text.toStdString() << "\", line " << statement.startLine << ", ";
    PrintTo(statement.range, os);
    *os << "}";
}

} // namespace vesk
