/*
 * Lets origins serve as hash keys and be printed: the debug operator writes the kind alone, while
 * PrintTo adds a label in brackets, as in agent(name).
 */
#include "R/ExecOrigin.h"

#include <QDebug>

#include <ostream>

namespace vesk {

// Covers the same kind and label that equality compares, since equal origins must hash alike.
size_t qHash(const ExecOrigin &origin, size_t seed) noexcept
{
    return qHashMulti(seed, int(origin.kind()), origin.label());
}

namespace {

const char *kindName(ExecOrigin::Kind kind)
{
    switch (kind) {
    case ExecOrigin::Kind::Editor: return "editor";
    case ExecOrigin::Kind::Agent: return "agent";
    case ExecOrigin::Kind::Console: return "console";
    case ExecOrigin::Kind::System: return "system";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

} // namespace

QDebug operator<<(QDebug debug, ExecOrigin::Kind kind)
{
    // Restores the caller's quoting and spacing on return.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << kindName(kind);
    return debug;
}

void PrintTo(const ExecOrigin &origin, std::ostream *os)
{
    *os << kindName(origin.kind());
    if (!origin.label().isEmpty())
        *os << '(' << origin.label().toStdString() << ')';
}

} // namespace vesk
