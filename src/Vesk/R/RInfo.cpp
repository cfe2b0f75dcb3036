/*
 * Reads R's version and process number from the kernel's "ready" event, and hashes and prints
 * them.
 */
#include "R/RInfo.h"

#include <limits>
#include <ostream>

namespace vesk {

RInfo RInfo::fromReadyEvent(const JSONValue &event)
{
    RInfo info;
    info.version = event["version"].string().value_or(QStringLiteral("R"));
    // The range is checked on the 64-bit value before the cast: 4294967297 would otherwise be cut
    // to 1, another process's number.
    if (auto pid = event["pid"].toInt();
        pid && *pid >= std::numeric_limits<qint32>::min() && *pid <= std::numeric_limits<qint32>::max())
        info.pid = qint32(*pid);
    return info;
}

size_t qHash(const RInfo &info, size_t seed) noexcept
{
    return qHashMulti(seed, info.version, info.pid, info.home);
}

void PrintTo(const RInfo &info, std::ostream *os)
{
    *os << "RInfo(" << info.version.toStdString() << ", pid " << info.pid << ")";
}

} // namespace vesk
