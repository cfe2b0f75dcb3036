#pragma once

#include "Agents/AgentApproval.h"
#include "Agents/AgentAttachment.h"
#include "Agents/AgentContext.h"
#include "Agents/AgentEntry.h"
#include "Agents/AgentLaunch.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentRunEnd.h"
#include "Agents/AgentStreamEvent.h"
#include "Agents/AgentStreamReader.h"
#include "Agents/AgentThreadState.h"
#include "Agents/AgentTranscript.h"
#include "Agents/ApprovalQueue.h"
#include "Agents/ConversationCost.h"
#include "Agents/StoredConversation.h"
#include "Agents/TurnContext.h"
#include "Agents/TurnQueue.h"
#include "JSONValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentHub;

// One agent conversation: its transcript (AgentTranscript) and run state,
// and while it runs one Claude Code CLI child with a tool server of its own
// (AgentLaunch). A message is built into a turn (TurnContext: a summary of
// the live session, the attachments and the text), written to the CLI,
// which is given one turn at a time (TurnQueue: the others wait, also while
// a CLI is launched), and the CLI's stream comes back as transcript rows
// (AgentStreamReader); the approvals it asks for are cards among them
// (ApprovalQueue). How a run ends, a turn's result or the CLI's exit, is
// judged by AgentRunEnd, and what the conversation says of itself is in
// AgentNotices. The thread keeps its observed properties, the user's
// operations (send, stop, shut down) and the hosts through which its parts
// reach it. Main thread only.
//
// Observed properties signal only when they change; a transcript change is
// reported as the one row appended, inserted or replaced, and each reaches
// the hub's conversationChanged() for saving.
class AgentThread : public QObject {
    Q_OBJECT
public:
    // How long a Stop waits for the CLI to end the turn before ending the
    // CLI itself.
    static constexpr int stopGraceMs = 3000;

    // A new conversation: idle, empty, titled after the profile; Auto-run
    // as `autoRun` says. It touches the window through the hub's context.
    AgentThread(const AgentProfile &profile, AgentHub *hub, bool autoRun, QObject *parent = nullptr);
    // An idle conversation rebuilt from its saved form; Auto-run off.
    // `plotsKept` says whether the plot pages it names still exist.
    AgentThread(const StoredConversation &stored, const AgentProfile &profile, AgentHub *hub, bool plotsKept,
                QObject *parent = nullptr);
    ~AgentThread() override;

    const QUuid &id() const { return m_id; }
    const AgentProfile &profile() const { return m_profile; }
    const QList<AgentEntry> &entries() const { return m_transcript.entries(); }
    // The approval cards that wait for the user.
    qsizetype waitingCards() const { return m_transcript.waitingCards(); }
    const AgentThreadState &state() const { return m_state; }
    bool isBusy() const { return m_state.isBusy(); }
    const std::optional<QString> &activity() const { return m_activity; }
    const std::optional<QString> &model() const { return m_model; }
    const ConversationCost &cost() const { return m_cost; }
    qint64 turns() const { return m_turns; }
    const QString &title() const { return m_title; }
    bool autoRun() const { return m_autoRun; }
    void setAutoRun(bool on);
    const QString &draft() const { return m_draft; }
    void setDraft(const QString &text);
    const QList<AgentAttachment> &attachments() const { return m_attachments; }
    void setAttachments(const QList<AgentAttachment> &attachments);
    const QDateTime &created() const { return m_created; }
    const QDateTime &updated() const { return m_updated; }
    const std::optional<QString> &sessionID() const { return m_sessionID; }
    bool isClosed() const { return m_closed; }
    // Whether any row is a user message.
    bool hasMessages() const;
    // What the conversation may touch of its window; none once the window
    // is gone or without a hub.
    const AgentContext *context() const { return AgentContext::live(m_context); }

