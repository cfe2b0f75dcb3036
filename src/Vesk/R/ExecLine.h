#pragma once

#include "R/ExecOrigin.h"
#include "R/ExecResult.h"

#include <QString>

#include <functional>
#include <utility>

namespace vesk {

// User-visible code queued for R: the line that runs it, and who hears how
// it ended.
struct ExecLine {
    using Completion = std::function<void(const ExecResult &)>;

    QString id;
    QString line;
    ExecOrigin origin = ExecOrigin::console();
    QString code;
    // Exactly once: the run's result, or ExecResult::cancelled().
    Completion completion;

    void complete(const ExecResult &result)
    {
        if (Completion done = std::exchange(completion, {}))
            done(result);
    }
};

} // namespace vesk
