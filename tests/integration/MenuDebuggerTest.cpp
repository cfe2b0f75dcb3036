// The Debugger items step R's own browser, and only while R is in it.
#include "../Vesk/Shell/MenuTestTarget.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

bool isDebugging(Workspace &workspace, qint64 level)
{
    return waitUntil([&] { return workspace.session().status() == RSession::Status::debugging(level); }, 60000);
}

bool isIdle(Workspace &workspace)
{
    return waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000);
}

bool defines(Workspace &workspace, const QString &name)
{
    for (const REnvObject &object : workspace.environment().objects()) {
        if (object.name == name)
            return true;
    }
    return false;
}

} // namespace

TEST(MenuDebugger, StepsTheBrowserOnlyWhileRIsInIt)
{
    MenuFixture f(true);
    Workspace &workspace = f.workspace();
    workspace.startR(false);
    ASSERT_TRUE(isIdle(workspace));
    f.activate();
    // A browser command that reaches R at its prompt runs as code: these
    // names then leave a mark.
    std::optional<ExecResult> traps;
    workspace.run("for (name in c('n', 's', 'f', 'Q'))\n"
                  "  makeActiveBinding(name, function() assign('leaked', TRUE, envir = globalenv()), globalenv())",
                  ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &result) { traps = result; });
    ASSERT_TRUE(waitUntil([&] { return traps.has_value(); }, 60000));
    ASSERT_TRUE(traps->ok);
    ASSERT_TRUE(isIdle(workspace));

    // R at its prompt: the keys do nothing.
    for (Qt::Key key : {Qt::Key_F10, Qt::Key_F11})
        QTest::keyClick(&f.window(), key);
    QTest::keyClick(&f.window(), Qt::Key_F11, Qt::ShiftModifier);
    QTest::keyClick(&f.window(), Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);

    workspace.run("h <- function() { b <- 41; b + 1 }\n"
                  "g <- function() { browser(); a <- h(); assign(\"after\", a, envir = globalenv()) }\n"
                  "g()",
                  ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(isDebugging(workspace, 1));

    // R's browser counts its levels: n goes to 2, s into h to 3, f back to 2.
    QTest::keyClick(&f.window(), Qt::Key_F10);
    ASSERT_TRUE(isDebugging(workspace, 2));
    f.action("debugStepInto")->trigger();
    ASSERT_TRUE(isDebugging(workspace, 3));
    QTest::keyClick(&f.window(), Qt::Key_F11, Qt::ShiftModifier);
    ASSERT_TRUE(isDebugging(workspace, 2));

    // Continue runs the rest. The line is on its way at once, so a second
    // command in the same moment finds R no longer in its browser.
    QTest::keyClick(&f.window(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_FALSE(f.action("debugNext")->isEnabled());
    QTest::keyClick(&f.window(), Qt::Key_F10);
    ASSERT_TRUE(isIdle(workspace));
    ASSERT_TRUE(waitUntil([&] { return defines(workspace, "after"); }, 60000));

    // Stop leaves the browser without running the rest.
    workspace.run("rm(after); g()", ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(isDebugging(workspace, 1));
    QTest::keyClick(&f.window(), Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(isIdle(workspace));
    std::optional<ExecResult> sentinel;
    workspace.run("invisible(1)", ExecOrigin::console(), std::nullopt, 1,
                  [&](const ExecResult &result) { sentinel = result; });
    ASSERT_TRUE(waitUntil([&] { return sentinel.has_value(); }, 60000));
    EXPECT_FALSE(defines(workspace, "after"));
    EXPECT_FALSE(defines(workspace, "leaked")) << "a line reached R at its prompt";
    EXPECT_FALSE(workspace.console().lastError());
    workspace.shutDown();
}

TEST(MenuDebugger, DebugOnErrorOutlivesARestartOfR)
{
    MenuFixture f(true);
    Workspace &workspace = f.workspace();
    workspace.startR(false);
    ASSERT_TRUE(isIdle(workspace));
    QAction *debugOnError = f.action("debugOnError");
    debugOnError->trigger();
    ASSERT_TRUE(workspace.debugger().debugOnError());
    EXPECT_TRUE(debugOnError->isChecked());

    // The new R hears of the setting again, so an error still stops in its
    // browser, as the check mark says.
    workspace.restartR();
    ASSERT_NE(workspace.session().status(), RSession::Status::idle());
    ASSERT_TRUE(isIdle(workspace));
    EXPECT_TRUE(debugOnError->isChecked());
    workspace.run("fails <- function() stop(\"boom\")\nfails()", ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(waitUntil([&] { return workspace.session().status().kind() == RSession::Status::Kind::Debugging; },
                          60000));
    f.action("debugStop")->trigger();
    ASSERT_TRUE(isIdle(workspace));

    // Off, and restarted again: the error only ends the run.
    debugOnError->trigger();
    EXPECT_FALSE(workspace.debugger().debugOnError());
    EXPECT_FALSE(debugOnError->isChecked());
    workspace.restartR();
    ASSERT_TRUE(isIdle(workspace));
    std::optional<ExecResult> result;
    workspace.run("stop(\"boom\")", ExecOrigin::console(), std::nullopt, 1,
                  [&](const ExecResult &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_HAS_VALUE(result->error);
    EXPECT_NE(workspace.session().status().kind(), RSession::Status::Kind::Debugging);
    workspace.shutDown();
}
