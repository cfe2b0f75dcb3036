// ANSI parsing and terminal line emulation of 100 MB of progress-bar-heavy
// R output, next to a plain copy of the same bytes.
#include "Console/ANSIText.h"
#include "Console/ConsoleText.h"
#include "Console/OutputRun.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <cstring>

namespace {

constexpr qsizetype totalBytes = 100 * 1024 * 1024;
// What one read from R's pipe delivers.
constexpr qsizetype readSize = 4096;

// Progress bars in the ways R draws them (cli with colours, txtProgressBar
// styles 1 and 3, a hand-made one with erase-in-line), between plain and
// coloured log lines.
QByteArray makeOutput()
{
    QByteArray block;
    for (int i = 0; i <= 100; ++i) {
        const int filled = i * 30 / 100;
        block += "\rWorking \x1b[32m" + QByteArray(filled, '=') + QByteArray(30 - filled, ' ') + "\x1b[39m "
            + QByteArray::number(i) + "% | ETA: " + QByteArray::number(100 - i) + "s";
    }
    block += "\n";
    for (int i = 0; i <= 50; ++i)
        block += "\r  |" + QByteArray(i, '=') + QByteArray(50 - i, ' ') + "| " + QByteArray::number(i * 2) + "%";
    block += "\n";
    for (int i = 0; i < 40; ++i)
        block += "\xe2\x96\x88"; // style 1 draws one block character at a time
    block += "\n";
    for (int i = 0; i < 20; ++i)
        block += "\r\x1b[K\x1b[1mDownloading\x1b[22m file " + QByteArray::number(i) + " of 20 \xe2\xa0\x8b";
    block += "\n";
    for (int i = 0; i < 20; ++i)
        block += "Iteration " + QByteArray::number(i) + ": loss = 0.0" + QByteArray::number(i * 37 % 1000) + "\n";
    block += "\x1b[33m!\x1b[39m Column \x1b[32mx\x1b[39m has \x1b[1mNA\x1b[22m values\n";
    block += "spinner: |\b/\b-\b\\\b|\bdone\n";
    QByteArray output;
    output.reserve(totalBytes + block.size());
    while (output.size() < totalBytes)
        output += block;
    output.truncate(totalBytes);
    return output;
}

const QByteArray &output()
{
    static const QByteArray bytes = makeOutput();
    return bytes;
}

// The output as the console receives it: decoded pipe reads.
const QList<QString> &reads()
{
    static const QList<QString> pieces = [] {
        QList<QString> result;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QByteArray &bytes = output();
        for (qsizetype at = 0; at < bytes.size(); at += readSize)
            result.append(decoder.decode(QByteArrayView(bytes).sliced(at, std::min(readSize, bytes.size() - at))));
        return result;
    }();
    return pieces;
}

void PlainCopy(benchmark::State &state)
{
    const QByteArray &bytes = output();
    QByteArray target(readSize, Qt::Uninitialized);
    for (auto _ : state) {
        for (qsizetype at = 0; at < bytes.size(); at += readSize) {
            const qsizetype length = std::min(readSize, bytes.size() - at);
            std::memcpy(target.data(), bytes.constData() + at, size_t(length));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void PlainQStringAppend(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        QString stored;
        for (const QString &piece : pieces) {
            stored += piece;
            if (stored.size() > 6000)
                stored.clear();
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

void ANSIParse(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        qsizetype runs = 0;
        for (const QString &piece : pieces)
            runs += vesk::ANSIText::parse(piece).size();
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

void ANSIStrip(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        qsizetype length = 0;
        for (const QString &piece : pieces)
            length += vesk::ANSIText::strip(piece).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

// Line emulation alone; the stored text drops its finished lines now and
// then, as the chunking of an output run would.
void LineEmulation(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        vesk::ConsoleText::Cursor cursor;
        QString stored;
        for (const QString &piece : pieces) {
            stored = vesk::ConsoleText::appending(piece, std::move(stored), cursor);
            if (stored.size() > 6000)
                stored.remove(0, stored.lastIndexOf(u'\n') + 1);
        }
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

// The console's path: emulation plus chunking into an output run.
void OutputRunWrite(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        vesk::OutputRun run;
        for (const QString &piece : pieces)
            run.write(piece);
        benchmark::DoNotOptimize(run.omittedChunks());
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

// The views' path: parse every kept chunk of the run once.
void OutputRunWriteAndParse(benchmark::State &state)
{
    const QList<QString> &pieces = reads();
    for (auto _ : state) {
        vesk::OutputRun run;
        qsizetype runs = 0;
        for (const QString &piece : pieces) {
            run.write(piece);
            runs += vesk::ANSIText::parse(run.chunks().last().text).size();
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(state.iterations() * output().size());
}

} // namespace

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainQStringAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ANSIParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ANSIStrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LineEmulation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OutputRunWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OutputRunWriteAndParse)->Unit(benchmark::kMillisecond)->Iterations(1);
