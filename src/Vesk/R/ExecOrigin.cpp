#include "R/ExecOrigin.h"

#include <ostream>

namespace vesk {

size_t qHash(const ExecOrigin &origin, size_t seed) noexcept
{
    return qHashMulti(seed, int(origin.kind()), origin.label());
}

void PrintTo(const ExecOrigin &origin, std::ostream *os)
{
    switch (origin.kind()) {
    case ExecOrigin::Kind::Editor: *os << "editor(" << origin.label().toStdString() << ")"; break;
    case ExecOrigin::Kind::Agent: *os << "agent(" << origin.label().toStdString() << ")"; break;
    case ExecOrigin::Kind::Console: *os << "console"; break;
    case ExecOrigin::Kind::System: *os << "system"; break;
    }
}

} // namespace vesk
