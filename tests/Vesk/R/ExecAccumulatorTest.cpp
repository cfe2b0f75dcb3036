// What R reports of a run, made into the run's result.
#include "R/ExecAccumulator.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;

namespace exec_accumulator_test {

// A case sends its reports to an accumulator, then asks for the result with or without `forced`,
// which stands for the session ending the run. A run that neither failed nor finished by itself
// must come out as interrupted, not ok.
TEST(ExecAccumulator, OutcomesOfARun)
{
    using E = SessionEvent;
    RErrorInfo failure;
    failure.message = QStringLiteral("object 'x' not found");
    struct Case {
        const char *name;
        std::function<void(ExecAccumulator &)> reports;
        // The session ended the run: a restart, or R's end.
        bool forced;
        bool ok;
        bool interrupted;
        bool error;
        std::optional<ExecResult::REnd> rEnded = std::nullopt;
    };
    // `forced` overrides a success already reported: finish(true) followed by a restart gives not
    // ok and interrupted. A crash is forced too, but it carries an error in place of the
    // interruption, while a termination counts as an interruption and differs from a restart only
    // in `rEnded`.
    const Case cases[] = {
        {"ran to its end", [](ExecAccumulator &run) { run.finish(true); }, false, true, false, false},
        {"failed", [&](ExecAccumulator &run) { run.take(E::Error{failure}); run.finish(false); }, false, false, false, true},
        {"interrupted", [](ExecAccumulator &run) { run.take(E::Interrupted{}); }, false, false, true, false},
        {"ended before its end", [](ExecAccumulator &) {}, true, false, true, false},
        {"ended by a restart after its end", [](ExecAccumulator &run) { run.finish(true); }, true, false, true, false},
        {"R crashed", [&](ExecAccumulator &run) { run.crash(failure); }, true, false, false, true, ExecResult::REnd::Crashed},
        {"R terminated by a signal", [](ExecAccumulator &run) { run.terminate(); }, true, false, true, false,
         ExecResult::REnd::Terminated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExecAccumulator run(ExecLine{QStringLiteral("r1"), {}, ExecOrigin::console(), {}, {}});
        c.reports(run);
        const ExecResult result = run.result(c.forced);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.interrupted, c.interrupted);
        EXPECT_EQ(result.error.has_value(), c.error);
        EXPECT_EQ(result.rEnded, c.rEnded);
    }
}

TEST(ExecAccumulator, TextComesPlainPlotsOnceAndAnEarlyInterruptWaitsForTheStart)
{
    // The completion callback writes to these locals by reference, so they are declared before the
    // accumulator and outlive it.
    std::optional<ExecResult> completed;
    int completions = 0;
    ExecAccumulator run(ExecLine{QStringLiteral("r1"), {}, ExecOrigin::console(), {}, [&](const ExecResult &r) {
                                     completed = r;
                                     ++completions;
                                 }});
    // Before the start an interrupt can only be held, and holdInterrupt() says so with true. The
    // first start() hands it over once, the second has none left to give.
    EXPECT_TRUE(run.holdInterrupt());
    EXPECT_TRUE(run.start()) << "the held interrupt is due";
    EXPECT_FALSE(run.start());
    EXPECT_FALSE(run.holdInterrupt()) << "R has begun: signal it at once";

    run.output(QStringLiteral("\x1b[31mred\x1b[0m\n"));
    run.take(SessionEvent::Message{QStringLiteral("note\n")});
    run.take(SessionEvent::Warning{QStringLiteral("\x1b[1mcareful\x1b[0m"), std::nullopt});
    // Pages 2, 1, 2 give the plots {2, 1}: a repeated page keeps the place of its first report.
    for (qint64 page : {2, 1, 2})
        run.take(SessionEvent::Plot{page, true});
    run.finish(true);
    const ExecResult result = run.result(false);
    EXPECT_EQ(result.output, QStringLiteral("red\nnote\n"));
    EXPECT_EQ(result.warnings, QStringList{"careful"});
    EXPECT_EQ(result.plots, (QList<qint64>{2, 1}));

    // The second call must not reach the callback, or whoever waits on the run would be answered
    // twice.
    run.complete(result);
    run.complete(result);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completed, result);
}

} // namespace exec_accumulator_test
