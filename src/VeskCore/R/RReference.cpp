/*
 * Decides whether a piece of R code is only a reference to a value: a name, optionally qualified
 * by a package, followed by $, @ or [[ ]] steps with constant keys. A scanner goes through the
 * text from left to right, and its token methods either move the shared position past what they
 * matched or return false and leave it. Calls, arithmetic and single brackets match no step, so
 * they are refused. Nothing is evaluated and no object is looked up.
 */
#include "R/RReference.h"

#include <QChar>
#include <QList>

#include <string_view>

namespace vesk::RReference {

namespace {

bool isAsciiDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Unicode's Alphabetic property, as far as Qt knows it: letters and
// letter-like numbers.
bool isLetter(char32_t c)
{
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter;
}

class Scanner {
public:
    // Holds whole Unicode scalars rather than UTF-16 units, so a letter outside the basic plane
    // takes one position and is classified as one character.
    explicit Scanner(QStringView text) : m_scalars(text.toUcs4()) {}

    bool atEnd() const { return m_position >= m_scalars.size(); }

    bool reference()
    {
        if (!head())
            return false;
        // Each round takes one access step, and the text passes only when a round starts at its
        // end or at a comment. In x$a[[1]] the rounds take $a, then [[1]], then find the end; x[1]
        // fails because a single bracket matches neither form.
        for (;;) {
            space();
            if (atEnd() || peek() == '#')
                return true;
            if (literal(U"$") || literal(U"@")) {
                space();
                if (!name() && !string())
                    return false;
            } else if (literal(U"[[")) {
                // At least one key is needed, and each must be a string or number constant: m[[1,
                // "a"]] passes, while m[[i]], m[[-1]] and m[[]] do not.
                do {
                    space();
                    if (!string() && !number())
                        return false;
                    space();
                } while (literal(U","));
                if (!literal(U"]]"))
                    return false;
            } else {
                return false;
            }
        }
    }

private:
    char32_t peek(qsizetype ahead = 0) const
    {
        const qsizetype at = m_position + ahead;
        return at < m_scalars.size() ? m_scalars[at] : 0;
    }

    void space()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++m_position;
    }

    bool literal(std::u32string_view text)
    {
        for (qsizetype i = 0; i < qsizetype(text.size()); ++i) {
            if (m_position + i >= m_scalars.size() || m_scalars[m_position + i] != text[i])
                return false;
        }
        m_position += qsizetype(text.size());
        return true;
    }

    // The longer operator is tried first, because :: would also match the start of ::: and leave a
    // colon where a name must follow.
    bool qualifier() { return literal(U":::") || literal(U"::"); }

    bool head()
    {
        if (name()) {
            const qsizetype afterName = m_position;
            space();
            if (!qualifier()) {
                m_position = afterName;
                return true;
            }
            space();
            return name() || string();
        }
        // A string may stand for the package, as in "stats"::sd, but a string alone is a constant
        // and not a reference.
        if (!string())
            return false;
        space();
        if (!qualifier())
            return false;
        space();
        return name() || string();
    }

    // A quoted run up to the closing `quote`, a backslash taking the next
    // scalar as it is. Leaves the position after the closing quote.
    bool quotedRun(char32_t quote, qsizetype *length)
    {
        qsizetype at = m_position + 1;
        qsizetype count = 0;
        while (at < m_scalars.size()) {
            const char32_t c = m_scalars[at];
            if (c == quote) {
                m_position = at + 1;
                *length = count;
                return true;
            }
            if (c == '\\') {
                if (at + 1 >= m_scalars.size())
                    return false;
                at += 2;
            } else {
                at += 1;
            }
            ++count;
        }
        return false;
    }

    bool name()
    {
        if (atEnd())
            return false;
        const char32_t first = peek();
        if (first == '`') {
            qsizetype length = 0;
            const qsizetype start = m_position;
            // An empty pair of backticks names nothing; quotedRun has already moved past it, so
            // the position is put back.
            if (!quotedRun('`', &length) || length == 0) {
                m_position = start;
                return false;
            }
            return true;
        }
        if (!isLetter(first) && first != '.')
            return false;
        if (first == '.' && isAsciiDigit(peek(1)))
            return false;
        qsizetype end = m_position + 1;
        while (end < m_scalars.size()) {
            const char32_t c = m_scalars[end];
            if (!isLetter(c) && !isAsciiDigit(c) && c != '_' && c != '.')
                break;
            ++end;
        }
        const QString word = QString::fromUcs4(reinterpret_cast<const char32_t *>(m_scalars.constData()) + m_position, end - m_position);
        // The whole bare word is compared, so iffy passes and if does not; a backquoted if has
        // already returned true above.
        if (reserved().contains(word))
            return false;
        m_position = end;
        return true;
    }

    bool string()
    {
        if (atEnd() || (peek() != '"' && peek() != '\''))
            return false;
        qsizetype length = 0;
        return quotedRun(peek(), &length);
    }

    bool number()
    {
        qsizetype at = m_position;
        qsizetype digits = 0;
        while (at < m_scalars.size() && isAsciiDigit(m_scalars[at])) {
            ++at;
            ++digits;
        }
        if (at < m_scalars.size() && m_scalars[at] == '.') {
            ++at;
            while (at < m_scalars.size() && isAsciiDigit(m_scalars[at])) {
                ++at;
                ++digits;
            }
        }
        // Digits on both sides of the point are counted together, so 1. and .5 pass and a lone
        // point does not.
        if (digits == 0)
            return false;
        if (at < m_scalars.size() && (m_scalars[at] == 'e' || m_scalars[at] == 'E')) {
            ++at;
            if (at < m_scalars.size() && (m_scalars[at] == '+' || m_scalars[at] == '-'))
                ++at;
            qsizetype exponentDigits = 0;
            while (at < m_scalars.size() && isAsciiDigit(m_scalars[at])) {
                ++at;
                ++exponentDigits;
            }
            if (exponentDigits == 0)
                return false;
        }
        if (at < m_scalars.size() && m_scalars[at] == 'L')
            ++at;
        // The position moves only here, so a half-read number such as 1e leaves it unchanged. For
        // 0x1F it stops after the 0, and the caller then finds no closing brackets.
        m_position = at;
        return true;
    }

    QList<uint> m_scalars;
    qsizetype m_position = 0;
};

} // namespace

const QSet<QString> &reserved()
{
    static const QSet<QString> words = {
        QStringLiteral("if"), QStringLiteral("else"), QStringLiteral("repeat"), QStringLiteral("while"),
        QStringLiteral("function"), QStringLiteral("for"), QStringLiteral("next"), QStringLiteral("break"),
        QStringLiteral("in"), QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("NULL"),
        QStringLiteral("Inf"), QStringLiteral("NaN"), QStringLiteral("NA"), QStringLiteral("NA_integer_"),
        QStringLiteral("NA_real_"), QStringLiteral("NA_character_"), QStringLiteral("NA_complex_"),
    };
    return words;
}

bool isPlainReference(QStringView text)
{
    // Line breaks around the text are dropped here, but space() skips only blanks and tabs, so one
    // between two steps makes the scan fail.
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    Scanner scanner(trimmed);
    return scanner.reference();
}

} // namespace vesk::RReference
