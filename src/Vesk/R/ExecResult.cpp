/*
 * Builds the result of code that never ran and prints results in short form; a cancelled one
 * prints as ExecResult(failed, interrupted, output , 0 warnings, 0 plots).
 */
#include "R/ExecResult.h"

#include <ostream>

namespace vesk {

ExecResult ExecResult::cancelled()
{
    ExecResult result;
    result.ok = false;
    // Tells it from a default result, which is not ok either.
    result.interrupted = true;
    return result;
}

void PrintTo(const ExecResult &result, std::ostream *os)
{
    *os << "ExecResult(" << (result.ok ? "ok" : "failed") << (result.interrupted ? ", interrupted" : "")
        << (result.rEnded == ExecResult::REnd::Terminated ? ", R terminated"
            : result.rEnded == ExecResult::REnd::Crashed  ? ", R crashed"
                                                          : "")
        << ", output " << result.output.toStdString();
    if (result.error)
        *os << ", error " << result.error->message.toStdString();
    *os << ", " << result.warnings.size() << " warnings, " << result.plots.size() << " plots)";
}

} // namespace vesk
