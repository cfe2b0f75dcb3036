#include "Console/ConsoleText.h"

#include "Console/ANSISequence.h"
#include "Console/ANSIStyle.h"
#include "Console/ANSIText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::ConsoleText {

namespace {

constexpr char32_t escape = 0x1B;
// The value of a character made of several scalars.
constexpr char32_t compound = 0xFFFFFFFF;

struct Character {
    qsizetype length;
    // The scalar of a one-scalar character, LF for CR LF, otherwise compound.
    char32_t value;
};

bool inRange(char32_t value, char32_t low, char32_t high) noexcept
{
    return value >= low && value <= high;
}

// Cuts a text into extended grapheme clusters on demand. ASCII next to ASCII
// is always a boundary (apart from CR LF), so the boundary finder is made
// only for text that needs it.
class Characters {
public:
    explicit Characters(QStringView text) : m_text(text) {}

    qsizetype size() const noexcept { return m_text.size(); }

    Character at(qsizetype position)
    {
        const qsizetype n = m_text.size();
        const char16_t unit = m_text[position].unicode();
        const bool nextIsASCII = position + 1 == n || m_text[position + 1].unicode() < 0x80;
        if (unit == u'\r' && position + 1 < n && m_text[position + 1] == u'\n')
            return {2, U'\n'};
        if (unit < 0x80 && nextIsASCII)
            return {1, unit};
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.data(), n);
        m_finder->setPosition(position);
        qsizetype end = m_finder->toNextBoundary();
        if (end <= position)
            end = position + 1;
        const qsizetype length = end - position;
        if (length == 1)
            return {1, QChar::isSurrogate(unit) ? compound : char32_t(unit)};
        if (length == 2 && QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(m_text[position + 1].unicode()))
            return {2, QChar::surrogateToUcs4(unit, m_text[position + 1].unicode())};
        return {length, compound};
    }

private:
    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

struct Cell {
    // Points into a text that outlives the line (the stored live line or the
    // joined new input), or into `joined`.
    const QChar *data;
    qsizetype length;
    ANSIStyle style;
    // A character completed across two texts, such as a letter and a
    // combining mark that arrived in the next chunk.
    QString joined;

    QStringView text() const noexcept { return QStringView(data, length); }
};

const QChar space = QLatin1Char(' ');

// A control character that a terminal acts on or ignores but never draws:
// C0 but for the tab (line feeds, carriage returns, backspaces and escapes
// are handled before), DEL and C1.
constexpr bool isUndrawnControl(char32_t value) noexcept
{
    return (value < 0x20 && value != U'\t') || (value >= 0x7F && value <= 0x9F);
}

// The first unit at or after `from` below U+0020 other than a line feed or
// a tab, or in U+007F–U+009F; the text's size when there is none.
qsizetype firstControl(QStringView text, qsizetype from) noexcept
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi16(0x20);
    const __m128i del = _mm_set1_epi16(0x7F);
    const __m128i c1Span = _mm_set1_epi16(0x21);
    const __m128i lineFeed = _mm_set1_epi16(0x0A);
    const __m128i tab = _mm_set1_epi16(0x09);
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // Unsigned a < b where b - a, saturated, is not zero.
        const __m128i low = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(below, x), zero), _mm_set1_epi16(-1));
        const __m128i kept = _mm_or_si128(_mm_cmpeq_epi16(x, lineFeed), _mm_cmpeq_epi16(x, tab));
        const __m128i high =
            _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(c1Span, _mm_sub_epi16(x, del)), zero), _mm_set1_epi16(-1));
        const __m128i hit = _mm_or_si128(_mm_andnot_si128(kept, low), high);
        if (const int mask = _mm_movemask_epi8(hit))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = data[i];
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            return i;
    }
    return n;
}

class Line {
public:
    // Returns the cut-off escape sequence, or an empty string. With
    // `continuesLine`, characters at the start of `input` that extend the
    // last character (combining marks, joiners) are added to it, so a
    // character cut between two chunks stays one character.
    QString write(QStringView input, QString &output, bool continuesLine = false);
    void erase(qsizetype mode);
    void render(QString &output) const;

    std::vector<Cell> cells;
    qsizetype cursor = 0;
    ANSIStyle pen;
    ANSIStyle startStyle;

private:
    void put(const QChar *data, qsizetype length);
    qsizetype joinContinuation(QStringView input, Characters &characters);
};

qsizetype Line::joinContinuation(QStringView input, Characters &characters)
{
    qsizetype i = 0;
    if (cursor == 0 || cursor != qsizetype(cells.size()))
        return i;
    Cell &last = cells.back();
    while (i < input.size()) {
        const Character c = characters.at(i);
        if (c.value < 0x20 || c.value == 0x7F)
            break;
        QString candidate = last.text().toString();
        candidate += input.sliced(i, c.length);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, candidate);
        finder.setPosition(last.length);
        if (finder.isAtBoundary())
            break;
        last.joined = candidate;
        last.data = last.joined.constData();
        last.length = last.joined.size();
        i += c.length;
    }
    return i;
}

void Line::put(const QChar *data, qsizetype length)
{
    Cell cell{data, length, pen, QString()};
    if (cursor < qsizetype(cells.size()))
        cells[cursor] = std::move(cell);
    else
        cells.push_back(std::move(cell));
    ++cursor;
}

void Line::erase(qsizetype mode)
{
    const qsizetype count = cells.size();
    const qsizetype head = std::min(count, cursor);
    switch (mode) {
    case 0:
        cells.resize(head);
        break;
    case 1:
        for (qsizetype k = 0; k < std::min(cursor + 1, count); ++k)
            cells[k] = Cell{&space, 1, ANSIStyle(), QString()};
        break;
    case 2:
        for (qsizetype k = 0; k < head; ++k)
            cells[k] = Cell{&space, 1, ANSIStyle(), QString()};
        cells.resize(head);
        break;
    default:
        break;
    }
}

