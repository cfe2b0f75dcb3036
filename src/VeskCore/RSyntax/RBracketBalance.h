#pragma once

#include "RSyntax/RLineToken.h"

#include <QList>

namespace vesk {

class RSourceSnapshot;

// The brackets of a contiguous run of lines that pair outside it: closers
// whose opener lies above the run and openers whose closer lies below, each
// in text order. Bracket kinds are not told apart.
struct RBracketBalance {
    // The last one is the outermost.
    QList<RLineToken> unmatchedClosers;
    // The first one is the outermost.
    QList<RLineToken> unclosedOpeners;

    // Adds a line below the run.
    void append(qint64 line, const RSourceSnapshot &snapshot);
    // Adds a line above the run.
    void prepend(qint64 line, const RSourceSnapshot &snapshot);

    friend bool operator==(const RBracketBalance &, const RBracketBalance &) = default;
};

} // namespace vesk
