/*
 * Converts between text with terminal escape sequences and styles. parse(), strip() and endStyle()
 * share one walker, scan(), which hands them text pieces and SGR parameters in the order they
 * occur; parse() and endStyle() pass the parameters to apply(), which changes a running style in
 * place. sequence() goes the other way and writes a style as codes that apply() reads. The hash
 * and print functions at the end cover the same style types.
 */
#include "Console/ANSIText.h"

#include "Console/ANSISequence.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <ostream>

namespace vesk {

namespace {

// Walks `text` and reports its ordinary text, in pieces, to `onText` and the
// parameters of every SGR sequence to `onSGR`. A sequence that runs to the
// end is dropped.
template <typename OnText, typename OnSGR>
void scan(QStringView text, OnText &&onText, OnSGR &&onSGR)
{
    const qsizetype n = text.size();
    qsizetype textStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype found = text.indexOf(QChar(ANSISequence::escapeCharacter), i);
        if (found < 0)
            break;
        i = found;
        if (i > textStart)
            onText(text.sliced(textStart, i - textStart));
        const ANSISequence sequence = ANSISequence::at(text, i);
        if (sequence.kind == ANSISequence::Kind::incomplete) {
            // Marks the tail as consumed, so the check after the loop does not report the cut-off
            // sequence as text.
            textStart = n;
            break;
        }
        // Parameters with other characters, as in ESC [ ? 1 m, are skipped although the final byte
        // is m.
        if (sequence.final == u'm' && ANSIText::isNumeric(sequence.parameters))
            onSGR(sequence.parameters);
        i = sequence.end;
        textStart = i;
    }
    if (textStart < n)
        onText(text.sliced(textStart));
}

// A decimal field of an SGR parameter list; anything else, an overflow
// included, reads as 0.
qint64 readCode(QStringView field) noexcept
{
    qsizetype at = 0;
    bool negative = false;
    if (!field.isEmpty() && (field[0] == u'+' || field[0] == u'-')) {
        negative = field[0] == u'-';
        at = 1;
    }
    // An empty field or a lone sign is 0, so "1;" means bold and then reset.
    if (at == field.size())
        return 0;
    qint64 value = 0;
    for (; at < field.size(); ++at) {
        const char16_t c = field[at].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        // Tested before multiplying, because signed overflow would be undefined behaviour.
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            return 0;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Clamps before narrowing: 300 becomes 255, where a plain cast would wrap to 44.
quint8 clampedChannel(qint64 value) noexcept
{
    return static_cast<quint8>(std::clamp<qint64>(value, 0, 255));
}

void appendCode(QString &out, qint64 code)
{
    out += u';';
    out += QString::number(code);
}

// `base` is 30 for the foreground and 40 for the background. With 30, index 1 gives 31, index 9
// gives 91 (30 + 60 + 1) and index 200 gives 38;5;200; a direct colour gives 38;2 and its three
// channels.
void appendColorCodes(QString &out, const ANSIStyle::Color &color, int base)
{
    if (color.kind() == ANSIStyle::Color::Kind::RGB) {
        for (const qint64 code : {qint64(base + 8), qint64(2), qint64(color.red()), qint64(color.green()),
                                  qint64(color.blue())})
            appendCode(out, code);
        return;
    }
    const qint64 n = color.index();
    if (n >= 0 && n <= 7) {
        appendCode(out, base + n);
    } else if (n >= 8 && n <= 15) {
        appendCode(out, base + 60 + (n - 8));
    } else {
        appendCode(out, base + 8);
        appendCode(out, 5);
        appendCode(out, n);
    }
}

} // namespace

namespace ANSIText {

// ASCII digits only. The empty case must pass, since ESC [ m is a valid reset.
bool isNumeric(QStringView parameters) noexcept
{
    return std::all_of(parameters.begin(), parameters.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || c == u';'; });
}

void apply(QStringView parameters, ANSIStyle &style)
{
    QVarLengthArray<qint64, 16> codes;
    // No parameters at all means a reset, the same as a single 0.
    if (parameters.isEmpty()) {
        codes.append(0);
    } else {
        for (const QStringView field : parameters.tokenize(u';'))
            codes.append(readCode(field));
    }
    const qsizetype count = codes.size();
    for (qsizetype k = 0; k < count; ++k) {
        const qint64 code = codes[k];
        if (code == 38 || code == 48) {
            std::optional<ANSIStyle::Color> &target = code == 38 ? style.foreground : style.background;
            // An extended colour needs its operands present: a selector 5 with one index, or a
            // selector 2 with three channels. If they are missing, only the 38 or 48 is skipped
            // and the codes after it are read on their own.
            if (count - k - 1 >= 2 && codes[k + 1] == 5) {
                const qint64 index = codes[k + 2];
                if (index >= 0 && index <= 255)
                    target = ANSIStyle::Color::palette(index);
                // The operands are skipped even when the index is out of range and the colour
                // stays as it was; otherwise 38;5;300;1 would have its operands read as codes. The
                // loop's own increment then moves on to the 1.
                k += 2;
            } else if (count - k - 1 >= 4 && codes[k + 1] == 2) {
                target = ANSIStyle::Color::rgb(clampedChannel(codes[k + 2]), clampedChannel(codes[k + 3]),
                                               clampedChannel(codes[k + 4]));
                k += 4;
            }
            continue;
        }
        switch (code) {
        case 0: style = ANSIStyle(); break;
        case 1: style.bold = true; break;
        case 2: style.dim = true; break;
        case 3: style.italic = true; break;
        case 4: style.underline = true; break;
        // One code ends both bold and dim; there is no separate code here for either.
        case 22: style.bold = style.dim = false; break;
        case 23: style.italic = false; break;
        case 24: style.underline = false; break;
        case 39: style.foreground.reset(); break;
        case 49: style.background.reset(); break;
        default:
            // The bright ranges land on indices 8 to 15: 90 - 82 and 100 - 92 are both 8. Codes
            // outside these ranges are ignored.
            if (code >= 30 && code <= 37)
                style.foreground = ANSIStyle::Color::palette(code - 30);
            else if (code >= 40 && code <= 47)
                style.background = ANSIStyle::Color::palette(code - 40);
            else if (code >= 90 && code <= 97)
                style.foreground = ANSIStyle::Color::palette(code - 82);
            else if (code >= 100 && code <= 107)
                style.background = ANSIStyle::Color::palette(code - 92);
            break;
        }
    }
}

QList<ANSIRun> parse(QStringView text)
{
    QList<ANSIRun> runs;
    // Text without an ESC needs no walk and becomes one plain run, or none when it is empty.
    if (!text.contains(QChar(ANSISequence::escapeCharacter))) {
        if (!text.isEmpty())
            runs.append(ANSIRun{text.toString(), ANSIStyle()});
        return runs;
    }
    ANSIStyle current;
    QString buffer;
    const auto flush = [&] {
        if (buffer.isEmpty())
            return;
        // Sequences that end in the same style do not split a run: red "a", a reset, red again and
        // "b" give a single run "ab".
        if (!runs.isEmpty() && runs.last().style == current)
            runs.last().text += buffer;
        else
            runs.append(ANSIRun{buffer, current});
        buffer.clear();
    };
    scan(
        text, [&](QStringView piece) { buffer += piece; },
        [&](QStringView parameters) {
            // The buffered text was written under the old style, so it must be stored before
            // apply() changes that style.
            flush();
            apply(parameters, current);
        });
    flush();
    return runs;
}

QString strip(QStringView text)
{
    if (!text.contains(QChar(ANSISequence::escapeCharacter)))
        return text.toString();
    QString result;
    // Removing sequences can only shorten the text, so its size is enough room.
    result.reserve(text.size());
    scan(text, [&](QStringView piece) { result += piece; }, [](QStringView) {});
    return result;
}

ANSIStyle endStyle(QStringView text)
{
    ANSIStyle style;
    if (!text.contains(QChar(ANSISequence::escapeCharacter)))
        return style;
    scan(text, [](QStringView) {}, [&](QStringView parameters) { apply(parameters, style); });
    return style;
}

QString sequence(const ANSIStyle &style)
{
    // The leading 0 clears whatever was in force, so only what is set needs a code: bold with
    // foreground index 1 gives ESC [ 0;1;31 m, and a plain style just ESC [ 0 m.
    QString out = QStringLiteral("\x1b[0");
    if (style.bold)
        out += u";1";
    if (style.dim)
        out += u";2";
    if (style.italic)
        out += u";3";
    if (style.underline)
        out += u";4";
    if (style.foreground)
        appendColorCodes(out, *style.foreground, 30);
    if (style.background)
        appendColorCodes(out, *style.background, 40);
    out += u'm';
    return out;
}

} // namespace ANSIText

size_t qHash(const ANSIStyle::Color &color, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(color.kind()), color.index(), color.red(), color.green(), color.blue());
}

