#pragma once

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// What the user asked to find: `query` exactly as typed (never trimmed) and
// the three switches of the find navigator.
struct SearchOptions {
    QString query;
    bool matchCase = false;
    bool wholeWords = false;
    bool regularExpression = false;

    friend bool operator==(const SearchOptions &, const SearchOptions &) = default;
};

inline size_t qHash(const SearchOptions &options, size_t seed = 0) noexcept
{
    return qHashMulti(seed, options.query, options.matchCase, options.wholeWords,
                      options.regularExpression);
}

inline void PrintTo(const SearchOptions &options, std::ostream *os)
{
    *os << "SearchOptions(\"" << options.query.toStdString() << "\""
        << (options.matchCase ? ", case" : "") << (options.wholeWords ? ", words" : "")
        << (options.regularExpression ? ", regex" : "") << ")";
}

} // namespace vesk
