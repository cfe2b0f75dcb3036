/*
 * Writes one process event as short text, such as exited(70, reason), choosing fields by kind. An
 * exit's ending is left out, though equality compares it.
 */
#include "R/RProcessEvent.h"

#include <ostream>

namespace vesk {

void PrintTo(const RProcessEvent &event, std::ostream *os)
{
    switch (event.m_kind) {
    case RProcessEvent::Kind::Stdout:
        *os << "stdout(";
        PrintTo(event.m_stream, os);
        *os << ")";
        break;
    case RProcessEvent::Kind::Stderr: *os << "stderr(" << event.m_text.toStdString() << ")"; break;
    case RProcessEvent::Kind::Exited:
        *os << "exited(" << event.m_status << ", " << event.m_text.toStdString() << ")";
        break;
    }
}

} // namespace vesk
