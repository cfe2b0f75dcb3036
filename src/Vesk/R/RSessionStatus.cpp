/*
 * Prints a status as the name of its kind, with the level or the reason in parentheses where the
 * kind has one, as in debugging(2).
 */
#include "R/RSessionStatus.h"

#include <ostream>

namespace vesk {

void PrintTo(const RSessionStatus &status, std::ostream *os)
{
    using K = RSessionStatus::Kind;
    // Without a default case, compilers that warn of unhandled enumerators can point here when a
    // kind is added.
    switch (status.kind()) {
    case K::Debugging: *os << "debugging(" << status.level() << ")"; break;
    case K::Stopped: *os << "stopped(" << status.reason().toStdString() << ")"; break;
    case K::NotStarted: *os << "notStarted"; break;
    case K::Starting: *os << "starting"; break;
    case K::Idle: *os << "idle"; break;
    case K::Busy: *os << "busy"; break;
    case K::WaitingForInput: *os << "waitingForInput"; break;
    }
}

} // namespace vesk
