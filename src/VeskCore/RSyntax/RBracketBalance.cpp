/*
 * Keeps the brackets left unpaired in a run of lines as the run grows downward or upward, by
 * cancelling each new bracket against the nearest open partner on its inner side.
 */
#include "RSyntax/RBracketBalance.h"

#include "RSyntax/RSourceSnapshot.h"

namespace vesk {

void RBracketBalance::append(qint64 line, const RSourceSnapshot &snapshot)
{
    for (const RToken &t : snapshot.significantTokens(line)) {
        if (t.kind != RTokenKind::bracket)
            continue;
        if (snapshot.isOpener(t))
            unclosedOpeners.append({t, line});
        else if (unclosedOpeners.isEmpty())
            unmatchedClosers.append({t, line});
        else
            unclosedOpeners.removeLast();
    }
}

// The tokens are read from right to left, so an opener meets the innermost closer first, which is
// the first in the list. Reading forward would pair the wrong brackets.
void RBracketBalance::prepend(qint64 line, const RSourceSnapshot &snapshot)
{
    const QList<RToken> tokens = snapshot.significantTokens(line);
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        if (it->kind != RTokenKind::bracket)
            continue;
        if (snapshot.isCloser(*it))
            unmatchedClosers.prepend({*it, line});
        else if (unmatchedClosers.isEmpty())
            unclosedOpeners.prepend({*it, line});
        else
            unmatchedClosers.removeFirst();
    }
}

} // namespace vesk
