// The stream parser's throughput on a large mixed stream (text, prompts with
// echoes, event frames), next to plain UTF-8 decoding of the same chunks,
// which is the floor of the parser's work.
#include "R/RStreamParser.h"

#include <QMap>

#include <benchmark/benchmark.h>

namespace {

// The parser is constructed with the same token that mixedStream writes into its markers; the two
// must agree for the frames and prompts to be recognized.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
// The cuts take no account of content, so they can fall inside a frame or a multi-byte character,
// which the parser has to carry over to its next feed.
constexpr qsizetype chunkSize = 64 * 1024;

// An event frame every `frameEvery` lines, a prompt and echo every 200.
QByteArray mixedStream(int frameEvery)
{
    const QString ready = QChar(0x02) + QStringLiteral("VESK>") + token + QChar(0x03);
    const QString frameStart = QChar(0x1E) + token;
    QString out;
    int n = 0;
    // The limit counts UTF-16 units and is tested before each line, so the text runs slightly past
    // 16 Mi units, and its UTF-8 form is longer still because of the umlauts.
    while (out.size() < 16 * 1024 * 1024) {
        out += QStringLiteral("[1] \"Bericht über die Messung\" %1 Böden 3.14159 values Between\n").arg(++n);
        if (n % frameEvery == 0) {
            out += frameStart
                + QStringLiteral(R"j({"type":"warning","text":"NAs introduced by coercion","call":"f(x)"})j")
                + QChar(0x1F);
        }
        if (n % 200 == 0)
            out += ready + QStringLiteral(".vesk$exec(\"r%1\", \"print(x)\", file = NULL, line = 1L)\n").arg(n);
    }
    return out.toUtf8();
}

const QByteArray &stream(int frameEvery)
{
    // Each density is generated once and kept, so the parser and the plain decoder get the very
    // same bytes.
    static QMap<int, QByteArray> streams;
    if (!streams.contains(frameEvery))
        streams.insert(frameEvery, mixedStream(frameEvery));
    return streams[frameEvery];
}

void BM_RStreamParser(benchmark::State &state)
{
    const QByteArray &data = stream(int(state.range(0)));
    for (auto _ : state) {
        // A new parser for each pass, so no state left from the end of the stream reaches the next
        // one.
        vesk::RStreamParser parser(token);
        qsizetype events = 0;
        // The last piece is cut to what remains, since `sliced` requires the range to lie within
        // the data.
        for (qsizetype at = 0; at < data.size(); at += chunkSize)
            events += parser.feed(QByteArrayView(data).sliced(at, std::min(chunkSize, data.size() - at))).size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_FromUtf8(benchmark::State &state)
{
    const QByteArray &data = stream(int(state.range(0)));
    for (auto _ : state) {
        qsizetype length = 0;
        // Each chunk is decoded alone, with nothing carried over its border; only the summed
        // length is used, to keep the decoding from being optimized away.
        for (qsizetype at = 0; at < data.size(); at += chunkSize)
            length += QString::fromUtf8(QByteArrayView(data).sliced(at, std::min(chunkSize, data.size() - at))).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

// The arguments are lines per frame, so 50 gives ten times as many event frames as 500.
BENCHMARK(BM_RStreamParser)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromUtf8)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
