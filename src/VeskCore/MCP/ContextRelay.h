#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace vesk {

// Posts work from any thread to the thread of a context object, and drops it
// once the context is destroyed. Unlike a bare queued invocation it is safe
// to post while the context is being destroyed on its own thread.
class ContextRelay : public std::enable_shared_from_this<ContextRelay> {
public:
    // Call on the context's thread.
    static std::shared_ptr<ContextRelay> create(QObject *context);
    ~ContextRelay();

    // Returns whether the work was posted.
    bool post(std::function<void()> work);

private:
    explicit ContextRelay(QObject *context) : m_context(context) {}
    void detach();

    std::mutex m_mutex;
    QObject *m_context; // Not owned.
    QMetaObject::Connection m_watch;
};

} // namespace vesk
