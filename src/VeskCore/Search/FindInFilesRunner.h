#pragma once

#include "Search/FindInFiles.h"
#include "Search/SearchBuffer.h"
#include "Search/TextMatcher.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThreadPool;

namespace vesk {

// Runs find-in-files searches off the main thread, one at a time, and hands
// their deliveries back to the thread of a context object. Each start raises
// the generation and cancels the search before it: the old walk stops at its
// next check (between folders, files, chunks of a file and matches), and none
// of its deliveries that are still under way reach the receiver. Used from
// one thread (the main thread); the walk never touches a model.
class FindInFilesRunner {
public:
    struct Request {
        // None searches the buffers alone.
        std::optional<QString> root;
        QList<SearchBuffer> buffers;
        SearchOptions options;
        qint64 limit = FindInFiles::resultLimit;
    };

    // Runs on the context's thread, in delivery order, never after the
    // context is destroyed and never for a superseded generation.
    using Receiver = std::function<void(const FindInFiles::Progress &, quint64 generation)>;

    // The global pool when none is given.
    explicit FindInFilesRunner(QThreadPool *pool = nullptr);
    ~FindInFilesRunner();
    FindInFilesRunner(const FindInFilesRunner &) = delete;
    FindInFilesRunner &operator=(const FindInFilesRunner &) = delete;

    // Starts a search with the matcher's options and returns its generation.
    quint64 start(Request request, QObject *context, Receiver receiver);
    // Stops the current search; nothing more of it is delivered.
    void cancel();

    quint64 generation() const noexcept { return m_generation; }
    // Whether the current search has not yet finished or been cancelled.
    bool isRunning() const;

    // Applied to searches started from now on.
    FindInFiles::Tuning tuning;

private:
    struct Run;

    QThreadPool *m_pool;
    quint64 m_generation = 0;
    std::shared_ptr<Run> m_current;
};

} // namespace vesk
