#pragma once

#include "Agents/AgentStreamEvent.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

class AgentTranscript;

// Reads the stream of a conversation's CLI into its transcript: streamed
// text into one reply row per message, complete messages without repeating
// what streamed, each tool call a row that its result completes. What the
// stream says of the turn as a whole (the CLI's start, the turn's end, its
// exit, usage, standard error) goes to the host, and so does the status
// line. Main thread only.
class AgentStreamReader {
public:
    struct Host {
        // Whether a Stop ended the turn: what the CLI still says of it is
        // not shown.
        std::function<bool()> stopping;
        std::function<void(const std::optional<QString> &activity)> setActivity;
        // Whether a call of this tool waits for the user's answer first.
        std::function<bool(const QString &tool)> asksFirst;
        std::function<void(const AgentStreamEvent::Initialized &init)> initialized;
        std::function<void(const AgentStreamEvent::TurnResult &result)> turnEnded;
        std::function<void(qint32 status)> exited;
        std::function<void(const AgentStreamEvent::Usage &usage)> usage;
        std::function<void(const QString &text)> standardError;
    };

    AgentStreamReader(AgentTranscript &transcript, Host host);

    void read(const AgentStreamEvent &event);
    // The turn is over: the next text is a new reply.
    void endTurn();
    // A failed turn's row `shown`, in place of this turn's reply that says
    // `text`, so that the failure shows once.
    void showFailure(const QString &text, const QString &shown);

    // The status line while the CLI retries the model service.
    static QString retryText(const AgentStreamEvent::Retrying &retry);

private:
    void on(const AgentStreamEvent::Initialized &init);
    void on(const AgentStreamEvent::TextDelta &delta);
    void on(const AgentStreamEvent::ThinkingDelta &delta);
    void on(const AgentStreamEvent::ToolUseStarted &started);
    void on(const AgentStreamEvent::Assistant &message);
    void on(const AgentStreamEvent::ToolResult &result);
    void on(const AgentStreamEvent::TurnResult &result);
    void on(const AgentStreamEvent::Status &status);
    void on(const AgentStreamEvent::Usage &usage);
    void on(const AgentStreamEvent::Stderr &text);
    void on(const AgentStreamEvent::Exited &exited);
    void on(const AgentStreamEvent::MessageStarted &started);
    void on(const AgentStreamEvent::Retrying &retry);

    void appendStreaming(const QString &text);

    AgentTranscript &m_transcript;
    Host m_host;
    // The reply row the current message streams into.
    std::optional<QUuid> m_streamingEntry;
    // The reply rows the current turn streamed, each until its complete
    // message has come.
    QList<QUuid> m_turnStreamed;
    // The CLI's tool-use ids to their rows.
    QHash<QString, QUuid> m_toolEntries;
};

} // namespace vesk
