/*
 * Recognises the line breaks of a text and converts between them. normalize turns CRLF and lone CR
 * into LF, and apply starts from that form, so its input may hold any mixture. detect picks the
 * most frequent break and isMixed tells whether more than one kind occurs; both take a CR followed
 * by LF as one break.
 */
#include "Documents/LineEnding.h"

#include <ostream>

namespace vesk {

QString LineEnding::rawValue() const
{
    switch (m_value) {
    case lf: return QStringLiteral("lf");
    case crlf: return QStringLiteral("crlf");
    case cr: return QStringLiteral("cr");
    }
    return {};
}

std::optional<LineEnding> LineEnding::fromRawValue(QStringView raw)
{
    // Compares with rawValue itself, so reading and writing can't drift apart. The match is exact:
    // "LF" gives none.
    for (Value value : allCases) {
        if (LineEnding(value).rawValue() == raw)
            return LineEnding(value);
    }
    return std::nullopt;
}

QString LineEnding::displayName() const
{
    switch (m_value) {
    case lf: return QStringLiteral("LF");
    case crlf: return QStringLiteral("CRLF");
    case cr: return QStringLiteral("CR");
    }
    return {};
}

QString LineEnding::characters() const
{
    switch (m_value) {
    case lf: return QStringLiteral("\n");
    case crlf: return QStringLiteral("\r\n");
    case cr: return QStringLiteral("\r");
    }
    return {};
}

QString LineEnding::apply(const QString &text) const
{
    // Without this, the LF of an existing CRLF would get a second CR.
    const QString normalized = normalize(text);
    if (m_value == lf)
        return normalized;
    if (m_value == cr) {
        QString result = normalized;
        return result.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    }
    // One pass: QString::replace with a longer text moves the tail once per
    // batch of matches, which is slow for large files.
    const qsizetype breaks = normalized.count(QLatin1Char('\n'));
    if (breaks == 0)
        return normalized;
    QString result;
    // Each LF grows by one unit: "a\nb\n" has 4 units and 2 breaks, so the result has 6, which the
    // loop fills exactly.
    result.resize(normalized.size() + breaks);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (const QChar c : normalized) {
        if (c == u'\n')
            *out++ = u'\r';
        *out++ = c.unicode();
    }
    return result;
}

bool LineEnding::isMixed(QStringView text) noexcept
{
    bool lf = false;
    bool crlf = false;
    bool cr = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            lf = true;
        } else if (text[i] == u'\r') {
            const bool pair = i + 1 < text.size() && text[i + 1] == u'\n';
            (pair ? crlf : cr) = true;
            // Steps over the LF of the pair, which would otherwise count as a lone LF and make a
            // plain CRLF text look mixed.
            i += pair ? 1 : 0;
        }
        if (int(lf) + int(crlf) + int(cr) > 1)
            return true;
    }
    return false;
}

LineEnding LineEnding::detect(QStringView text) noexcept
{
    qsizetype lfCount = 0;
    qsizetype crlfCount = 0;
    qsizetype crCount = 0;
    char16_t previous = 0;
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\r') {
            ++crCount;
        } else if (unit == u'\n') {
            if (previous == u'\r') {
                // The CR was counted as a lone one before its LF was seen, so it is taken back:
                // "\r\r\n" ends as one CR and one CRLF.
                --crCount;
                ++crlfCount;
            } else {
                ++lfCount;
            }
        }
        previous = unit;
    }
    // LF wins every tie for the highest count, so a text without breaks gives lf; CRLF wins a tie
    // with CR.
    if (lfCount >= crCount && lfCount >= crlfCount)
        return lf;
    if (crlfCount < crCount)
        return cr;
    return crlf;
}

QString LineEnding::normalize(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result;
    // The result is never longer than the text, so this size is enough; truncate drops what is
    // left over.
    result.resize(text.size());
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype length = 0;
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    bool afterCR = false;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t unit = in[i];
        if (unit == u'\r') {
            out[length++] = u'\n';
            afterCR = true;
            continue;
        }
        // The CR already wrote this break. Clearing the flag lets a further LF count: "\r\n\n"
        // gives two breaks.
        if (unit == u'\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = false;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
                out[length++] = unit;
                out[length++] = in[++i];
                continue;
            }
            // A surrogate without its partner is no valid character and becomes U+FFFD.
            unit = QChar::ReplacementCharacter;
        } else if (QChar::isLowSurrogate(unit)) {
            unit = QChar::ReplacementCharacter;
        }
        out[length++] = unit;
    }
    result.truncate(length);
    return result;
}

void PrintTo(LineEnding ending, std::ostream *os)
{
    *os << ending.rawValue().toStdString();
}

} // namespace vesk
