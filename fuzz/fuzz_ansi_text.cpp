// Feeds arbitrary output to the console's terminal emulation the way R's
// output reaches a console cell: in pieces, through the line emulation into
// the bounded output run, each chunk later parsed into styled runs. Checks:
// - memory stays within the run's limits: at most its count of chunks,
//   each within its byte and line limits (plus the style sequence that
//   starts a cut piece), and an escape sequence held back between pieces
//   never larger than a chunk;
// - stripping leaves no escape character, so stripping again changes
//   nothing, and the styled runs hold exactly the stripped text;
// - the emulated text never holds a carriage return, a backspace or an
//   erase-in-line sequence: the emulation has applied them all.
#include "Console/ANSIText.h"
#include "Console/ConsoleText.h"
#include "Console/HeadTailText.h"
#include "Console/OutputChunks.h"
#include "Console/OutputRun.h"

#include "FuzzCuts.h"

namespace vesk {

// Reads the parts of the head and tail that hold its memory.
struct HeadTailTextInspector {
    static qsizetype headBytes(const HeadTailText &text) { return text.m_head.size(); }
    static qsizetype tailBytes(const HeadTailText &text) { return text.m_tail.size(); }
};

} // namespace vesk

using namespace vesk;

namespace {

constexpr char16_t escape = 0x1B;

// The length of the SGR sequence a cut piece starts with, or 0.
qsizetype leadingStyle(QStringView chunk)
{
    if (!chunk.startsWith(u"\x1b[0"))
        return 0;
    const qsizetype m = chunk.indexOf(u'm');
    return m < 0 ? 0 : m + 1;
}

void checkStripping(QStringView text)
{
    const QString stripped = ANSIText::strip(text);
    FUZZ_CHECK(!stripped.contains(QChar(escape)), "stripped text holds an escape character");
    FUZZ_CHECK(ANSIText::strip(stripped) == stripped, "stripping is not idempotent");
    QString joined;
    const QList<ANSIRun> runs = ANSIText::parse(text);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        FUZZ_CHECK(!runs[i].text.isEmpty(), "an empty run");
        FUZZ_CHECK(i == 0 || runs[i].style != runs[i - 1].style, "neighbouring runs share a style");
        joined += runs[i].text;
    }
    FUZZ_CHECK(joined == stripped, "the runs' text is not the stripped text");
}

void checkEmulated(QStringView text)
{
    FUZZ_CHECK(!text.contains(u'\r'), "the emulated text holds a carriage return");
    FUZZ_CHECK(!text.contains(u'\b'), "the emulated text holds a backspace");
    for (qsizetype i = text.indexOf(QChar(escape)); i >= 0; i = text.indexOf(QChar(escape), i + 1)) {
        qsizetype j = i + 1;
        if (j < text.size() && text[j] == u'[') {
            ++j;
            while (j < text.size() && text[j].unicode() >= 0x20 && text[j].unicode() <= 0x3F)
                ++j;
            FUZZ_CHECK(j == text.size() || text[j] != u'K', "the emulated text holds an erase-in-line sequence");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks small limits, so they are reached with short
    // inputs too; the second picks the cuts.
    const qsizetype maxBytes = 16 + (data[0] & 0x0F) * 24;
    const qsizetype maxLines = 1 + ((data[0] >> 4) & 0x07);
    const qsizetype maxChunks = 2 + (data[0] >> 7) * 3;
    FuzzCuts cuts(data[1]);
    data += 2;
    size -= 2;
    const QString output = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkStripping(output);

    OutputRun run(maxBytes, maxLines, maxChunks);
    QString emulated;
    ConsoleText::Cursor cursor;
    HeadTailText headTail(maxBytes, maxBytes);
    for (qsizetype at = 0; at < output.size();) {
        const qsizetype take = std::min<qsizetype>(qsizetype(cuts.next()), output.size() - at);
        const QStringView piece = QStringView(output).sliced(at, take);
        at += take;

        run.write(piece);
        FUZZ_CHECK(run.chunks().size() <= maxChunks, "the run keeps more chunks than its limit");
        for (const OutputRun::Chunk &chunk : run.chunks()) {
            const QStringView body = QStringView(chunk.text).sliced(leadingStyle(chunk.text));
            // A cut never splits a character, so it may go up to 3 bytes over.
            FUZZ_CHECK(OutputChunks::utf8Size(body) <= maxBytes + 3, "a chunk is over the byte limit");
            FUZZ_CHECK(OutputChunks::lineBreaks(chunk.text) <= maxLines, "a chunk is over the line limit");
            checkEmulated(chunk.text);
        }

        emulated = ConsoleText::appending(piece, std::move(emulated), cursor);
        FUZZ_CHECK(OutputChunks::utf8Size(cursor.pending) <= OutputChunks::maxBytes,
                   "an escape sequence held back between pieces is larger than a chunk");

        headTail.append(piece);
        // The piece is at most 31 units of 3 bytes.
        // The head may hold the rest of the character that straddles its limit.
        FUZZ_CHECK(HeadTailTextInspector::headBytes(headTail) <= maxBytes + 3, "the head holds more than its limit");
        FUZZ_CHECK(HeadTailTextInspector::tailBytes(headTail) <= 2 * maxBytes + 93,
                   "the tail holds more than twice its limit");
        FUZZ_CHECK(OutputChunks::utf8Size(headTail.text()) <= 2 * maxBytes + 64,
                   "the head and tail of the output show more than their limits");
    }
    checkEmulated(emulated);
    for (const OutputRun::Chunk &chunk : run.chunks())
        checkStripping(chunk.text);
    return 0;
}
