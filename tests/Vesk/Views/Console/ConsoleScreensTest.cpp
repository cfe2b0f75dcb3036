// Screens of the console in typical states, drawn from a console model
// filled by hand (the same states with the real R are in the integration
// tests).
#include "ConsoleViewsFixture.h"

#include "Preferences/AppAppearance.h"
#include "Console/WorkspaceChange.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using Item = ConsoleModel::Item;

// The screens build on one another: the pane and its model live through the whole test, so each
// picture also holds the cells of the states before it. A new state therefore belongs where its
// cells fit the later pictures.
TEST(ConsoleScreens, TypicalStates)
{
    ConsoleFixture f;
    ConsolePane pane(*f.workspace);
    pane.resize(760, 560);
    pane.show();
    // Each state in both appearances.
    const auto save = [&](const QString &name) {
        for (AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
            AppAppearances::apply(appearance);
            settle(*pane.transcript());
            saveScreen(pane, name + (appearance == AppAppearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        // The appearance is set by a static call, not on the pane, so light is put back before the
        // next state is built and before the test ends.
        AppAppearances::apply(AppAppearance::Light);
    };
    save(QStringLiteral("console-empty"));

    f.cell(QStringLiteral("x <- 1:10; mean(x)"), QStringLiteral("[1] 5.5\n"));
    f.console().attach({WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("x"), QStringLiteral("1:10"), false}});
    // Begun and finished by hand, since cell() can only append output. The ids "w" and "e" can't
    // collide with those of cell(), which run t1, t2 and so on.
    f.console().begin(QStringLiteral("w"), QStringLiteral("warning(\"w\"); message(\"m\")"), ExecOrigin::console());
    f.console().append(Item::Warning{QStringLiteral("w"), std::nullopt});
    f.console().append(Item::Message{QStringLiteral("m\n")});
    f.console().finish(QStringLiteral("w"), ExecResult{});
    f.console().begin(QStringLiteral("e"), QStringLiteral("f()"), ExecOrigin::console());
    // One frame has a file and line, the other neither. The same error goes in twice, as an item
    // of the cell and as the error of its result.
    RErrorInfo error{QStringLiteral("e"), QStringLiteral("f()"),
                     {RFrame{QStringLiteral("f()"), QStringLiteral("/home/ann/analysis.R"), 12},
                      RFrame{QStringLiteral("stop(\"e\")"), std::nullopt, std::nullopt}},
                     false};
    f.console().append(Item::Error{error});
    ExecResult failed;
    failed.error = error;
    f.console().finish(QStringLiteral("e"), failed);
    // The escape codes colour one row name red. They must take no columns, or the figures of that
    // row shift against the rows above.
    f.cell(QStringLiteral("print(head(mtcars))"),
           QStringLiteral("                   mpg cyl disp  hp drat    wt  qsec vs am gear carb\n"
                          "Mazda RX4         21.0   6  160 110 3.90 2.620 16.46  0  1    4    4\n"
                          "Mazda RX4 Wag     21.0   6  160 110 3.90 2.875 17.02  0  1    4    4\n"
                          "\x1b[31mDatsun 710\x1b[0m        22.8   4  108  93 3.85 2.320 18.61  1  1    4    1\n"));
    f.console().attach({WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("df"), QStringLiteral("data.frame · 150 × 4"), true},
                        WorkspaceChange{WorkspaceChange::Kind::Changed, QStringLiteral("y"), QStringLiteral("1 → 2"), false},
                        WorkspaceChange{WorkspaceChange::Kind::Removed, QStringLiteral("old"), std::nullopt, false}});
    f.console().note(QStringLiteral("R version 4.2.2 is ready."));
    // Left running, so this cell has to come last: the waiting and debugging screens below differ
    // from this one by the session's status alone.
    f.cell(QStringLiteral("Sys.sleep(10)"), QString(), ConsoleModel::Cell::State::Running);
    save(QStringLiteral("console-states"));

    f.workspace->session().setStatus(RSession::Status::waitingForInput());
    save(QStringLiteral("console-waiting"));
    f.workspace->session().setStatus(RSession::Status::debugging(1));
    save(QStringLiteral("console-debugging"));
}
