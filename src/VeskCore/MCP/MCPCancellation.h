#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

// The cancellation flag of one running task (a tool call, or the HTTP
// request behind it). Shared by reference; every member may be used from any
// thread. Cancelling only asks: the task itself decides when to stop.
class MCPCancellation {
public:
    static std::shared_ptr<MCPCancellation> create() { return std::make_shared<MCPCancellation>(); }

    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

    // Sets the flag and runs the observers once, on the calling thread. Later
    // calls do nothing.
    void cancel();

    // Runs `observer` when the task is cancelled, on the cancelling thread; at
    // once, on this thread, when it already is. Observers must not block.
    void onCancel(std::function<void()> observer);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_observers;
};

} // namespace vesk
