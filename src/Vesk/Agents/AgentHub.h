#pragma once

#include "Agents/AgentAttachment.h"
#include "Agents/AgentProfile.h"
#include "R/RErrorInfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace vesk {

class AgentThread;
class ClaudeCodeProcess;
class EditorDocument;
class Workspace;
struct AgentStreamEvent;

// The agent conversations of one window: which one the assistant shows,
// the agents a new one can start with, the latest five-hour usage the CLI
// reported, and whether a conversation waits for the user out of sight.
// Owned by the workspace; owns its conversations. Main thread only.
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

    explicit AgentHub(Workspace &workspace, QObject *parent = nullptr);
    ~AgentHub() override;

    Workspace &workspace() const { return m_workspace; }
    const Host &host() const { return m_host; }
    void setHost(Host host);

    const QList<AgentThread *> &threads() const { return m_threads; }
    const std::optional<QUuid> &selectedThreadID() const { return m_selectedThreadID; }
    void setSelectedThreadID(const std::optional<QUuid> &id);
    AgentThread *selectedThread() const;
    QList<AgentThread *> busyThreads() const;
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
    // Always a new inline conversation, selected but not revealed, asked for
    // one script edit; it becomes the workspace's inlineAssistThread.
    void inlineAssist(const QString &instruction, EditorDocument &document, bool wholeDocument);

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
    // A conversation reported a change of what is saved.
    void conversationReported(vesk::AgentThread *thread);

private:
    void remove(const QList<AgentThread *> &threads);
    void forget(AgentThread *thread);
    // A beep and false while the window shows a dialog of its own.
    bool mayConfirm();
    QDateTime now() const;
    // The conversation a quick action of `profile` goes to, revealed.
    AgentThread *quickActionThread(const AgentProfile &profile);
    void quickAction(const AgentProfile &profile, const QString &text, std::optional<AgentAttachment::Kind> attachment);

    Workspace &m_workspace; // Not owned: the workspace owns the hub.
    Host m_host;
    QList<AgentThread *> m_threads; // owned
    std::optional<QUuid> m_selectedThreadID;
    QList<AgentProfile> m_profiles;
    std::optional<double> m_usage;
    std::optional<QDateTime> m_usageResets;
    bool m_attention = false;
    std::function<QDateTime()> m_clock;
};

} // namespace vesk