// Covers the same members as the equality operator, so equal styles hash alike; an unset colour
// counts as 0.
size_t qHash(const ANSIStyle &style, size_t seed) noexcept
{
    const auto colorHash = [](const std::optional<ANSIStyle::Color> &color) {
        return color ? qHash(*color, 1) : size_t(0);
    };
    return qHashMulti(seed, colorHash(style.foreground), colorHash(style.background), style.bold, style.dim,
                      style.italic, style.underline);
}

// The channels are cast to int because a stream would print a quint8 as a character.
void PrintTo(const ANSIStyle::Color &color, std::ostream *out)
{
    if (color.kind() == ANSIStyle::Color::Kind::Palette)
        *out << "palette(" << color.index() << ")";
    else
        *out << "rgb(" << int(color.red()) << "," << int(color.green()) << "," << int(color.blue()) << ")";
}

void PrintTo(const ANSIStyle &style, std::ostream *out)
{
    *out << "ANSIStyle{";
    if (style.foreground) {
        *out << "fg ";
        PrintTo(*style.foreground, out);
        *out << " ";
    }
    if (style.background) {
        *out << "bg ";
        PrintTo(*style.background, out);
        *out << " ";
    }
    *out << (style.bold ? "bold " : "") << (style.dim ? "dim " : "") << (style.italic ? "italic " : "")
         << (style.underline ? "underline " : "") << "}";
}

void PrintTo(const ANSIRun &run, std::ostream *out)
{
    *out << "ANSIRun{\"" << run.text.toStdString() << "\", ";
    PrintTo(run.style, out);
    *out << "}";
}

} // namespace vesk
