#pragma once

#include "Agents/AgentAttachment.h"
#include "Agents/AgentContext.h"
#include "Agents/AgentProfile.h"
#include "Agents/ConversationArchive.h"
#include "FailureNotice.h"
#include "R/RErrorInfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vesk {

class AgentThread;
class ClaudeCodeProcess;
class EditorDocument;
struct AgentStreamEvent;

// The agent conversations of one window: which one the assistant shows,
// the agents a new one can start with, the latest five-hour usage the CLI
// reported, and whether a conversation waits for the user out of sight.
// Owned by the workspace, which hands it what the agents may touch; owns
// its conversations. Main thread only.
class AgentHub : public QObject {
    Q_OBJECT
public:
    // What the hub needs of the window's other parts; members left empty
    // answer as a window without plots whose navigator shows no assistant.
    struct Host {
        // The image file of a page of the session's plot history; none when
        // there is no such page.
        std::function<std::optional<QString>(qint64 page)> plotFile;
        // The selected plot page and the number of pages; none when no page
        // is selected.
        std::function<std::optional<std::pair<qint64, qint64>>()> currentPlot;
        // Whether the navigator column shows the assistant.
        std::function<bool()> showsAssistant;
        // Switches the navigator column to the assistant.
        std::function<void()> showAssistant;
        // Whether the application is the active one; the platform's answer
        // when empty.
        std::function<bool()> isApplicationActive;
        // Asks for the user's attention once; the window's alert when empty.
        std::function<void()> requestAttention;
    };

    explicit AgentHub(AgentContext context, QObject *parent = nullptr);
    ~AgentHub() override;

    // What the conversations' turns and tools may touch; shared with them.
    const std::shared_ptr<const AgentContext> &context() const { return m_context; }
    const Host &host() const { return m_host; }
    void setHost(Host host);

    const QList<AgentThread *> &threads() const { return m_threads; }
    const std::optional<QUuid> &selectedThreadID() const { return m_selectedThreadID; }
    void setSelectedThreadID(const std::optional<QUuid> &id);
    AgentThread *selectedThread() const;
    QList<AgentThread *> busyThreads() const;
    // The conversations with an approval that waits for the user, in list
    // order.
    QList<AgentThread *> waitingThreads() const;
    static bool waitsForApproval(const AgentThread &thread);
    const QList<AgentProfile> &profiles() const { return m_profiles; }
    void setProfiles(const QList<AgentProfile> &profiles);
    const std::optional<double> &usage() const { return m_usage; }
    const std::optional<QDateTime> &usageResets() const { return m_usageResets; }
    // The five-hour figure while its window has not reset yet.
    std::optional<double> fiveHourUsage() const;
    // The CLI's latest figures; absent ones clear what was there.
    void setUsage(const std::optional<double> &fiveHour, const std::optional<QDateTime> &resets);
    bool attention() const { return m_attention; }
    void setAttention(bool attention);
    // The approval cards that wait for the user now, across every
    // conversation. The last one answered, withdrawn or skipped clears the
    // attention flag: nothing waits any more.
    qsizetype waitingCards() const { return m_waitingCards; }

    // A new conversation at the end of the list, selected; Auto-run as the
    // "agentAutoRun" setting says.
    AgentThread *newThread(const AgentProfile &profile);
    // Shuts the conversation down; one with messages stays in its place as
    // an idle copy, one without leaves the list.
    void close(AgentThread *thread);
    // Ask first (a beep while the window shows a dialog), then act.
    void confirmDelete(AgentThread *thread);
    void confirmDeleteAll();
    void confirmAutoRun(AgentThread *thread);
    // A conversation began to wait for the user.
    void attentionNeeded(AgentThread *thread);
    // Brings the conversation to the front in the assistant.
    void reveal(AgentThread *thread);

    // Every change a conversation reports comes here: the one entry point
    // of saving conversations.
    void conversationChanged(AgentThread *thread);

