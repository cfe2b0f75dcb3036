/*
 * Makes the workspace's asynchronous R calls blocking, by waiting for the session's status and for
 * the result callback. Call startR first and assert what it returns, since it gives false when R
 * is not idle within a minute.
 */
#pragma once

// R in an agent test kit's workspace: starting it and running console code.
#include "R/ExecResult.h"

#include "AgentTestKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {

inline bool startR(AgentTestKit &kit)
{
    kit.workspace->startR(false);
    return waitUntil([&] { return kit.workspace->session().status() == RSession::Status::idle(); }, 60000);
}

inline ExecResult run(AgentTestKit &kit, const QString &code, int resultMs = 60000)
{
    std::optional<ExecResult> result;
    kit.workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, resultMs)) << code.toStdString();
    // The result can arrive before the session is idle again, so this wait lets the next call
    // begin from an idle R.
    waitUntil([&] { return kit.workspace->session().status() == RSession::Status::idle(); }, 60000);
    // A run that timed out has already failed the test above and is reported as cancelled.
    return result.value_or(ExecResult::cancelled());
}

} // namespace vesk::test
