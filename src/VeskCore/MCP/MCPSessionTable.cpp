/*
 * Keeps sessions and running calls in two hashes under one mutex. Ending a session, by request or
 * to make room for a new one, also takes out the calls whose key names it. Methods that cancel
 * take the tasks out or note the decision under the lock and call cancel() after releasing it,
 * because the mutex is not recursive and a task that called back into the table would deadlock. A
 * new table does not accept calls, so acceptCalls(true) has to come before track() for a call to
 * run uncancelled.
 */
#include "MCP/MCPSessionTable.h"

#include <QRandomGenerator>

namespace vesk {

MCPSessionTable::MCPSessionTable(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

QString MCPSessionTable::create(const std::optional<QString> &clientName, const std::optional<QString> &clientVersion,
                                const QString &protocolVersion)
{
    Cancelled cancelled;
    const QString id = randomHex(16);
    {
        std::lock_guard lock(m_mutex);
        // With 256 sessions open one is ended first, so the count is 256 again after the insert.
        if (m_sessions.size() >= maxSessions) {
            // By last use; among equal times the first met gives way.
            auto oldest = m_sessions.constEnd();
            for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
                if (oldest == m_sessions.constEnd() || it.value().lastUsed < oldest.value().lastUsed)
                    oldest = it;
            }
            // A copy, because endLocked() still compares calls against this id after it has
            // removed the session entry that owns the key.
            const QString evicted = oldest.key();
            endLocked(evicted, cancelled);
        }
        m_sessions.insert(id, Session{clientName, clientVersion, protocolVersion, m_clock()});
        m_issued = true;
    }
    cancelAll(cancelled);
    return id;
}

std::optional<MCPSessionTable::SessionInfo> MCPSessionTable::touch(const QString &id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return std::nullopt;
    it.value().lastUsed = m_clock();
    return SessionInfo{id, it.value().clientName};
}

bool MCPSessionTable::end(const QString &id)
{
    Cancelled cancelled;
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        ended = endLocked(id, cancelled);
    }
    cancelAll(cancelled);
    return ended;
}

bool MCPSessionTable::issued() const
{
    std::lock_guard lock(m_mutex);
    return m_issued;
}

int MCPSessionTable::sessionCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size());
}

quint64 MCPSessionTable::track(const CallKey &key, std::shared_ptr<MCPCancellation> task)
{
    bool accepted = false;
    quint64 ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_nextTicket;
        m_calls.insert(key, RunningCall{ticket, task});
        // Read under the same lock as the insert: a concurrent close() either finds this call in
        // the table or has already cleared the flag, so the call is cancelled either way.
        accepted = m_accepting;
    }
    if (!accepted)
        task->cancel();
    return ticket;
}

void MCPSessionTable::untrack(const CallKey &key, quint64 ticket)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_calls.constFind(key);
    // If one key was tracked twice, with tickets 1 and 2, the table holds 2; untracking 1 then
    // changes nothing, and the second call can still be cancelled.
    if (it != m_calls.constEnd() && it.value().ticket == ticket)
        m_calls.erase(it);
}

bool MCPSessionTable::cancel(const CallKey &key)
{
    std::shared_ptr<MCPCancellation> task;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_calls.constFind(key);
        if (it == m_calls.constEnd())
            return false;
        // The shared pointer keeps the task alive past the erase, until it is cancelled outside
        // the lock.
        task = it.value().task;
        m_calls.erase(it);
    }
    task->cancel();
    return true;
}

int MCPSessionTable::runningCallCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_calls.size());
}

void MCPSessionTable::acceptCalls(bool accept)
{
    std::lock_guard lock(m_mutex);
    m_accepting = accept;
}

void MCPSessionTable::close()
{
    Cancelled cancelled;
    {
        std::lock_guard lock(m_mutex);
        m_accepting = false;
        for (const RunningCall &call : std::as_const(m_calls))
            cancelled.push_back(call.task);
        m_calls.clear();
        m_sessions.clear();
        m_issued = false;
    }
    cancelAll(cancelled);
}

bool MCPSessionTable::endLocked(const QString &id, Cancelled &cancelled)
{
    if (!m_sessions.remove(id))
        return false;
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        // A call made without a session equals no id here, so it stays; cancel() and close() still
        // reach it.
        if (it.key().session == id) {
            cancelled.push_back(it.value().task);
            it = m_calls.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

void MCPSessionTable::cancelAll(const Cancelled &tasks)
{
    for (const auto &task : tasks)
        task->cancel();
}

QString MCPSessionTable::randomHex(int byteCount)
{
    static const char digits[] = "0123456789abcdef";
    QString hex;
    hex.reserve(byteCount * 2);
    for (int i = 0; i < byteCount; ++i) {
        // The low byte of each number gives two digits, high half first: 0xa7 becomes "a7".
        const quint32 byte = QRandomGenerator::system()->generate() & 0xff;
        hex.append(QLatin1Char(digits[byte >> 4]));
        hex.append(QLatin1Char(digits[byte & 0xf]));
    }
    return hex;
}

} // namespace vesk
