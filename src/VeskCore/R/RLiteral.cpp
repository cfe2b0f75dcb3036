/*
 * Composes R source text from names, strings and argument values. Strings and non-syntactic names
 * share one escaping routine, quoted(), and differ only in the quote character; element() and
 * call() join the pieces.
 */
#include "R/RLiteral.h"

#include "R/RReference.h"

namespace vesk::RLiteral {

namespace {

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Walks the text by UTF-16 unit. The cases of the switch continue the loop themselves, so what
// reaches the code below it still needs the check for the quote, a control character or plain
// text.
QString quoted(QStringView text, char16_t quote)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                // A valid pair is copied whole and its second half skipped; otherwise that half
                // would be taken for a lone surrogate on the next round.
                out += text.mid(i, 2);
                ++i;
            } else {
                // Not a Unicode scalar: R would read broken UTF-8.
                out += QChar(QChar::ReplacementCharacter);
            }
            continue;
        }
        switch (c) {
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        case 0: continue;
        default: break;
        }
        // Only the quote in use is escaped: a backquote inside a double-quoted string stays as it
        // is, and the reverse.
        if (c == quote) {
            out += u'\\';
            out += quote;
        } else if (c < 0x20 || c == 0x7f) {
            // Two digits are written even for small values, since R reads at most two after \x:
            // U+0001 followed by "2" becomes \x012, which R reads as the control character and
            // then "2".
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xf]);
        } else {
            out += QChar(c);
        }
    }
    out += quote;
    return out;
}

} // namespace

QString string(QStringView text)
{
    return quoted(text, u'"');
}

QString name(QStringView text)
{
    return isSyntacticName(text) ? text.toString() : quoted(text, u'`');
}

bool isSyntacticName(QStringView text)
{
    if (text.isEmpty())
        return false;
    const char16_t first = text[0].unicode();
    // Non-ASCII letters fail here and in the loop below, so a name such as "é" is backquoted,
    // whatever R's locale would accept.
    if (!isAsciiLetter(first) && first != u'.')
        return false;
    if (first == u'.' && text.size() > 1 && isAsciiDigit(text[1].unicode()))
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!isAsciiLetter(u) && !isAsciiDigit(u) && u != u'_' && u != u'.')
            return false;
    }
    if (RReference::reserved().contains(text.toString()) || text == u"...")
        return false;
    // Refuses "..1" and "..12", which R reads as elements of "...". Two dots alone, or "..1a",
    // remain plain names.
    if (text.size() > 2 && text.startsWith(u"..")) {
        bool allDigits = true;
        for (QChar c : text.mid(2))
            allDigits = allDigits && isAsciiDigit(c.unicode());
        if (allDigits)
            return false;
    }
    return true;
}

QString element(QStringView key, QStringView object)
{
    // Key "a b" of object "my df" gives `my df`[["a b"]].
    return name(object) + QLatin1String("[[") + string(key) + QLatin1String("]]");
}

QString call(QStringView function, const QList<RArgument> &positional,
             const QList<std::pair<QString, RArgument>> &named)
{
    // Function f with the integer 1 and x set to true gives f(1L, x = TRUE). Names that need
    // backquotes must arrive with them.
    QString text = function.toString();
    text += u'(';
    bool first = true;
    for (const RArgument &argument : positional) {
        if (!first)
            text += QLatin1String(", ");
        first = false;
        text += argument.literal();
    }
    for (const auto &[argumentName, argument] : named) {
        if (!first)
            text += QLatin1String(", ");
        first = false;
        text += argumentName;
        text += QLatin1String(" = ");
        text += argument.literal();
    }
    text += u')';
    return text;
}

} // namespace vesk::RLiteral
