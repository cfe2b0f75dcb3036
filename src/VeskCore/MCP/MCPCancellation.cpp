#include "MCP/MCPCancellation.h"

namespace vesk {

void MCPCancellation::cancel()
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled.exchange(true, std::memory_order_acq_rel))
            return;
        observers.swap(m_observers);
    }
    // Outside the lock: an observer may cancel further tasks or touch this one.
    for (auto &observer : observers)
        observer();
}

void MCPCancellation::onCancel(std::function<void()> observer)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled.load(std::memory_order_acquire)) {
            m_observers.push_back(std::move(observer));
            return;
        }
    }
    observer();
}

} // namespace vesk
