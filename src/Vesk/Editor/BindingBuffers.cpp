#include "Editor/BindingBuffers.h"

#include <algorithm>

namespace vesk {

void BindingBuffers::recordEdit(TextRange replaced, const QString &piece)
{
    ++m_version;
    m_log.append({replaced, piece});
    m_logUnits += piece.size();
    if (m_log.size() > maxEdits || m_logUnits > maxEditUnits)
        reset();
}

void BindingBuffers::reset()
{
    m_versions[0] = m_versions[1] = -1;
    m_log.clear();
    m_logUnits = 0;
    m_logStart = m_version;
}

const QString &BindingBuffers::handOut(const QString &text)
{
    const int k = m_next;
    m_next ^= 1;
    QString &buffer = m_buffers[k];
    bool replayed = false;
    if (buffer.isDetached() && m_versions[k] >= m_logStart) {
        for (qsizetype i = m_versions[k] - m_logStart; i < m_log.size(); ++i)
            buffer.replace(m_log[i].replaced.location, m_log[i].replaced.length, m_log[i].piece);
        // A wrong length means the history does not describe this text.
        replayed = buffer.size() == text.size();
    }
    if (!replayed) {
        buffer = QString();
        // Room to grow, so typing does not reallocate it each time.
        buffer.reserve(text.size() + text.size() / 8 + 256);
        buffer.append(text);
    }
    m_versions[k] = m_version;
    trimLog();
    return buffer;
}

void BindingBuffers::trimLog()
{
    // Edits that both buffers already hold are not needed again.
    qint64 oldest = m_version;
    for (qint64 version : m_versions) {
        if (version >= 0)
            oldest = std::min(oldest, version);
    }
    const qsizetype drop = std::clamp<qsizetype>(oldest - m_logStart, 0, m_log.size());
    for (qsizetype i = 0; i < drop; ++i)
        m_logUnits -= m_log[i].piece.size();
    m_log.remove(0, drop);
    m_logStart += drop;
}

} // namespace vesk
