#pragma once

#include "Agents/AgentApproval.h"
#include "Agents/AgentAttachment.h"
#include "Agents/AgentContext.h"
#include "Agents/AgentEntry.h"
#include "Agents/AgentLaunch.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentStreamEvent.h"
#include "Agents/AgentStreamReader.h"
#include "Agents/AgentThreadState.h"
#include "Agents/AgentTranscript.h"
#include "Agents/ApprovalQueue.h"
#include "Agents/ConversationCost.h"
#include "Agents/LineTail.h"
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
// (ApprovalQueue). Main thread only.
//
// Observed properties signal only when they change; a transcript change is
// reported as the one row appended, inserted or replaced, and each reaches
// the hub's conversationChanged() for saving.
class AgentThread : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype stderrLimit = 20;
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
    // and marks the turn's rows stopped (stoppedNotice(), also before its
    // first word); messages waiting behind the turn are not sent (a row says
    // so), and until the next message is written to the CLI every tool call
    // it makes is refused without a card and what it still says of the
    // stopped turn is not shown. The state changes when the CLI says the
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

    // A snapshot of what is saved.
    StoredConversation record() const;

    // The cards that ask the user before agent code runs or packages are
    // installed, and the requests that wait for them.
    ApprovalQueue &approvals() { return m_approvals; }
    // Asks the user first, then turns Auto-run on; nothing without a hub.
    void confirmAutoRun();

    static QString freshStartNotice();
    // The row under the rows of a turn the user stopped.
    static QString stoppedNotice();
    // The row after messages a Stop dropped before they reached the CLI.
    static QString notSentNotice(qsizetype count);
    // How to log the CLI in, which only its own prompt can do: the answer
    // to "/login" typed in the composer.
    static QString loginInstructions();
    // Whether the CLI's failure says it is not logged in (it sends the user
    // to its /login), and the failure row that says what to do instead.
    static bool isLoginProblem(const QString &text);
    static QString loginFailure(const QString &text);
    // The line a saved record ends with while a reply is still coming.
    static QString cutReplyNotice();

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

    void setState(const AgentThreadState &state);
    void setActivity(const std::optional<QString> &activity);
    void setModel(const std::optional<QString> &model);
    void setCost(const ConversationCost &cost);
    void setTurns(qint64 turns);
    void setTitle(const QString &title);
    void setUpdated(const QDateTime &when);
    void reportChange();
    void connectTranscript();

    void deliver(const Turn &turn);
    // Writes the first waiting turn to the running CLI.
    void writeNext();
    // Drops the waiting turns, with a row that says they were not sent.
    void dropPending();
    void fail(const QString &message);
    // The stopped mark under the rows of the turn sent from user row `row`:
    // before the next user row, or at the end.
    void markStopped(const QUuid &row);

    // What the launch, the approvals and the stream reader ask of the
    // conversation.
    AgentLaunch::Host launchHost();
    ApprovalQueue::Host approvalHost();
    AgentStreamReader::Host readerHost();
    void launched(bool resumed);
    void handleResult(const AgentStreamEvent::TurnResult &result);
    void handleInitialized(const AgentStreamEvent::Initialized &init);
    void handleExit(qint32 status);
    void startFresh(const QList<Turn> turns);
    QString exitMessage(qint32 status);

    // Ends a Stop the CLI did not answer; turns sent meanwhile are
    // relaunched when `relaunchQueued`, dropped otherwise (with a row that
    // says so).
    void endStop(bool relaunchQueued);

    QDateTime now() const;
    bool applicationIsActive() const;
    void requestAttention();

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
    bool m_closed = false;
    LineTail m_stderrTail{stderrLimit};
    std::optional<QString> m_sessionID;
    bool m_startedFresh = false;
    // A Stop waits for the CLI's answer; the number tells its grace timer
    // whether that Stop is still the one waiting.
    bool m_stopping = false;
    quint64 m_stop = 0;
    bool m_toolCallsRefused = false;
};

} // namespace vesk
