#pragma once

#include "Agents/AgentApproval.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentThread;
class MCPCancellation;

// The approvals of one conversation: a card in its transcript for each
// request to run agent code or install packages, the requests that wait for
// the user's decision, and how each approved run ended. Owned by its
// conversation. Main thread only.
class ApprovalQueue {
public:
    using Answer = std::function<void(const std::optional<QString> &code)>;

    explicit ApprovalQueue(AgentThread &thread);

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
    // The index of the approval card `approvalID` among the entries; -1 when
    // there is none.
    qsizetype entry(const QUuid &approvalID) const;
    void setProgress(const QUuid &approvalID, AgentApproval::Progress progress,
                     const std::optional<QString> &failure = std::nullopt);
    void resolvePending(AgentApproval::Decision decision);

    AgentThread &m_thread;
    // Waiting requests by approval id; each is taken out before it is
    // resumed, so it is resumed once.
    QHash<QUuid, std::function<void(bool approved)>> m_waiting;
};

} // namespace vesk
