#pragma once

#include "RSyntax/TextRange.h"
#include "Search/SearchEdit.h"
#include "Search/SearchMatch.h"
#include "Search/SearchOptions.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <variant>

namespace vesk {

// The compiled form of a search: one regular expression built from the
// options, asked which ranges of a text match. All positions are UTF-16
// units. Matches of length 0 are skipped everywhere: never counted, listed
// or replaced.
//
// Patterns are written in the ICU dialect; the engine is PCRE2, so the
// matcher bridges what differs where it matters: line breaks are any of
// LF, CR, CR LF, VT, FF, NEL, LS and PS for `^`, `$` and `.`; \w, \d, \s and
// \b are Unicode-aware; \uhhhh and \Uhhhhhhhh are accepted; and replacement
// templates follow ICU's rules ($n, \x). Case-insensitive matching folds
// case one character to one character (é matches É, σ matches ς and Σ, but
// ß does not match "ss").
//
// The engine can give up on a line (a pattern such as `(a|aa)+$` on a long
// line runs out of its match or stack limit); such a line is counted, not
// taken for one without a match, and the search goes on after it.
//
// Immutable once built; a copy shares the compiled expression.
class TextMatcher {
public:
    enum class Problem { emptyQuery, invalidPattern };

    struct Matches {
        QList<SearchMatch> matches;
        // The text holds more than `limit` non-empty matches.
        bool truncated = false;
        // Lines the engine gave up on.
        qint64 tooComplexLines = 0;

        friend bool operator==(const Matches &, const Matches &) = default;
    };

    static std::variant<TextMatcher, Problem> make(const SearchOptions &options);

    const SearchOptions &options() const noexcept { return m_options; }

    struct Ranges {
        QList<TextRange> ranges;
        // Lines the engine gave up on before the enumeration stopped.
        qint64 tooComplexLines = 0;

        friend bool operator==(const Ranges &, const Ranges &) = default;
    };

    // The first `limit` non-empty matches in text order; none for a limit
    // below 1.
    Ranges find(QStringView text, qint64 limit) const;
    QList<TextRange> ranges(QStringView text, qint64 limit) const { return find(text, limit).ranges; }

    // The first `limit` matches with line, column and preview. Enumeration
    // stops one match past `limit`. `isCancelled`, when given, is asked
    // between matches; a cancelled enumeration returns what it has.
    Matches matches(const QString &text, qint64 limit,
                    const std::function<bool()> &isCancelled = {}) const;

    // One edit per non-empty match of the whole text, in text order; with
    // `only`, just for the matches whose range is in it. In literal searches
    // the replacement is inserted as typed; in regular-expression searches it
    // is expanded as a template ($n is group n, a backslash makes the next
    // character literal) after TextSearch::replacementTemplate.
    QList<SearchEdit> edits(const QString &text, const QString &replacement,
                            const std::optional<QSet<TextRange>> &only = std::nullopt) const;

    // The range is still exactly one of the text's matches.
    bool isMatch(TextRange range, const QString &text) const;

    // What a search says of the lines the engine gave up on: "The pattern
    // was too complex for 3 lines", the count in the user's locale.
    static QString tooComplexNotice(qint64 lines);

    // "_", a letter or a number: the characters whole-word guards look at.
    static bool isWordScalar(char32_t scalar) noexcept;

    // The pattern handed to the engine; for tests.
    QString pattern() const { return m_expression.pattern(); }

private:
    TextMatcher(SearchOptions options, QRegularExpression expression)
        : m_options(std::move(options)), m_expression(std::move(expression))
    {
    }

    // Calls `visit` for each non-empty match until it returns false;
    // returns the number of lines the engine gave up on.
    template <typename Visit>
    qint64 forEachMatch(QStringView text, Visit &&visit) const;

    SearchOptions m_options;
    QRegularExpression m_expression;
};

} // namespace vesk
