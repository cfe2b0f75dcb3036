/*
 * Changes the case of text and finds the word at a caret. Both capitalized and wordAt walk the
 * text with forEachSegment, which cuts it at Unicode word boundaries into segments that join up
 * without gaps, and both ask isWord which of them are words.
 */
#include "Documents/TextCase.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace vesk::TextCase {

namespace {

// A word segment holds a letter or a digit; the others are spaces and
// punctuation.
bool isWord(QStringView segment)
{
    // Read as whole scalars, since half of a surrogate pair is neither letter nor digit.
    for (const uint c : segment.toUcs4()) {
        if (QChar::isLetterOrNumber(char32_t(c)))
            return true;
    }
    return false;
}

QString titleCased(char32_t c)
{
    // Title case can differ from upper case: the single character "ǆ" becomes "ǅ", not "Ǆ".
    const char32_t title = QChar::toTitleCase(c);
    if (title != c)
        return QString::fromUcs4(&title, 1);
    // Without a single-character title form, the first character of the full
    // upper-case mapping leads and the rest follows in lower case: "ß" is "Ss".
    const QString upperCased = QString::fromUcs4(&c, 1).toUpper();
    if (upperCased.isEmpty())
        return upperCased;
    const qsizetype lead = upperCased.at(0).isHighSurrogate() && upperCased.size() > 1 ? 2 : 1;
    return upperCased.left(lead) + upperCased.mid(lead).toLower();
}

template <typename Visit>
void forEachSegment(const QString &text, Visit &&visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        // toNextBoundary gives -1 when there is no further boundary. Taking the rest as one
        // segment ensures that the loop ends.
        if (end <= start)
            end = text.size();
        visit(start, end);
        start = end;
    }
}

} // namespace

QString upper(const QString &text)
{
    return text.toUpper();
}

QString lower(const QString &text)
{
    return text.toLower();
}

QString capitalized(const QString &text)
{
    QString result;
    result.reserve(text.size());
    forEachSegment(text, [&](qsizetype start, qsizetype end) {
        const QStringView segment = QStringView(text).mid(start, end - start);
        if (!isWord(segment)) {
            result += segment;
            return;
        }
        // A first character outside the 16-bit range takes two units, which must stay together.
        const qsizetype lead = segment.at(0).isHighSurrogate() && segment.size() > 1 ? 2 : 1;
        result += titleCased(char32_t(segment.left(lead).toUcs4().value(0)));
        result += segment.mid(lead).toString().toLower();
    });
    return result;
}

std::optional<TextRange> wordAt(const QString &text, qint64 caret)
{
    std::optional<TextRange> found;
    forEachSegment(text, [&](qsizetype start, qsizetype end) {
        // The walk cannot be stopped early, so later segments are ignored once a word is found. In
        // "hello world", caret 5 is the end of "hello" and gives {0, 5}; caret 6 passes over the
        // space and gives {6, 5}.
        if (found || caret < start || caret > end)
            return;
        if (isWord(QStringView(text).mid(start, end - start)))
            found = TextRange{start, end - start};
    });
    return found;
}

} // namespace vesk::TextCase
