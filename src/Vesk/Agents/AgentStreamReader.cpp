/*
 * Turns the events of a CLI's stream into transcript rows and calls on the host. read() hands each
 * event to the on() overload for its type. Streamed text goes through appendStreaming(), which
 * notes its row in m_streamingEntry and m_turnStreamed; the complete message that follows is
 * checked against both before it adds a row. A tool call leaves its row's id in m_toolEntries,
 * where its result finds it. endTurn() must run between turns, or a new reply could be taken for
 * one the last turn streamed.
 */
#include "Agents/AgentStreamReader.h"

#include "Agents/AgentNotices.h"
#include "Agents/AgentToolbox.h"
#include "Agents/AgentTranscript.h"

#include <QRegularExpression>

namespace vesk {

AgentStreamReader::AgentStreamReader(AgentTranscript &transcript, Host host)
    : m_transcript(transcript), m_host(std::move(host))
{
}

void AgentStreamReader::read(const AgentStreamEvent &event)
{
    // The overload is chosen by the event's type at compile time, so a new kind of event needs an
    // on() of its own.
    std::visit([this](const auto &value) { on(value); }, event.value);
}

void AgentStreamReader::endTurn()
{
    m_streamingEntry.reset();
    // m_toolEntries is kept, so a result that comes after the turn's end still finds its row.
    m_turnStreamed.clear();
}

void AgentStreamReader::on(const AgentStreamEvent::Initialized &init)
{
    m_host.initialized(init);
}

void AgentStreamReader::on(const AgentStreamEvent::MessageStarted &)
{
    m_streamingEntry.reset();
}

void AgentStreamReader::on(const AgentStreamEvent::TextDelta &delta)
{
    if (m_host.stopping())
        return;
    m_host.setActivity(QStringLiteral("Writing"));
    appendStreaming(delta.text);
}

void AgentStreamReader::on(const AgentStreamEvent::ThinkingDelta &)
{
    if (!m_host.stopping())
        m_host.setActivity(AgentNotices::thinking());
}

void AgentStreamReader::on(const AgentStreamEvent::ToolUseStarted &started)
{
    if (m_host.stopping())
        return;
    // Text after the call starts a new row below it. With no row streaming, the complete message
    // is matched against m_turnStreamed instead of being skipped.
    m_streamingEntry.reset();
    // A call that asks the user first does nothing until its card is
    // answered.
    m_host.setActivity(m_host.asksFirst(started.name) ? AgentNotices::thinking() : AgentToolbox::activity(started.name));
}

void AgentStreamReader::on(const AgentStreamEvent::Status &)
{
}

void AgentStreamReader::on(const AgentStreamEvent::Usage &usage)
{
    m_host.usage(usage);
}

void AgentStreamReader::on(const AgentStreamEvent::Stderr &text)
{
    m_host.standardError(text.text);
}

void AgentStreamReader::on(const AgentStreamEvent::TurnResult &result)
{
    m_host.turnEnded(result);
}

void AgentStreamReader::on(const AgentStreamEvent::Exited &exited)
{
    m_host.exited(exited.status);
}

void AgentStreamReader::on(const AgentStreamEvent::Retrying &retry)
{
    if (!m_host.stopping())
        m_host.setActivity(retryText(retry));
}

QString AgentStreamReader::retryText(const AgentStreamEvent::Retrying &retry)
{
    QString reason;
    if (!retry.httpStatus)
        reason = QStringLiteral("the service cannot be reached");
    else if (*retry.httpStatus == 429)
        reason = QStringLiteral("the service is limiting requests");
    else if (*retry.httpStatus == 529)
        reason = QStringLiteral("the service is overloaded");
    else
        reason = QStringLiteral("the service answered with status ") + QString::number(*retry.httpStatus);
    // Attempt 2 of 10 after status 529 reads "Retrying: the service is overloaded (2 of 10)…".
    return QStringLiteral("Retrying: ") + reason + QStringLiteral(" (") + QString::number(retry.attempt)
        + QStringLiteral(" of ") + QString::number(retry.maxAttempts) + QStringLiteral(")\u2026");
}

void AgentStreamReader::appendStreaming(const QString &text)
{
    if (m_streamingEntry) {
        // The row is looked up by id each time because inserted rows shift the indexes. If it is
        // gone or no longer a reply, the text starts a new row.
        const qsizetype index = m_transcript.indexOf(*m_streamingEntry);
        if (index >= 0 && m_transcript.at(index).get<AgentEntry::Assistant>()) {
            m_transcript.appendToReply(index, text);
            return;
        }
    }
    m_streamingEntry = m_transcript.append(AgentEntry::Assistant{text});
    m_turnStreamed << *m_streamingEntry;
}

void AgentStreamReader::on(const AgentStreamEvent::Assistant &message)
{
    if (m_host.stopping())
        return;
    for (const AgentStreamBlock &block : message.blocks) {
        if (const auto *text = std::get_if<AgentStreamBlock::Text>(&block.value)) {
            // While a row is still streaming, the message's text is taken to be in it already.
            if (m_streamingEntry || text->text.isEmpty())
                continue;
            // The complete message repeats what this turn streamed before a
            // tool call ended the stream; a reply equal to an earlier turn's
            // is a new reply. Each streamed row stands for one message.
            bool streamed = false;
            for (qsizetype i = 0; i < m_turnStreamed.size(); ++i) {
                const qsizetype index = m_transcript.indexOf(m_turnStreamed.at(i));
                const auto *reply = index >= 0 ? m_transcript.at(index).get<AgentEntry::Assistant>() : nullptr;
                if (reply && reply->text == text->text) {
                    // Each row is used up by one message: two streamed rows saying "Done." absorb
                    // two complete messages, and a third gets a row of its own.
                    m_turnStreamed.removeAt(i);
                    streamed = true;
                    break;
                }
            }
            if (!streamed)
                m_transcript.append(AgentEntry::Assistant{text->text});
        } else if (const auto *use = std::get_if<AgentStreamBlock::ToolUse>(&block.value)) {
            m_streamingEntry.reset();
            AgentToolCall call;
            call.id = use->id;
            call.name = AgentToolbox::bareToolName(use->name);
            call.input = use->input;
            const QUuid row = m_transcript.append(AgentEntry::Tool{call});
            m_toolEntries.insert(use->id, row);
        }
    }
}

void AgentStreamReader::on(const AgentStreamEvent::ToolResult &result)
{
    const auto found = m_toolEntries.constFind(result.toolUseID);
    if (found == m_toolEntries.constEnd())
        return;
    const qsizetype index = m_transcript.indexOf(*found);
    if (index < 0)
        return;
    const auto *tool = m_transcript.at(index).get<AgentEntry::Tool>();
    if (!tool)
        return;
    // The row is replaced as a whole, so the call is copied, completed and put back.
    AgentToolCall call = tool->call;
    call.status = result.isError ? AgentToolCall::Status::Failed : AgentToolCall::Status::Done;
    call.result = result.text;
    if (!call.plotPage) {
        static const QRegularExpression plot(QStringLiteral("plot (\\d+)"));
        const QRegularExpressionMatch match = plot.match(result.text);
        // The first match counts: "plot 12 and plot 13" gives page 12. A number too large for
        // qint64 leaves the page unset.
        if (match.hasMatch()) {
            bool ok = false;
            const qint64 page = match.captured(1).toLongLong(&ok, 10);
            if (ok)
                call.plotPage = page;
        }
    }
    m_transcript.replace(index, AgentEntry::Tool{call});
    // A stopped turn's tool rows are still completed, but the Stop keeps its status line.
    if (!m_host.stopping())
        m_host.setActivity(AgentNotices::thinking());
}

void AgentStreamReader::showFailure(const QString &text, const QString &shown)
{
    // The search goes from the newest row up to the last user message, so an equal reply of an
    // earlier turn is left alone.
    for (qsizetype i = m_transcript.size() - 1; i >= 0; --i) {
        const AgentEntry &entry = m_transcript.at(i);
        if (entry.get<AgentEntry::User>())
            break;
        if (const auto *reply = entry.get<AgentEntry::Assistant>(); reply && reply->text.trimmed() == text.trimmed()) {
            m_transcript.replace(i, AgentEntry::Failure{shown});
            return;
        }
    }
    m_transcript.append(AgentEntry::Failure{shown});
}

} // namespace vesk
