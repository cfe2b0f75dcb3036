#pragma once

#include "Search/SearchMatch.h"

#include <QString>

namespace vesk {

// One match of a find-in-files result. `id()` is the file's id, "#" and
// the match's start offset, so it is unique within its file and stable from
// one search to the next while the text before it stays. It is made when
// asked for: a large search holds a hundred thousand matches.
struct FindMatch {
    QString fileID;
    SearchMatch match;

    QString id() const { return fileID + u'#' + QString::number(match.range.location); }

    friend bool operator==(const FindMatch &, const FindMatch &) = default;
};

} // namespace vesk
