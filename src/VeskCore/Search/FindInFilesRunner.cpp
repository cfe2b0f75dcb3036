#include "Search/FindInFilesRunner.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace vesk {

struct FindInFilesRunner::Run {
    std::atomic<bool> cancelled{false};
    // Read and written on the context's thread only.
    bool done = false;
    QPointer<QObject> context;
    Receiver receiver;
};

FindInFilesRunner::FindInFilesRunner(QThreadPool *pool)
    : m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

FindInFilesRunner::~FindInFilesRunner()
{
    cancel();
}

void FindInFilesRunner::cancel()
{
    if (m_current)
        m_current->cancelled.store(true);
    m_current.reset();
}

bool FindInFilesRunner::isRunning() const
{
    return m_current && !m_current->done && !m_current->cancelled.load();
}

quint64 FindInFilesRunner::start(Request request, QObject *context, Receiver receiver)
{
    cancel();
    const quint64 generation = ++m_generation;
    auto run = std::make_shared<Run>();
    m_current = run;
    run->context = context;
    run->receiver = std::move(receiver);
    // Deliveries are posted to this relay, which lives on the context's
    // thread for as long as the worker holds it: posting to the context
    // itself could race with its destruction there. Its deletion is queued
    // behind them as one more posted call: deferred deletes may be sent
    // ahead of the events posted before them (sendPostedEvents with
    // DeferredDelete), and deleting the relay then would drop the
    // deliveries still waiting, the finished one among them, and leave the
    // search running for good.
    std::shared_ptr<QObject> relay(new QObject, [](QObject *object) {
        QMetaObject::invokeMethod(object, [object] { object->deleteLater(); }, Qt::QueuedConnection);
    });
    if (context)
        relay->moveToThread(context->thread());

    const FindInFiles::Tuning tuning = this->tuning;
    m_pool->start([request = std::move(request), run, relay, tuning, generation] {
        const auto isCancelled = [&run] { return run->cancelled.load(std::memory_order_relaxed); };
        if (isCancelled())
            return;
        const auto deliver = [&](FindInFiles::Progress progress) {
            QMetaObject::invokeMethod(
                relay.get(),
                [run, generation, progress = std::move(progress)] {
                    // On the context's thread, where cancel() is called.
                    if (run->cancelled.load() || !run->context)
                        return;
                    if (progress.finished)
                        run->done = true;
                    run->receiver(progress, generation);
                },
                Qt::QueuedConnection);
        };
        // The worker's own compiled expression: the caller's stays on its
        // thread. The options compiled there, so they compile here.
        auto built = TextMatcher::make(request.options);
        if (const TextMatcher *matcher = std::get_if<TextMatcher>(&built))
            FindInFiles::run(request.root, request.buffers, *matcher, request.limit, deliver,
                             isCancelled, tuning);
        else
            deliver(FindInFiles::Progress{{}, true, false, std::nullopt, 0});
    });
    return generation;
}

} // namespace vesk
