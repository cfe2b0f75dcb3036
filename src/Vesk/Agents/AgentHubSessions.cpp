#include "Agents/AgentHub.h"

#include "Agents/AgentThread.h"
#include "Documents/AutosaveStore.h"

#include <algorithm>
#include <utility>

namespace vesk {

void AgentHub::beginSession(const QString &key, bool claimed)
{
    if (m_sessionKey == key)
        return;
    if (m_archive)
        putAway();
    m_sessionKey = key;
    // Another window holds the project: its folder is that window's.
    if (!claimed)
        return;
    m_archive.emplace(AutosaveStore::conversations() + u'/' + key);
    const QList<AgentThread *> existing = m_threads;
    const QList<StoredConversation> stored = m_archive->load(savedLimit);
    bool added = false;
    // Newest first on disk; the list ends with the most recent.
    for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
        const QUuid id = it->id;
        if (std::any_of(m_threads.cbegin(), m_threads.cend(), [&id](AgentThread *t) { return t->id() == id; }))
            continue;
        const auto profile = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                          [&it](const AgentProfile &p) { return p.id == it->profile; });
        if (profile == m_profiles.cend())
            continue;
        // Plot pages belong to an R session that is gone.
        m_threads << new AgentThread(*it, *profile, this, false, this);
        added = true;
    }
    if (added)
        emit threadsChanged();
    // Conversations begun before the project was opened are its own now.
    for (AgentThread *thread : existing)
        conversationChanged(thread);
}

void AgentHub::claimSession()
{
    if (m_archive || !m_sessionKey)
        return;
    const QString key = *std::exchange(m_sessionKey, std::nullopt);
    beginSession(key, true);
}

void AgentHub::putAway()
{
    const QList<AgentThread *> threads = m_threads;
    for (AgentThread *thread : threads)
        thread->shutDown();
    flushConversations();
    m_threads.clear();
    emit threadsChanged();
    for (AgentThread *thread : threads) {
        // A view may still be in a call of it.
        if (thread->parent() == this)
            thread->deleteLater();
    }
    setSelectedThreadID(std::nullopt);
    endInlineAssist();
    setAttention(false);
    m_archive.reset();
    m_sessionKey.reset();
}

void AgentHub::endSession()
{
    flushConversations();
    m_archive.reset();
}

void AgentHub::flushConversations()
{
    m_saveTimer.stop();
    const QSet<QUuid> taken = std::exchange(m_unsaved, {});
    if (!m_archive || taken.isEmpty())
        return;
    QList<StoredConversation> records;
    for (AgentThread *thread : std::as_const(m_threads)) {
        if (!taken.contains(thread->id()) || !thread->hasMessages()
            || thread->profile().id == AgentProfile::analyst().inlineVariant().id)
            continue;
        records << thread->record();
    }
    // A failed write is tried again after the conversation's next change.
    Result<void> failure;
    for (const Result<void> &written : m_archive->write(records)) {
        if (!written && !failure)
            failure = written;
    }
    if (m_saveNotice.shouldTell(failure))
        emit saveFailed(QStringLiteral("Assistant conversations couldn\u2019t be saved: ") + failure.error().message
                        + QLatin1Char('.'));
    m_archive->prune(savedLimit);
}

} // namespace vesk
