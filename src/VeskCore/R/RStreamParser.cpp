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

constexpr QStringView browserPrefix = u"Browse[";
constexpr QStringView ownCallPrefix = u".vesk$";

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The first position at or after `from` that may start a frame: an STX, an RS,
// or a "B" at a line start. Whether `from` itself is at a line start is
// given; past it, a "B" is at a line start when an LF precedes it.
qsizetype findCandidate(const char16_t *data, qsizetype from, qsizetype size, bool fromAtLineStart)
{
    if (from >= size)
        return size;
    {
        const char16_t c = data[from];
        if (c == STX || c == RS || (c == u'B' && fromAtLineStart))
            return from;
    }
    qsizetype i = from + 1;
#if defined(__SSE2__)
    const __m128i stx = _mm_set1_epi16(short(STX));
    const __m128i rs = _mm_set1_epi16(short(RS));
    const __m128i b = _mm_set1_epi16(short(u'B'));
    const __m128i lf = _mm_set1_epi16(short(LF));
    for (; i + 8 <= size; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i - 1));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(here, stx), _mm_cmpeq_epi16(here, rs)),
            _mm_and_si128(_mm_cmpeq_epi16(here, b), _mm_cmpeq_epi16(before, lf)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c == STX || c == RS || (c == u'B' && data[i - 1] == LF))
            return i;
    }
    return size;
}

} // namespace

QString RStreamParser::makeToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

RStreamParser::RStreamParser(const QString &token) : m_token(token)
{
    Q_ASSERT(token.size() >= 16 && std::all_of(token.begin(), token.end(), isTokenCharacter));
    m_readyPrompt = QChar(STX) + QStringLiteral("VESK>") + token + QChar(ETX);
}

qsizetype RStreamParser::completeUTF8Prefix(QByteArrayView bytes) noexcept
{
    const qsizetype count = bytes.size();
    if (count == 0)
        return 0;
    qsizetype lead = count - 1;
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

RStreamParser::Match RStreamParser::matchBrowserPrompt(QStringView text) noexcept
{
    const qsizetype prefixLength = browserPrefix.size();
    if (text.size() < prefixLength) {
        return {browserPrefix.startsWith(text) ? MatchResult::NeedMore : MatchResult::NoMatch};
    }
    if (!text.startsWith(browserPrefix))
        return {};
    qsizetype i = prefixLength;
    while (i < text.size() && text[i].isDigit())
        ++i;
    if (i == text.size())
        return {MatchResult::NeedMore};
    const qsizetype digits = i - prefixLength;
    if (digits == 0 || text[i] != u']')
        return {};
    const QStringView after = text.mid(i + 1, 2);
    if (after.size() == 2) {
        if (after != u"> ")
            return {};
    } else {
        return {QStringView(u"> ").startsWith(after) ? MatchResult::NeedMore : MatchResult::NoMatch};
    }
    qint64 level = 1;
    // Digits outside ASCII, or a level beyond 64 bits, count as level 1.
    QByteArray ascii;
    ascii.reserve(digits);
    bool allAscii = true;
    for (QChar c : text.mid(prefixLength, digits)) {
        if (c.unicode() > 0x7F) {
            allAscii = false;
            break;
        }
        ascii.append(char(c.unicode()));
    }
    if (allAscii) {
        qint64 parsed = 0;
        const auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), parsed);
        if (ec == std::errc() && end == ascii.constData() + ascii.size())
            level = parsed;
    }
    return {MatchResult::Match, prefixLength + digits + 3, level};
}

QList<RStreamEvent> RStreamParser::feed(QByteArrayView chunk)
{
    QList<RStreamEvent> out;
    QByteArrayView complete = chunk;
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

void RStreamParser::scan(QList<RStreamEvent> &out)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(m_buffer.constData());
    const qsizetype size = m_buffer.size();
    const QStringView view(m_buffer);
    qsizetype pos = 0;
    // Pending text is always the contiguous range [pendingStart, pos): it is
    // emitted before anything else is consumed.
    qsizetype pendingStart = 0;

    auto emitPending = [&] {
        if (pos > pendingStart) {
            out.append(RStreamEvent::text(m_buffer.mid(pendingStart, pos - pendingStart)));
            m_atLineStart = data[pos - 1] == LF;
        }
        pendingStart = pos;
    };
    auto atLineStart = [&] { return pos > pendingStart ? data[pos - 1] == LF : m_atLineStart; };

    while (pos < size) {
        if (m_expectingEcho) {
            const qsizetype lf = view.indexOf(QChar(LF), pos);
            if (lf < 0)
                break;
            const QStringView line = view.sliced(pos, lf - pos);
            pos = lf + 1;
            pendingStart = pos;
            m_expectingEcho = false;
            // Our own calls are whole lines: R never asks for more of them.
            m_afterEcho = !line.startsWith(ownCallPrefix);
            if (m_afterEcho)
                out.append(RStreamEvent::echo(line.toString()));
            m_atLineStart = true;
            continue;
        }

        if (m_afterEcho) {
            const QStringView rest = view.sliced(pos);
            if (rest.startsWith(m_continuationPrompt)) {
                m_afterEcho = false;
                pos += m_continuationPrompt.size();
                pendingStart = pos;
                out.append(RStreamEvent::prompt(RPrompt::continuation()));
                m_expectingEcho = true;
                continue;
            }
            if (QStringView(m_continuationPrompt).startsWith(rest))
                break; // the prompt may still come
            m_afterEcho = false;
        }

        pos = findCandidate(data, pos, size, atLineStart());
        if (pos == size)
            break;

        const char16_t c = data[pos];
        const QStringView rest = view.sliced(pos);
        if (c == RS) {
            const qsizetype available = std::min<qsizetype>(rest.size() - 1, m_token.size());
            if (QStringView(m_token).first(available) != rest.sliced(1, available)) {
                ++pos; // the RS is ordinary text
                continue;
            }
            if (available < m_token.size())
                break; // the token may still come
            const qsizetype jsonStart = pos + 1 + m_token.size();
            const qsizetype us = view.indexOf(QChar(US), jsonStart);
            if (us < 0)
                break;
            emitPending();
            const QStringView json = view.sliced(jsonStart, us - jsonStart);
            pos = us + 1;
            pendingStart = pos;
            if (json.startsWith(u'+')) {
                if (json.size() > 1)
                    m_continuationPrompt = json.sliced(1).toString();
                continue;
            }
            Result<JSONValue> value = JSONValue::parse(json.toUtf8());
            if (value)
                out.append(RStreamEvent::event(std::move(*value)));
            else
                out.append(RStreamEvent::malformed(json.toString()));
        } else if (c == STX) {
            if (rest.startsWith(m_readyPrompt)) {
                emitPending();
                pos += m_readyPrompt.size();
                pendingStart = pos;
                out.append(RStreamEvent::prompt(RPrompt::ready()));
                m_expectingEcho = true;
                continue;
            }
            if (rest.size() < m_readyPrompt.size() && QStringView(m_readyPrompt).startsWith(rest))
                break; // the prompt may still come
            ++pos;
        } else {
            const Match match = matchBrowserPrompt(rest);
            if (match.result == MatchResult::NeedMore)
                break;
            if (match.result == MatchResult::NoMatch) {
                ++pos;
                continue;
            }
            emitPending();
            pos += match.length;
            pendingStart = pos;
            out.append(RStreamEvent::prompt(RPrompt::browser(match.level)));
            m_expectingEcho = true;
        }
    }
    emitPending();
    if (pos >= size)
        m_buffer.clear();
    else
        m_buffer.remove(0, pos);
}

} // namespace vesk
