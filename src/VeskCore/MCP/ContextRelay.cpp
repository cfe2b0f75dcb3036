#include "MCP/ContextRelay.h"

#include <QPointer>

namespace vesk {

std::shared_ptr<ContextRelay> ContextRelay::create(QObject *context)
{
    std::shared_ptr<ContextRelay> relay(new ContextRelay(context));
    if (!context)
        return relay;
    std::weak_ptr<ContextRelay> weak = relay;
    // Direct: runs in the context's destructor on its own thread, before any
    // posted event of it could be delivered or dropped.
    relay->m_watch = QObject::connect(context, &QObject::destroyed, [weak] {
        if (auto strong = weak.lock())
            strong->detach();
    });
    return relay;
}

ContextRelay::~ContextRelay()
{
    QObject::disconnect(m_watch);
}

void ContextRelay::detach()
{
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
}

bool ContextRelay::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (!m_context)
        return false;
    // Held under the lock, so the context cannot finish its destructor before
    // the event is queued; a context destroyed later drops the event.
    return QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

} // namespace vesk