void Line::render(QString &output) const
{
    ANSIStyle current = startStyle;
    for (const Cell &cell : cells) {
        if (cell.style != current) {
            output += ANSIText::sequence(cell.style);
            current = cell.style;
        }
        output += cell.text();
    }
    if (pen != current)
        output += ANSIText::sequence(pen);
}

// The erase mode of ESC [ ... K: the whole parameter string as one integer,
// 0 when it is empty, not a plain integer or too large.
qsizetype eraseMode(QStringView parameters)
{
    bool ok = false;
    const qsizetype mode = parameters.toLongLong(&ok);
    return ok && std::all_of(parameters.begin(), parameters.end(), [](QChar c) { return c.isDigit(); }) ? mode : 0;
}

QString Line::write(QStringView input, QString &output, bool continuesLine)
{
    Characters characters(input);
    const qsizetype n = characters.size();
    qsizetype i = continuesLine ? joinContinuation(input, characters) : 0;
    const auto cutOff = [&](qsizetype from) { return input.sliced(from).toString(); };
    while (i < n) {
        const Character c = characters.at(i);
        if (c.value == U'\n') {
            render(output);
            output += u'\n';
            cells.clear();
            cursor = 0;
            startStyle = pen;
            i += c.length;
        } else if (c.value == U'\r') {
            cursor = 0;
            i += c.length;
        } else if (c.value == U'\b') {
            cursor = std::max<qsizetype>(cursor - 1, 0);
            i += c.length;
        } else if (c.value == escape) {
            // A sequence cut off at the end waits for the rest of it.
            const ANSISequence sequence = ANSISequence::at(input, i);
            if (sequence.kind == ANSISequence::Kind::incomplete)
                return cutOff(i);
            // A byte joined with a combining mark is text: the sequence ends
            // before it, and the text resumes there.
            if (sequence.kind != ANSISequence::Kind::operatingSystemCommand) {
                qsizetype broken = -1;
                for (qsizetype p = i + 1; p < sequence.end && broken < 0; ++p) {
                    if (characters.at(p).length != 1)
                        broken = p;
                }
                if (broken >= 0) {
                    i = broken;
                    continue;
                }
            }
            if (sequence.final && ANSIText::isNumeric(sequence.parameters)) {
                if (sequence.final == u'K')
                    erase(eraseMode(sequence.parameters));
                else if (sequence.final == u'm')
                    ANSIText::apply(sequence.parameters, pen);
            }
            i = sequence.end;
        } else if (isUndrawnControl(c.value)) {
            // A bell, a form feed, DEL and the like take no cell.
            i += c.length;
        } else {
            put(input.data() + i, c.length);
            i += c.length;
        }
    }
    return QString();
}

} // namespace

namespace {

// Whether the chunk holds a carriage return, a backspace, an erase in line
// or a sequence cut off at its end; with `undrawn`, a control that is not
// drawn too.
bool holdsControls(QStringView chunk, bool undrawn) noexcept
{
    const qsizetype n = chunk.size();
    for (qsizetype i = firstControl(chunk, 0); i < n; i = firstControl(chunk, i + 1)) {
        const QChar c = chunk[i];
        if (c == u'\r' || c == u'\b')
            return true;
        if (c != QChar(escape)) {
            if (undrawn)
                return true;
            continue;
        }
        if (i + 1 == n)
            return true;
        if (chunk[i + 1] != u'[')
            continue;
        qsizetype j = i + 2;
        while (j < n && inRange(chunk[j].unicode(), 0x20, 0x3F))
            ++j;
        if (j == n || chunk[j] == u'K')
            return true;
    }
    return false;
}

} // namespace

bool needsEmulation(QStringView chunk) noexcept
{
    return holdsControls(chunk, true);
}

bool reachesBack(QStringView chunk) noexcept
{
    return holdsControls(chunk, false);
}

QString appending(QStringView chunk, QString stored, Cursor &cursor)
{
    if (cursor.fromEnd == 0 && cursor.pending.isEmpty() && !needsEmulation(chunk)) {
        stored += chunk;
        return stored;
    }
    const qsizetype cut = stored.lastIndexOf(u'\n') + 1;
    // The cells point into these two texts, which outlive the line.
    const QString liveText = stored.sliced(cut);
    stored.truncate(cut);

    // The live line starts in the style the finished lines leave in force:
    // rebuilding it with a plain pen would lose a colour that crosses a line
    // feed, and the shown colours would depend on where R's output was cut
    // into chunks.
    Line line;
    line.pen = line.startStyle = ANSIText::endStyle(QStringView(stored));
    const QString leftover = line.write(liveText, stored);
    line.cursor = std::max<qsizetype>(qsizetype(line.cells.size()) - cursor.fromEnd, 0);
    QString input = leftover + cursor.pending;
    input += chunk;
    cursor.pending = line.write(input, stored, true);
    cursor.fromEnd = qsizetype(line.cells.size()) - line.cursor;
    line.render(stored);
    return stored;
}

QString appending(QStringView chunk, QString stored)
{
    Cursor cursor;
    return appending(chunk, std::move(stored), cursor);
}

void PrintTo(const Cursor &cursor, std::ostream *out)
{
    *out << "Cursor{fromEnd " << cursor.fromEnd << ", pending \"" << cursor.pending.toStdString() << "\"}";
}

} // namespace vesk::ConsoleText
