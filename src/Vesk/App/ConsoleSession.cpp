#include "App/ConsoleSession.h"

#include "Console/ConsoleModel.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "R/RSession.h"
#include "Support/AssignProperty.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>

#include <cmath>

namespace vesk {

ConsoleSession::ConsoleSession(RSession &session, ConsoleModel &console, CodeEditorController &input,
                               const RouteEvents &route, QObject *parent)
    : QObject(parent), m_session(session), m_console(console), m_inputController(input)
{
    m_widthTimer.setSingleShot(true);
    m_widthTimer.setInterval(widthDelayMs);
    connect(&m_widthTimer, &QTimer::timeout, this, &ConsoleSession::refreshWidth);
    // A new R formats for the width the console has.
    route(SessionEvent::Kind::Ready, this, [this](const SessionEvent &) { refreshWidth(); });
    using Kind = SessionEvent::Kind;
    for (const Kind kind : {Kind::ExecStarted, Kind::Output, Kind::Stderr, Kind::Echo, Kind::Message, Kind::Warning,
                            Kind::Error, Kind::ExecFinished})
        route(kind, this, [this](const SessionEvent &event) { take(event); });
}

void ConsoleSession::take(const SessionEvent &event)
{
    using E = SessionEvent;
    using Item = ConsoleModel::Item;
    std::visit(
        [this](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, E::ExecStarted>)
                m_console.begin(payload.id, payload.code, payload.origin);
            else if constexpr (std::is_same_v<T, E::Output>)
                m_console.append(Item::Output{payload.text});
            else if constexpr (std::is_same_v<T, E::Stderr>)
                m_console.append(Item::Stderr{payload.text});
            else if constexpr (std::is_same_v<T, E::Echo>)
                m_console.append(Item::Echo{payload.text});
            else if constexpr (std::is_same_v<T, E::Message>)
                m_console.append(Item::Message{payload.text});
            else if constexpr (std::is_same_v<T, E::Warning>)
                m_console.append(Item::Warning{payload.text, payload.call});
            else if constexpr (std::is_same_v<T, E::Error>)
                m_console.append(Item::Error{payload.error});
            else if constexpr (std::is_same_v<T, E::ExecFinished>)
                m_console.finish(payload.id, payload.result);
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

void ConsoleSession::resized(qreal width, qreal fontSize)
{
    const qreal character = QFontMetricsF(SystemFonts::monospaced(fontSize)).horizontalAdvance(QLatin1Char('0'));
    if (!(character > 0) || !std::isfinite(width))
        return;
    const qint64 columns = std::max<qint64>(30, qint64((width - 36) / character));
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_widthTimer.start();
}

void ConsoleSession::refreshWidth()
{
    m_widthTimer.stop();
    m_session.request(QStringLiteral("setWidth"), {RArgument(m_columns)}, {}, this, [](const Result<JSONValue> &) {});
}

} // namespace vesk
