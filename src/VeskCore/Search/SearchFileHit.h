#pragma once

#include "Search/SearchMatch.h"

#include <QList>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// The matches of one file or open document, in text order, never empty. A
// file read from disk has its listed path as `id` and `path`; an open
// document has its buffer's id and path and `isBuffer` set.
struct SearchFileHit {
    QString id;
    std::optional<QString> path;
    bool isBuffer = false;
    QList<SearchMatch> matches;

    friend bool operator==(const SearchFileHit &, const SearchFileHit &) = default;
};

inline void PrintTo(const SearchFileHit &hit, std::ostream *os)
{
    *os << "SearchFileHit(" << hit.id.toStdString() << (hit.isBuffer ? ", buffer" : "") << ", "
        << hit.matches.size() << " matches)";
}

} // namespace vesk
