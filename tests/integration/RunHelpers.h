#pragma once

// Running code through a workspace on the real R, for the editor's tests.
#include "App/Workspace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vesk::test {

// R idle with nothing in flight or queued.
inline bool settled(Workspace &workspace, int timeoutMs = 60000)
{
    RSession &session = workspace.session();
    return waitUntil(
        [&] {
            return session.status() == RSession::Status::idle() && !session.isExecuting() &&
                   session.queuedExecutions() == 0;
        },
        timeoutMs);
}

// The output of code run as the console runs it, trimmed.
inline QString ask(Workspace &workspace, const QString &code, int timeoutMs = 60000)
{
    std::optional<ExecResult> result;
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs)) << code.toStdString();
    EXPECT_TRUE(result && result->ok) << code.toStdString();
    return result ? result->output.trimmed() : QString();
}

// The code of the console's cells, oldest first.
inline QStringList cellCodes(Workspace &workspace)
{
    QStringList codes;
    for (const ConsoleModel::Cell &cell : workspace.console().cells()) {
        if (cell.code)
            codes.append(*cell.code);
    }
    return codes;
}

} // namespace vesk::test
