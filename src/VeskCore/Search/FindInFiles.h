#pragma once

#include "Search/SearchBuffer.h"
#include "Search/SearchFileHit.h"
#include "Search/TextMatcher.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

namespace vesk {

// One find-in-files search over a folder's searchable files and the open
// documents, run synchronously on the calling thread (a worker: never the
// main thread; FindInFilesRunner starts it there). Results go out in
// batches through `delivery`, called on that same thread.
namespace FindInFiles {

// The match budget of a whole search.
inline constexpr qint64 resultLimit = 5000;
inline constexpr qsizetype fileCap = 20000;

// One delivery: the hits found since the previous one. Every run that is not
// cancelled ends with exactly one delivery with `finished` set; only that
// one can carry what the run skipped.
struct Progress {
    QList<SearchFileHit> hits;
    bool finished = false;
    // The match budget ran out: matches were dropped or texts left
    // unsearched.
    bool truncated = false;
    // Set when the listing stopped at the file cap: the number of files it
    // kept; the rest of the tree was not searched.
    std::optional<qsizetype> cappedAt;
    // Lines of the searched texts that the matcher gave up on.
    qint64 tooComplexLines = 0;

    friend bool operator==(const Progress &, const Progress &) = default;
};

inline void PrintTo(const Progress &progress, std::ostream *os)
{
    *os << "Progress(" << progress.hits.size() << " hits" << (progress.finished ? ", finished" : "")
        << (progress.truncated ? ", truncated" : "");
    if (progress.cappedAt)
        *os << ", capped at " << *progress.cappedAt;
    if (progress.tooComplexLines)
        *os << ", " << progress.tooComplexLines << " lines too complex";
    *os << ")";
}

using Clock = std::chrono::steady_clock;

// Knobs for tests: the real limits are the defaults.
struct Tuning {
    qsizetype fileCap = FindInFiles::fileCap;
    qsizetype batchSize = 40;
    Clock::duration batchInterval = std::chrono::milliseconds(120);
    // Cancellation is checked between chunks of a file being read.
    qsizetype readChunk = 256 * 1024;
    // Clock::now when empty.
    std::function<Clock::time_point()> now;
};

// With a root: the searchable files under it, each open document that has
// one of those paths searched in place of its file. Without a root: the
// buffers alone. At most `limit` matches in all. `isCancelled` is asked
// before each folder and each text, between chunks of a file and between
// matches; a cancelled run stops without a further delivery.
void run(const std::optional<QString> &root, const QList<SearchBuffer> &buffers,
         const TextMatcher &matcher, qint64 limit, const std::function<void(Progress)> &delivery,
         const std::function<bool()> &isCancelled = {}, const Tuning &tuning = {});

} // namespace FindInFiles
} // namespace vesk