    // ---- quick actions (AgentHubActions.cpp) ----
    // One step from the rest of the window to an agent: the selected
    // conversation when it has the action's profile and is idle or failed,
    // else a new one; revealed, then sent the action's text with at most one
    // attachment. They never refuse.
    void askFromConsole(const QString &text);
    void explain(const RErrorInfo &error, const std::optional<QString> &code);
    void fix(const RErrorInfo &error, const std::optional<QString> &code);
    void improvePlot(int page);
    void explainPlot(int page);
    void describe(const QString &object);
    void review(EditorDocument &script);
    void explain(const QString &code, const QString &source);
    void writeReport();
    // Always a new inline conversation, neither selected nor revealed, asked
    // for one script edit; its row shows the instruction alone, and it
    // becomes the inlineAssistThread.
    void inlineAssist(const QString &instruction, EditorDocument &document, bool wholeDocument);
    // The inline assist's conversation the script editor follows; none when
    // there is none or it has been deleted.
    AgentThread *inlineAssistThread() const;
    void setInlineAssistThread(AgentThread *thread);
    // The editor stops following the inline assist's conversation.
    void endInlineAssist();

    // ---- sessions and saving (AgentHubSessions.cpp) ----
    static constexpr int saveDelayMs = 1500;
    static constexpr qsizetype savedLimit = 50;
    // The project's conversations: a claimed key opens its folder and
    // restores what it holds; an unclaimed one (another window has the
    // project) keeps the conversations off the disk. Another key puts the
    // current session away first; the same key changes nothing.
    void beginSession(const QString &key, bool claimed);
    // The key begun unclaimed is this window's now (the process that held
    // the project quit and the window took it over): its folder opens, what
    // it holds comes back, and the conversations here are kept in it.
    void claimSession();
    // Writes what changed, then closes the folder; the conversations stay.
    void endSession();
    // Writes every changed conversation that has a user message and is not
    // the inline assistant's, then trims the folder.
    void flushConversations();
    const std::optional<QString> &sessionKey() const { return m_sessionKey; }
    // The open folder; none without a claimed session.
    const std::optional<ConversationArchive> &archive() const { return m_archive; }
    // The pending save, for its observers.
    const QTimer &saveTimer() const { return m_saveTimer; }

    // The working folder of every CLI, made once.
    static QString workingDirectory();

    // Clock of the usage figures; the system clock when empty.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Takes a CLI child that is no longer a conversation's own until it has
    // ended.
    void adopt(ClaudeCodeProcess *process);

signals:
    void threadsChanged();
    void selectedThreadIDChanged();
    void profilesChanged();
    void usageChanged();
    void usageResetsChanged();
    void attentionChanged();
    void waitingCardsChanged();
    void inlineAssistThreadChanged();
    // A conversation reported a change of what is saved.
    void conversationReported(vesk::AgentThread *thread);
    // Saving conversations failed: once for each cause in a row of
    // failures, with the message to show.
    void saveFailed(const QString &message);

private:
    // A new conversation at the end of the list; the selection stays.
    AgentThread *addThread(const AgentProfile &profile);
    void remove(const QList<AgentThread *> &threads);
    void forget(AgentThread *thread);
    void countWaitingCards();
    // A beep and false while the window shows a dialog of its own.
    bool mayConfirm();
    QDateTime now() const;
    // The conversation a quick action of `profile` goes to, revealed.
    AgentThread *quickActionThread(const AgentProfile &profile);
    void quickAction(const AgentProfile &profile, const QString &text, std::optional<AgentAttachment::Kind> attachment);
    // Shuts every conversation down, writes what is pending and forgets the
    // session.
    void putAway();

    std::shared_ptr<const AgentContext> m_context;
    Host m_host;
    FailureNotice m_saveNotice;
    QList<AgentThread *> m_threads; // owned
    std::optional<QUuid> m_selectedThreadID;
    QList<AgentProfile> m_profiles;
    std::optional<double> m_usage;
    std::optional<QDateTime> m_usageResets;
    bool m_attention = false;
    qsizetype m_waitingCards = 0;
    std::function<QDateTime()> m_clock;
    std::optional<QString> m_sessionKey;
    std::optional<ConversationArchive> m_archive;
    // Conversations changed since they were last taken for writing.
    QSet<QUuid> m_unsaved;
    // Started by the first change after a write; later ones don't restart it.
    QTimer m_saveTimer;
    QPointer<AgentThread> m_inlineAssistThread;
    QMetaObject::Connection m_inlineAssistGone;
};

} // namespace vesk
