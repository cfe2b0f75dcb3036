/*
 * Connects the console's input and transcript with the R session. Events come in through take(),
 * which adds them to the console model; the typed line goes out through submit(), to the agent, to
 * a normal run, or raw to a debugger or prompt that waits for it. The width takes its own path:
 * resized() turns pixels into columns and starts a timer, and refreshWidth() sends the number to
 * R, again each time R reports ready. Discarded commands are counted up and noted once R is no
 * longer executing.
 */
#include "App/ConsoleSession.h"

#include "App/ConsoleHistory.h"
#include "Console/ConsoleModel.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "GraphemeText.h"
#include "Overloaded.h"
#include "R/RSession.h"
#include "Support/AssignProperty.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace vesk {

ConsoleSession::ConsoleSession(RSession &session, ConsoleModel &console, CodeEditorController &input,
                               ConsoleHistory &history, const RouteEvents &route, Host host, QObject *parent)
    : QObject(parent), m_session(session), m_console(console), m_inputController(input), m_history(history),
      m_host(std::move(host))
{
    m_widthTimer.setSingleShot(true);
    m_widthTimer.setInterval(widthDelayMs);
    connect(&m_widthTimer, &QTimer::timeout, this, &ConsoleSession::refreshWidth);
    // Every kind comes here, so that take() alone says which the console
    // shows.
    for (int kind = 0; kind < SessionEvent::kindCount; ++kind)
        route(SessionEvent::Kind(kind), this, [this](const SessionEvent &event) { take(event); });
    // The discard and the end of the run can be signalled in either order, so both try to write
    // the note. Discards of 2 and 3 during a run end in one note of 5.
    connect(&m_session, &RSession::queuedExecutionsDiscarded, this, [this](int count) {
        m_discarded += count;
        noteDiscarded();
    });
    connect(&m_session, &RSession::isExecutingChanged, this, &ConsoleSession::noteDiscarded);
}

void ConsoleSession::noteDiscarded()
{
    if (m_discarded == 0 || m_session.isExecuting())
        return;
    const int count = std::exchange(m_discarded, 0);
    m_console.note(count == 1 ? QStringLiteral("1 queued command was not run.")
                              : QString::number(count) + QStringLiteral(" queued commands were not run."));
}

void ConsoleSession::submit()
{
    const QString text = m_input;
    // An empty line is a real answer to the debugger or to a prompt, so these two states are known
    // before the blank test.
    const RSession::Status::Kind kind = m_session.status().kind();
    const bool debugging = kind == RSession::Status::Kind::Debugging;
    const bool waiting = kind == RSession::Status::Kind::WaitingForInput;
    const bool blank = GraphemeText::trimmedSpacesAndTabs(text).isEmpty();
    // An agent is never handed a blank message, not even while R waits for
    // a line or debugs: that would start the CLI for nothing.
    if (blank && ((!debugging && !waiting) || m_askMode))
        return;
    setInput(QString());
    m_history.resetCursor();
    // Tested before R's state: in ask mode the text goes to the agent even while R waits for a
    // line, and submitted() is not emitted.
    if (m_askMode) {
        m_host.ask(text);
        return;
    }
    if (!debugging && !waiting) {
        m_host.run(text);
        emit submitted();
        return;
    }
    const QList<HistoryEntry> &history = m_history.history();
    // Stepping with n three times in a row adds at most one entry. Answers to a plain input prompt
    // are not kept.
    if (debugging && !text.isEmpty() && (history.isEmpty() || history.last().code != text))
        m_history.appendHistory(text, QStringLiteral("debugger"));
    // Told before R gets the line, so nothing the line causes can come first.
    if (debugging)
        m_host.browserLineSent(text);
    m_session.sendRaw(text);
    emit submitted();
}

void ConsoleSession::take(const SessionEvent &event)
{
    using E = SessionEvent;
    using Item = ConsoleModel::Item;
    // The kinds with no place in the console are named one by one, so a new kind fails to compile
    // until it is handled here.
    std::visit(Overloaded{
                   // A new R formats for the width the console has.
                   [this](const E::Ready &) { refreshWidth(); },
                   [this](const E::ExecStarted &started) {
                       m_console.begin(started.id, started.code, started.origin);
                   },
                   [this](const E::Output &output) { m_console.append(Item::Output{output.text}); },
                   [this](const E::Stderr &errors) { m_console.append(Item::Stderr{errors.text}); },
                   [this](const E::Echo &echo) { m_console.append(Item::Echo{echo.text}); },
                   [this](const E::Message &message) { m_console.append(Item::Message{message.text}); },
                   [this](const E::Warning &warning) { m_console.append(Item::Warning{warning.text, warning.call}); },
                   [this](const E::Error &error) { m_console.append(Item::Error{error.error}); },
                   [this](const E::ExecFinished &finished) { m_console.finish(finished.id, finished.result); },
                   // Not the transcript's: other parts show these, or no one.
                   [](const OneOf<E::Plot, E::State, E::View, E::OpenFile, E::Browse, E::Viewer, E::Debug,
                                  E::DebugLocation, E::Exited, E::StartupStalled, E::Interrupted,
                                  E::Prompted> auto &) {},
               },
               event.value());
}

void ConsoleSession::setInput(const QString &text)
{
    assignProperty(this, m_input, text, &ConsoleSession::inputChanged);
}

void ConsoleSession::setAskMode(bool on)
{
    assignProperty(this, m_askMode, on, &ConsoleSession::askModeChanged);
}

void ConsoleSession::focus()
{
    EditorSession *session = m_inputController.session();
    if (!session)
        return;
    VeskTextView *view = session->textView();
    // A text view without a window of its own to sit in is not on screen.
    if (view->window() == view)
        return;
    view->setFocus(Qt::OtherFocusReason);
}

void ConsoleSession::askAnalyst()
{
    setAskMode(true);
    focus();
}

qint64 ConsoleSession::columnsFitting(qreal width, const QFont &font)
{
    const qreal character = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    if (!(character > 0) || !std::isfinite(width) || width <= 0)
        return 0;
    // Laid out as the transcript lays out a line, whose advances may be
    // rounded where the metrics are not: the characters its first line holds.
    const qint64 estimate = qint64(width / character);
    // At 800 pixels and a metric of 7.8 the estimate is 102, but if the layout rounds each advance
    // to 8, the line holds 100. The 8 extra characters leave room for a line that holds more than
    // the estimate, and the cap bounds the text for a huge width.
    QTextLayout layout(QString(qsizetype(std::min<qint64>(estimate + 8, 100000)), QLatin1Char('0')), font);
    QTextOption option;
    // The text is one long word, which word wrapping would not break at the width.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    return line.isValid() ? line.textLength() : estimate;
}

void ConsoleSession::resized(qreal width, qreal fontSize)
{
    const QFont font = SystemFonts::monospaced(fontSize);
    const qreal character = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    if (!(character > 0) || !std::isfinite(width))
        return;
    const qint64 columns = std::max<qint64>(30, columnsFitting(width, font));
    // Columns are compared, not pixels: a resize that leaves the count as it was starts no
    // request.
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_widthTimer.start();
}

void ConsoleSession::refreshWidth()
{
    // R's ready event calls this directly; a timer still running would send the same width again.
    m_widthTimer.stop();
    m_session.request(QStringLiteral("setWidth"), {RArgument(m_columns)}, {}, this, [](const Result<JSONValue> &) {});
}

} // namespace vesk
