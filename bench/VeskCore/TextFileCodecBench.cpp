/*
 * Measures how fast the text codec decodes, encodes and sniffs a large generated script. Each
 * benchmark builds its input from the same repeated line before the timed loop, in most cases by
 * encoding it with the codec itself, and then times only the conversion. Two further benchmarks
 * run Qt's own UTF-8 conversions on the same text for comparison.
 */
#include "Documents/TextFileCodec.h"

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

// A script-like text of about `bytes` bytes: mostly ASCII, some accents.
QString scriptText(qsizetype bytes)
{
    // The accented letter takes two bytes in UTF-8 and the euro sign three, but each is one unit
    // in the QString. The escapes end where they should because "g" and the backslash are not hex
    // digits.
    const QString line = QString::fromUtf8("result <- summarise(group_by(df, r\xC3\xA9gion), mean = mean(x))  # \xE2\x82\xAC\n");
    QString text;
    text.reserve(bytes);
    // Only whole lines are added, so the result may exceed `bytes` by less than one line. The size
    // is counted in UTF-16 units, which makes the encoded form somewhat larger.
    while (text.size() < bytes)
        text += line;
    return text;
}

// Long enough that the text doesn't fit in typical processor caches, so memory traffic is part of
// the figures.
const qsizetype size = 50'000'000;

void decodeUTF8(benchmark::State &state)
{
    // The dereference takes the encoding's success for granted, which the benchmarks can do
    // because they choose the text themselves.
    const QByteArray bytes = *TextFileCodec::encode(scriptText(size), TextFileEncoding::utf8, LineEnding::lf);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFileCodec::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void decodeUTF8CRLF(benchmark::State &state)
{
    // Each line ending is two bytes here, so the input is one byte per line longer than in the LF
    // case.
    const QByteArray bytes = *TextFileCodec::encode(scriptText(size), TextFileEncoding::utf8, LineEnding::crlf);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFileCodec::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The worst case: one bad byte at the very end, after a whole UTF-8 pass,
// sends the file through the single-byte fallback.
void decodeWindows1252Fallback(benchmark::State &state)
{
    QByteArray bytes = *TextFileCodec::encode(scriptText(size), TextFileEncoding::utf8, LineEnding::lf);
    // 0xE9 announces a three-byte sequence in UTF-8, and the data ends right after it, so the
    // whole is not valid UTF-8. In Windows-1252 the same byte is a complete character.
    bytes.append(char(0xE9));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFileCodec::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void encodeUTF8(benchmark::State &state)
{
    const QString text = scriptText(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFileCodec::encode(text, TextFileEncoding::utf8, LineEnding::lf));
    // The encoders count UTF-16 units of input where the decoders count encoded bytes, so the two
    // rates have different bases.
    state.SetBytesProcessed(state.iterations() * text.size());
}

void encodeUTF16CRLF(benchmark::State &state)
{
    const QString text = scriptText(size);
    // The target differs from the UTF-8 case in both encoding and line ending, so this figure
    // covers the two conversions together.
    for (auto _ : state)
        benchmark::DoNotOptimize(TextFileCodec::encode(text, TextFileEncoding::utf16LE, LineEnding::crlf));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The anchors: Qt's own conversions of the same text, the floor of the
// codec's UTF-8 paths.
void anchorFromUtf8(benchmark::State &state)
{
    const QByteArray bytes = *TextFileCodec::encode(scriptText(size), TextFileEncoding::utf8, LineEnding::lf);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void anchorToUtf8(benchmark::State &state)
{
    // The input matches encodeUTF8, so the two times can be set side by side: what exceeds this
    // one is the codec's own share.
    const QString text = scriptText(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.toUtf8());
    state.SetBytesProcessed(state.iterations() * text.size());
}

void sniff(benchmark::State &state)
{
    const QByteArray bytes = *TextFileCodec::encode(scriptText(size), TextFileEncoding::utf8, LineEnding::lf);
    for (auto _ : state) {
        // Both checks run in each iteration, so the time is their sum; no byte rate is set.
        benchmark::DoNotOptimize(TextFileCodec::looksBinary(bytes));
        benchmark::DoNotOptimize(TextFileCodec::isUTF8Prefix(bytes));
    }
}

} // namespace

BENCHMARK(decodeUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeUTF8CRLF)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeWindows1252Fallback)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeUTF16CRLF)->Unit(benchmark::kMillisecond);
BENCHMARK(anchorFromUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(anchorToUtf8)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the conversions above, so mind the unit when comparing.
BENCHMARK(sniff)->Unit(benchmark::kMicrosecond);
