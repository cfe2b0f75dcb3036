#pragma once

#include "R/SessionEvent.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vesk {

class CodeEditorController;
class ConsoleHistory;
class ConsoleModel;
class RSession;

// The console's side of a window's R session: R's console events into the
// transcript, the input's text and ask mode, what a submitted line is (code
// for R, a line for R's browser or its input, or a message for the
// Analyst), the note on queued commands that Stop or R's end dropped, and
// the columns R formats for, sent after a quarter second of quiet and to
// every new R. Main thread only.
class ConsoleSession : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const SessionEvent &)>;
    // Registers a handler for one kind of R's events while `owner` lives.
    using RouteEvents = std::function<void(SessionEvent::Kind kind, QObject *owner, EventHandler handler)>;

    // The window's calls.
    struct Host {
        // Runs console code (origin console, no file, line 1).
        std::function<void(const QString &code)> run;
        // Hands the text to the Analyst.
        std::function<void(const QString &text)> ask;
        // A line went to R's browser: the debugger follows its commands.
        std::function<void(const QString &line)> browserLineSent;
    };

    static constexpr int widthDelayMs = 250;

    // `input` is the console input's editor.
    ConsoleSession(RSession &session, ConsoleModel &console, CodeEditorController &input, ConsoleHistory &history,
                   const RouteEvents &route, Host host, QObject *parent = nullptr);

    const QString &input() const { return m_input; }
    void setInput(const QString &text);
    // Whether what is typed goes to the Analyst rather than to R.
    bool askMode() const { return m_askMode; }
    void setAskMode(bool on);
    // Sends what the input holds, by the console's mode: to the Analyst in
    // ask mode; as a line of input while R debugs or waits for input;
    // otherwise as code to run. A blank line goes only to R's browser or
    // input.
    void submit();
    // Makes the console input's text view the focus of its window; nothing
    // while the input is not on screen.
    void focus();
    // The console input in ask mode, with the focus: what is typed there
    // goes to the Analyst.
    void askAnalyst();

    qint64 columns() const { return m_columns; }
    // The width of the transcript's text in points and the console font
    // size: the columns R formats for (as many as a line of that text
    // holds, at least 30), sent after a quarter second of quiet.
    void resized(qreal width, qreal fontSize);
    // How many characters of `font` one line `width` points wide holds.
    static qint64 columnsFitting(qreal width, const QFont &font);
    // Sends the console width R formats for.
    void refreshWidth();

signals:
    void inputChanged();
    void askModeChanged();
    // A line of the input went to R, in whatever status.
    void submitted();

private:
    void take(const SessionEvent &event);
    void noteDiscarded();

    RSession &m_session;
    ConsoleModel &m_console;
    CodeEditorController &m_inputController;
    ConsoleHistory &m_history;
    Host m_host;
    QString m_input;
    bool m_askMode = false;
    qint64 m_columns = 100;
    QTimer m_widthTimer;
    // Queued commands dropped while code still runs: told once it ends, so
    // the note follows its output.
    int m_discarded = 0;
};

} // namespace vesk
