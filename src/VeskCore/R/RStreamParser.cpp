/*
 * Turns the raw bytes of R's output into stream events. feed() joins each chunk to the bytes held
 * back from the one before, decodes as far as the last whole character, and lets scan() cut frames
 * out of m_buffer. What scan() cannot decide yet stays in m_buffer for the next feed(), and
 * m_expectingEcho remembers across calls that an echoed line is due. Once R has ended, flush()
 * gives out what is left as text.
 */
#include "R/RStreamParser.h"

#include "UTF8Stream.h"

#include <QRandomGenerator>

#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

constexpr char16_t STX = 0x02;
constexpr char16_t ETX = 0x03;
constexpr char16_t RS = 0x1E;
constexpr char16_t US = 0x1F;
constexpr char16_t LF = u'\n';

constexpr QStringView ownCallPrefix = u".vesk$";

// ASCII letters and digits only, so a token can contain neither a frame's control characters nor
// the bracket that closes a browser level.
bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The first STX or RS at or after `from`.
qsizetype findCandidate(const char16_t *data, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i stx = _mm_set1_epi16(short(STX));
    const __m128i rs = _mm_set1_epi16(short(RS));
    // Compares eight units at a time while eight remain; the plain loop below takes the tail. With
    // 21 units from 0, the blocks start at 0 and 8, and units 16 to 20 are left to that loop.
    for (; i + 8 <= size; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(here, stx), _mm_cmpeq_epi16(here, rs));
        // The mask has two bits for each 16-bit unit, so the lowest set bit is halved to get the
        // unit. A hit in unit 3 sets bits 6 and 7: 6 >> 1 = 3.
        if (const int mask = _mm_movemask_epi8(hit))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c == STX || c == RS)
            return i;
    }
    return size;
}

// Whether `text` is a beginning of `frame` cut off by the end of the input.
bool cutOffFrom(QStringView text, QStringView frame)
{
    // Strictly shorter, so a text as long as the frame is never told to wait. An empty text counts
    // as cut off.
    return text.size() < frame.size() && frame.startsWith(text);
}

} // namespace

