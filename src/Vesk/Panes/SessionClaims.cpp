/*
 * Hands out function-local statics by reference, so every caller changes the same state.
 */
#include "Panes/SessionClaims.h"

namespace vesk::SessionClaims {

QSet<QString> &claimed()
{
    static QSet<QString> keys;
    return keys;
}

bool &launchRestoreDone()
{
    static bool done = false;
    return done;
}

} // namespace vesk::SessionClaims
