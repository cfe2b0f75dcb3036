#pragma once

#include "Agents/AgentApproval.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentTranscript;
class ContextRelay;
class MCPCancellation;

// The approvals of one conversation: a card in its transcript for each
// request to run agent code or install packages, the requests that wait for
// the user's decision, and how each approved run ended. Owned by its
// conversation. Main thread only.
class ApprovalQueue {
public:
    using Answer = std::function<void(const std::optional<QString> &code)>;

    // What the queue asks of its conversation.
    struct Host {
        // Closed for good: nothing runs any more.
        std::function<bool()> closed;
        std::function<bool()> autoRun;
        // A turn of the conversation's CLI runs; a request outside one is
        // another client's.
        std::function<bool()> inTurn;
        // A Stop waits for the turn to end: its status line stays.
        std::function<bool()> stopping;
        // The turn waits for the user (true) or goes on (false).
        std::function<void(bool waiting)> setWaiting;
        std::function<void(const std::optional<QString> &activity)> setActivity;
        // A card began to wait.
        std::function<void()> attention;
    };

    // `owner` is the conversation `conversation`: no answer reaches it once
    // it is gone.
    ApprovalQueue(QObject &owner, const QUuid &conversation, AgentTranscript &transcript, Host host);
    ~ApprovalQueue();

    // Asks the user before agent code runs or packages are installed.
    // `answer` gets the code to run (the user's edit, if any), or none when
    // refused, when the conversation is closed or when `cancellation` has
    // fired (checked before Auto-run lets R code through unasked). It runs
    // once, on the main thread, never after the conversation is destroyed.
    // Returns the card's approval id; null when `answer` was called at once.
    // A call that comes while no turn runs (another client of the tool
    // server) shows its card but leaves the conversation's state and
    // activity as they were.
    QUuid request(AgentApproval::Kind kind, const QString &code, const std::optional<QString> &purpose,
                  const std::shared_ptr<MCPCancellation> &cancellation, Answer answer);
    // How the run an approval let through ended, for its card: `failure`
    // holds R's words when it failed, or why nothing ran. The card shows
    // "Running…" from the approval on, so every approved request reports
    // its end, also one that runs nothing.
    void reportRun(const QUuid &approvalID, const std::optional<QString> &failure);
    // The approval card's answer; the first decision of an approval wins.
    void decide(const QUuid &approvalID, bool approve, const std::optional<QString> &editedCode = std::nullopt);
    // Refuses every waiting request; the cards still pending read declined.
    void cancelAll();
    // Whether a request of this kind shows a card: Auto-run lets R code
    // through unasked.
    bool asksFirst(AgentApproval::Kind kind) const;

private:
    void answered(const QUuid &approvalID, AgentApproval::Kind kind, const QString &code, bool approved, bool outside,
                  const Answer &answer);
    void setProgress(const QUuid &approvalID, AgentApproval::Progress progress,
                     const std::optional<QString> &failure = std::nullopt);
    void resolvePending(AgentApproval::Decision decision);

    QObject &m_owner;
    QUuid m_conversation;
    AgentTranscript &m_transcript;
    Host m_host;
    // Carries a withdrawal from the thread it happens on.
    std::shared_ptr<ContextRelay> m_relay;
    // Waiting requests by approval id; each is taken out before it is
    // resumed, so it is resumed once.
    QHash<QUuid, std::function<void(bool approved)>> m_waiting;
};

} // namespace vesk