QString RStreamParser::makeToken()
{
    // Four 32-bit words are 16 bytes, which toHex() writes as the 32 characters of tokenLength.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

RStreamParser::RStreamParser(const QString &token) : m_token(token)
{
    Q_ASSERT(token.size() >= 16 && std::all_of(token.begin(), token.end(), isTokenCharacter));
    m_readyPrompt = QChar(STX) + QStringLiteral("VESK>") + token + QChar(ETX);
    m_continuationPrompt = QChar(STX) + QStringLiteral("VESK+") + token + QChar(ETX);
}

// Steps back over continuation bytes to the last lead byte and checks whether the sequence it
// announces is all there. For 61 E2 82, the lead is at 1 and has 2 of its 3 bytes, so the result
// is 1; once AC follows, it is 4.
qsizetype RStreamParser::completeUTF8Prefix(QByteArrayView bytes) noexcept
{
    const qsizetype count = bytes.size();
    if (count == 0)
        return 0;
    qsizetype lead = count - 1;
    // A UTF-8 sequence has at most four bytes, so its lead byte cannot be further back than this.
    const qsizetype lowest = std::max<qsizetype>(0, count - 4);
    while (lead >= lowest && (quint8(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < lowest)
        return count; // only continuation bytes: the decoder repairs them
    const quint8 byte = quint8(bytes[lead]);
    const qsizetype k = count - lead;
    if (byte < 0x80)
        return count;
    if (byte >= 0xC0 && byte <= 0xDF)
        return k < 2 ? lead : count;
    if (byte >= 0xE0 && byte <= 0xEF)
        return k < 3 ? lead : count;
    if (byte >= 0xF0 && byte <= 0xF7)
        return k < 4 ? lead : count;
    return count;
}

RStreamParser::Match RStreamParser::matchPrompt(QStringView text) const noexcept
{
    if (text.startsWith(m_readyPrompt))
        return {MatchResult::Match, m_readyPrompt.size(), RPrompt::ready()};
    if (text.startsWith(m_continuationPrompt))
        return {MatchResult::Match, m_continuationPrompt.size(), RPrompt::continuation()};
    // This must come before the browser test: a text such as STX "VESK" may still become any of
    // the three prompts.
    if (cutOffFrom(text, m_readyPrompt) || cutOffFrom(text, m_continuationPrompt))
        return {MatchResult::NeedMore};
    constexpr QStringView browserStart = u"\x02VESK[";
    if (!text.startsWith(browserStart))
        return {cutOffFrom(text, browserStart) ? MatchResult::NeedMore : MatchResult::NoMatch};
    qsizetype i = browserStart.size();
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    const qsizetype digits = i - browserStart.size();
    // More digits or the bracket may still come, so even STX "VESK[12" has to wait.
    if (i == text.size())
        return {MatchResult::NeedMore};
    if (digits == 0 || text[i] != u']')
        return {};
    const QStringView rest = text.sliced(i + 1);
    const QString end = m_token + QChar(ETX);
    if (!rest.startsWith(end))
        return {cutOffFrom(rest, end) ? MatchResult::NeedMore : MatchResult::NoMatch};
    // A level beyond 64 bits counts as level 1.
    qint64 level = 1;
    const QByteArray ascii = text.sliced(browserStart.size(), digits).toLatin1();
    qint64 parsed = 0;
    const auto [last, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), parsed);
    if (ec == std::errc() && last == ascii.constData() + ascii.size())
        level = parsed;
    // The length counts from the STX through the ETX. For level 2 and a 32-character token, i is 7
    // and end has 33 units, giving 7 + 1 + 33 = 41.
    return {MatchResult::Match, i + 1 + end.size(), RPrompt::browser(level)};
}

QList<RStreamEvent> RStreamParser::feed(QByteArrayView chunk)
{
    QList<RStreamEvent> out;
    QByteArrayView complete = chunk;
    // Declared outside the block because `complete` may view it until the end of the function.
    QByteArray joined;
    if (!m_bytes.isEmpty()) {
        joined = m_bytes + chunk.toByteArray();
        m_bytes.clear();
        complete = joined;
    }
    const qsizetype n = completeUTF8Prefix(complete);
    if (n < complete.size())
        m_bytes = complete.sliced(n).toByteArray();
    if (n > 0) {
        // R's output is no file: a byte order mark in it is text, wherever
        // a read cuts the stream.
        if (m_buffer.isEmpty())
            m_buffer = UTF8Stream::keepingMarks(complete.first(n));
        else
            m_buffer += UTF8Stream::keepingMarks(complete.first(n));
    }
    scan(out);
    return out;
}

QList<RStreamEvent> RStreamParser::flush()
{
    if (!m_bytes.isEmpty()) {
        m_buffer += UTF8Stream::keepingMarks(m_bytes);
        m_bytes.clear();
    }
    QList<RStreamEvent> out;
    if (!m_buffer.isEmpty()) {
        out.append(RStreamEvent::text(std::move(m_buffer)));
        m_buffer = QString();
    }
    return out;
}

// Each break leaves pos at the start of something unfinished. The text before it goes out and the
// rest stays in m_buffer, to be scanned again from its start next time. With "hi", RS and half a
// token, "hi" is emitted and the RS with the half token is kept.
void RStreamParser::scan(QList<RStreamEvent> &out)
{
    // Both `data` and `view` point into m_buffer, so it must not change before the loop is over.
    const char16_t *data = reinterpret_cast<const char16_t *>(m_buffer.constData());
    const qsizetype size = m_buffer.size();
    const QStringView view(m_buffer);
    qsizetype pos = 0;
    // Pending text is always the contiguous range [pendingStart, pos): it is
    // emitted before anything else is consumed.
    qsizetype pendingStart = 0;

    auto emitPending = [&] {
        if (pos > pendingStart)
            out.append(RStreamEvent::text(m_buffer.mid(pendingStart, pos - pendingStart)));
        pendingStart = pos;
    };

    while (pos < size) {
        // Tested before the search for frames, so an STX or RS within an echoed line is part of
        // that line and starts nothing.
        if (m_expectingEcho) {
            const qsizetype lf = view.indexOf(QChar(LF), pos);
            if (lf < 0)
                break;
            const QStringView line = view.sliced(pos, lf - pos);
            pos = lf + 1;
            pendingStart = pos;
            m_expectingEcho = false;
            if (!line.startsWith(ownCallPrefix))
                out.append(RStreamEvent::echo(line.toString()));
            continue;
        }

        pos = findCandidate(data, pos, size);
        if (pos == size)
            break;

        const QStringView rest = view.sliced(pos);
        if (data[pos] == RS) {
            // Compares as much of the token as has arrived, so a wrong one is rejected at its
            // first differing character. An RS at the very end compares nothing and waits.
            const qsizetype available = std::min<qsizetype>(rest.size() - 1, m_token.size());
            if (QStringView(m_token).first(available) != rest.sliced(1, available)) {
                ++pos; // the RS is ordinary text
                continue;
            }
            if (available < m_token.size())
                break; // the token may still come
            const qsizetype jsonStart = pos + 1 + m_token.size();
            // JSON must escape control characters inside strings, so the first US after the token
            // ends the frame.
            const qsizetype us = view.indexOf(QChar(US), jsonStart);
            if (us < 0)
                break;
            // Has to run before pos moves, since pos is where the pending text ends.
            emitPending();
            const QStringView json = view.sliced(jsonStart, us - jsonStart);
            pos = us + 1;
            pendingStart = pos;
            Result<JSONValue> value = JSONValue::parse(json.toUtf8());
            if (value)
                out.append(RStreamEvent::event(std::move(*value)));
            else
                out.append(RStreamEvent::malformed(json.toString()));
            continue;
        }
        const Match match = matchPrompt(rest);
        if (match.result == MatchResult::NeedMore)
            break; // the prompt may still come
        if (match.result == MatchResult::NoMatch) {
            ++pos; // the STX is ordinary text
            continue;
        }
        emitPending();
        pos += match.length;
        pendingStart = pos;
        out.append(RStreamEvent::prompt(match.prompt));
        // Kept in a member because the echoed line may arrive only with a later chunk.
        m_expectingEcho = true;
    }
    emitPending();
    if (pos >= size)
        m_buffer.clear();
    else
        m_buffer.remove(0, pos);
}

} // namespace vesk
