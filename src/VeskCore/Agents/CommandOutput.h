#pragma once

#include "Result.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::CommandOutput {

// Runs a short command and returns its whole standard output, decoded as
// UTF-8 with replacement, or why there is none ("it did not answer within
// 8 seconds"): it cannot be launched, runs longer than `timeoutSeconds`,
// exits with a non-zero status or its output cannot be read. A run that
// times out gets SIGTERM and, a second later, SIGKILL. Blocks the calling
// thread: never call it on the main thread. `environment` absent inherits
// this process's environment.
Result<QString> run(const QString &executable, const QStringList &arguments,
                    const std::optional<QProcessEnvironment> &environment, double timeoutSeconds);

// Kills the commands running now, so that their runs return at once ("it
// crashed"): for a process that is ending, whose threads must not outlive
// its objects.
void stopAll();

} // namespace vesk::CommandOutput