    // Sends a message: the user row shows at once, the turn follows when
    // its content is built.
    void send(const QString &text, const QList<AgentAttachment> &attachments);
    // The same, with the user row showing `text` and the CLI given
    // `prompt` in its place (the user's words and the instructions built
    // around them).
    void send(const QString &text, const QList<AgentAttachment> &attachments, const QString &prompt);
    // Sends the trimmed draft with the composer's chips; nothing when both
    // are empty.
    void send();
    // While busy: asks the CLI to end the turn, declines waiting approvals
    // and marks the turn's rows stopped (AgentNotices::stopped(), also
    // before its first word); messages waiting behind the turn are not sent
    // (a row says so), and until the next message is written to the CLI
    // every tool call it makes is refused without a card and what it still
    // says of the stopped turn is not shown. The state changes when the CLI says the
    // turn ended. A CLI that has not said so within stopGraceMs, or a second
    // Stop, ends the CLI: the conversation is idle and its next message
    // resumes the session. With no CLI running yet the launch is dropped at
    // once. Messages sent while stopping go on after a Stop the CLI answered
    // or outwaited; a second Stop, or one during a launch, drops them with a
    // notice.
    void stop();
    // Closes the conversation for good: the CLI is terminated, the tool
    // server stopped, waiting approvals declined.
    void shutDown();
    // Whether the tools refuse the CLI's calls: from a Stop (or the end)
    // until the next message is written to the CLI.
    bool refusesToolCalls() const { return m_toolCallsRefused; }
    // The messages sent that wait to be written to the CLI: while it
    // launches, behind the turn it has, or behind a Stop.
    qsizetype waitingMessages() const { return m_queue.size(); }

    // A snapshot of what is saved.
    StoredConversation record() const;

    // The cards that ask the user before agent code runs or packages are
    // installed, and the requests that wait for them.
    ApprovalQueue &approvals() { return m_approvals; }
    // Asks the user first, then turns Auto-run on; nothing without a hub.
    void confirmAutoRun();

signals:
    void entryAppended(const QUuid &id);
    void entryInserted(const QUuid &id, qsizetype index);
    void entryReplaced(const QUuid &id);
    void stateChanged();
    void activityChanged();
    void modelChanged();
    void costChanged();
    void turnsChanged();
    void titleChanged();
    void waitingCardsChanged();
    void autoRunChanged();
    void draftChanged();
    void attachmentsChanged();
    void updatedChanged();

private:
    using Turn = TurnQueue::Turn;

    // What both constructors share: the parts, wired to the conversation.
    AgentThread(const QUuid &id, const AgentProfile &profile, AgentHub *hub, QObject *parent);

    void setState(const AgentThreadState &state);
    void setActivity(const std::optional<QString> &activity);
    void setModel(const std::optional<QString> &model);
    void setCost(const ConversationCost &cost);
    void setTurns(qint64 turns);
    void setTitle(const QString &title);
    void setUpdated(const QDateTime &when);
    void reportChange();

    // What the launch, the approvals, the stream reader and the turn queue
    // ask of the conversation.
    AgentLaunch::Host launchHost();
    ApprovalQueue::Host approvalHost();
    AgentStreamReader::Host readerHost();
    TurnQueue::Host queueHost();

    void deliver(const Turn &turn);
    void launched(bool resumed);
    void fail(const QString &message);
    void handleInitialized(const AgentStreamEvent::Initialized &init);
    void handleResult(const AgentStreamEvent::TurnResult &result);
    void handleExit(qint32 status);
    AgentRunEnd::Situation situation() const;
    // Carries out what a run's end leaves to do once the turn is over.
    void goOn(const AgentRunEnd::Outcome &end);
    void startFresh(const QList<Turn> turns);
    // A Stop the CLI answered is over.
    void settleStop();
    // Ends a Stop the CLI did not answer; turns sent meanwhile are
    // relaunched when `relaunchQueued`, dropped otherwise (with a row that
    // says so).
    void endStop(bool relaunchQueued);

    QDateTime now() const;
    void requestAttentionIfAway();

    QUuid m_id;
    AgentProfile m_profile;
    AgentTranscript m_transcript;
    AgentThreadState m_state;
    std::optional<QString> m_activity;
    std::optional<QString> m_model;
    ConversationCost m_cost;
    qint64 m_turns = 0;
    QString m_title;
    bool m_autoRun = false;
    QString m_draft;
    QList<AgentAttachment> m_attachments;
    QDateTime m_created;
    QDateTime m_updated;
    QPointer<AgentHub> m_hub;
    std::shared_ptr<const AgentContext> m_context;

    AgentLaunch *m_launch; // a child
    ApprovalQueue m_approvals;
    AgentStreamReader m_reader;
    TurnContext m_turnContext;
    TurnQueue m_queue;
    AgentRunEnd m_runEnd;
    bool m_closed = false;
    std::optional<QString> m_sessionID;
    bool m_startedFresh = false;
    // A Stop waits for the CLI's answer; the number tells its grace timer
    // whether that Stop is still the one waiting.
    bool m_stopping = false;
    quint64 m_stop = 0;
    bool m_toolCallsRefused = false;
};

} // namespace vesk
