// Feeds R's standard output to the stream parser cut at points the input
// chooses, the way the pipe delivers it, and checks that the cuts change
// nothing: the same events and the same text come out. The input is read
// twice: as raw bytes, and as a script of pieces (text, kernel frames,
// prompts with their echo) whose expected events are known, so that text
// outside the frames must come out exactly once and in order, and every
// frame whole.
#include "FuzzCuts.h"
#include "R/RStreamParser.h"

#include <cstddef>
#include <cstdint>

using vesk::RStreamEvent;
using vesk::RStreamParser;

namespace {

const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

// Adjacent text pieces as one: only text may come in more pieces.
QList<RStreamEvent> merged(const QList<RStreamEvent> &events)
{
    QList<RStreamEvent> out;
    for (const RStreamEvent &event : events) {
        FUZZ_CHECK(event.kind() != RStreamEvent::Kind::Text || !event.text().isEmpty(), "an empty text event");
        if (event.kind() == RStreamEvent::Kind::Text && !out.isEmpty()
            && out.last().kind() == RStreamEvent::Kind::Text)
            out.last() = RStreamEvent::text(out.last().text() + event.text());
        else
            out.append(event);
    }
    return out;
}

QList<RStreamEvent> parse(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    RStreamParser parser(token);
    QList<RStreamEvent> all;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        all += parser.feed(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    all += parser.feed(QByteArrayView(bytes).sliced(from));
    all += parser.flush();
    return merged(all);
}

// Cut points: every `step` bytes from `offset`, and at each single byte.
void checkCuts(const QByteArray &bytes, uint8_t choice, const QList<RStreamEvent> &expected)
{
    const qsizetype step = 1 + choice % 17;
    QList<qsizetype> cuts;
    for (qsizetype at = choice % 5; at < bytes.size(); at += step)
        cuts.append(at);
    FUZZ_CHECK(parse(bytes, cuts) == expected, "cut at every few bytes, the stream gives other events");
    QList<qsizetype> every;
    for (qsizetype at = 1; at < bytes.size(); ++at)
        every.append(at);
    FUZZ_CHECK(parse(bytes, every) == expected, "cut at every byte, the stream gives other events");
}

// Text R may print that can never start a frame or prompt here: no control
// character. R's own prompts ("Browse[1]> ", "+ ") are text like any other.
QByteArray plainText(const uint8_t *data, size_t size)
{
    QByteArray out;
    for (size_t i = 0; i < size; ++i) {
        char c = char(data[i] & 0x7F);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            c = 'x';
        out.append(c);
    }
    return out;
}

void scripted(const uint8_t *data, size_t size, uint8_t choice)
{
    QByteArray bytes;
    QList<RStreamEvent> expected;
    size_t i = 0;
    int count = 0;
    while (i < size) {
        const uint8_t kind = data[i] % 4;
        const size_t length = i + 1 < size ? data[i + 1] % 24 : 0;
        i += 2;
        const size_t take = std::min(length, size > i ? size - i : 0);
        const QByteArray text = plainText(data + std::min(i, size), take);
        i += take;
        switch (kind) {
        case 0:
            if (text.isEmpty())
                break;
            bytes += text;
            expected.append(RStreamEvent::text(QString::fromLatin1(text)));
            break;
        case 1: {
            const QByteArray json = "{\"n\":" + QByteArray::number(++count) + "}";
            bytes += "\x1e" + token.toLatin1() + json + "\x1f";
            expected.append(RStreamEvent::event(*vesk::JSONValue::parse(json)));
            break;
        }
        case 2: {
            // A prompt takes the next line as the echo of the input.
            QByteArray line = text;
            line.replace('\n', ' ');
            const int which = int(length % 3);
            const QByteArray level = QByteArray::number(1 + int(length % 7));
            const QByteArray frame = which == 0 ? "\x02VESK>" : which == 1 ? "\x02VESK+" : "\x02VESK[" + level + "]";
            bytes += frame + token.toLatin1() + "\x03" + line + "\n";
            expected.append(RStreamEvent::prompt(which == 0   ? vesk::RPrompt::ready()
                                                 : which == 1 ? vesk::RPrompt::continuation()
                                                              : vesk::RPrompt::browser(level.toLongLong())));
            // The echo of the kernel's own calls is not the user's input.
            if (!line.startsWith(".vesk$"))
                expected.append(RStreamEvent::echo(QString::fromLatin1(line)));
            break;
        }
        case 3: {
            // The prompt without its token, as user code might print it.
            const QByteArray forged = "\x02VESK>\x03" + text;
            bytes += forged;
            expected.append(RStreamEvent::text(QString::fromLatin1(forged)));
            break;
        }
        }
    }
    checkCuts(bytes, choice, merged(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    // Any bytes at all: cut anywhere, the same events and text.
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    checkCuts(raw, choice, parse(raw, {}));

    scripted(data, size, choice);
    return 0;
}
