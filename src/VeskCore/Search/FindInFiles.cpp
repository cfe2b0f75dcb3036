/*
 * Searches a list of texts one after another and hands out the hits in batches. The list is built
 * first, either from the buffers alone or from the files under the root, with a buffer replacing
 * its file where the standardized paths agree. A file from disk passes the cheaper tests on its
 * raw bytes before it is decoded and matched. Cancellation is asked again after each long step,
 * and what was skipped is reported only in the last delivery.
 */
#include "Search/FindInFiles.h"

#include "Documents/TextFileCodec.h"
#include "Search/LiteralPrefilter.h"
#include "Search/SearchableFiles.h"

#include <QDir>
#include <QHash>

namespace vesk::FindInFiles {

namespace {

// One text to search: a listed file, or a buffer standing for it or alone.
struct Source {
    QString path;
    const SearchBuffer *buffer = nullptr;
};

} // namespace

void run(const std::optional<QString> &root, const QList<SearchBuffer> &buffers,
         const TextMatcher &matcher, qint64 limit, const std::function<void(Progress)> &delivery,
         const std::function<bool()> &isCancelled, const Tuning &tuning)
{
    // The callback may be empty, and calling an empty std::function would throw.
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const auto now = [&] { return tuning.now ? tuning.now() : Clock::now(); };

    Progress pending;
    qint64 total = 0;
    bool truncated = false;
    std::optional<qsizetype> cappedAt;
    qint64 tooComplexLines = 0;
    Clock::time_point lastDelivery = now();

    QList<Source> sources;
    if (!root) {
        for (const SearchBuffer &buffer : buffers)
            sources.append(Source{QString(), &buffer});
    } else {
        const QString home = QDir::homePath();
        QHash<QString, const SearchBuffer *> byPath;
        for (const SearchBuffer &buffer : buffers) {
            // With a root, a buffer without a path has no file to stand for and is left out.
            if (buffer.path)
                byPath.insert(SearchableFiles::standardizedPath(*buffer.path, home), &buffer);
        }
        const SearchableFiles::Listing listing =
            SearchableFiles::list(*root, tuning.fileCap, isCancelled);
        if (cancelled())
            return;
        if (listing.truncated)
            cappedAt = listing.paths.size();
        sources.reserve(listing.paths.size());
        for (const QString &path : listing.paths) {
            // A path without a buffer gives a null pointer, which later means reading from disk.
            const SearchBuffer *buffer =
                byPath.isEmpty() ? nullptr
                                 : byPath.value(SearchableFiles::standardizedPath(path, home));
            sources.append(Source{path, buffer});
        }
    }

    const std::optional<LiteralPrefilter> prefilter = LiteralPrefilter::make(matcher.options());
    for (const Source &source : std::as_const(sources)) {
        if (cancelled())
            return;
        if (total >= limit) {
            truncated = true;
            break;
        }

        QString text;
        if (source.buffer) {
            text = source.buffer->text;
        } else {
            const std::optional<QByteArray> data =
                SearchableFiles::readBytes(source.path, tuning.readChunk, isCancelled);
            // Asked before the data is looked at, so that a cancelled read ends the run instead of
            // passing for an unreadable file.
            if (cancelled())
                return;
            if (!data || SearchableFiles::looksBinary(*data))
                continue;
            if (prefilter && !prefilter->mayMatch(*data))
                continue;
            std::optional<QString> decoded = TextFileCodec::decodeText(*data);
            if (!decoded)
                continue;
            text = std::move(*decoded);
        }

        // Only the rest of the budget is passed on: with a limit of 5000 and 4990 found, this text
        // may add 10.
        TextMatcher::Matches found = matcher.matches(text, limit - total, isCancelled);
        if (cancelled())
            return;
        if (found.truncated)
            truncated = true;
        // Added before the empty check, so texts without a match still report their lines.
        tooComplexLines += found.tooComplexLines;
        if (found.matches.isEmpty())
            continue;

        total += found.matches.size();
        if (source.buffer)
            pending.hits.append(SearchFileHit{source.buffer->id, source.buffer->path, true,
                                              std::move(found.matches)});
        else
            pending.hits.append(SearchFileHit{source.path, source.path, false, std::move(found.matches)});
        // The size counts texts with hits, not matches. The time is looked at only after a hit, so
        // a long stretch without hits delivers nothing.
        if (pending.hits.size() >= tuning.batchSize || now() - lastDelivery > tuning.batchInterval) {
            delivery(std::exchange(pending, Progress{}));
            lastDelivery = now();
        }
    }

    if (cancelled())
        return;
    pending.finished = true;
    pending.truncated = truncated;
    pending.cappedAt = cappedAt;
    pending.tooComplexLines = tooComplexLines;
    delivery(std::move(pending));
}

} // namespace vesk::FindInFiles
