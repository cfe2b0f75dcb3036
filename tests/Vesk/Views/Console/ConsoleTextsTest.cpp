// The console's own texts, one table: what the views would show for a
// value, without a window.
#include "App/DebugState.h"
#include "R/RSession.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleHeader.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/DebugBar.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Console/TracebackFrameButton.h"
#include "Views/Console/WorkspaceChangeChip.h"
#include "Views/Console/WorkspaceChangeChips.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// One row of the table. A row holds finished strings and not calls, so all the functions have run
// before the first comparison.
struct TextCase {
    // Printed when a row fails, since all rows share a single assertion and its line number
    // wouldn't tell them apart.
    const char *name;
    QString shown;
    QString expected;
};

// Builds the state of a paused debugger, with file and line given separately so that the table can
// leave out either one. The order of the frames matters: the last one is where R stands, so with
// g() and then f(x) the bar names f(x). A file without a line isn't shown at all, and the text
// falls back to the call.
DebugState paused(QList<RFrame> frames, std::optional<QString> file, std::optional<qint64> line)
{
    DebugState state;
    state.frames = std::move(frames);
    state.file = std::move(file);
    state.line = line;
    return state;
}

// Has no file or line of its own, so the "analysis.R:12" in the expected texts can only come from
// the debugger state and not from the frame.
const RFrame fx{QStringLiteral("f(x)"), std::nullopt, std::nullopt};
// Carries a folder to show that the texts keep the file name alone: /p/analysis.R becomes
// analysis.R.
const QString analysis = QStringLiteral("/p/analysis.R");
// The last flag marks a parse error. It is off here, so the title names the call; the table's row
// with the flag on expects "Syntax error" even though that error has a call too.
const RErrorInfo withCall{QStringLiteral("boom"), QStringLiteral("f(x)"), {}, false};

} // namespace

// The functions are called on their classes, without a widget, so a text can be checked apart from
// any layout. Where several conditions hold at once, the rows also fix which one wins: Ask mode
// comes before busy in the placeholder and before debugging in the prompt, and busy changes the
// placeholder only when the first flag is set as well.
TEST(ConsoleTexts, Table)
{
    using Status = RSession::Status;
    // The flag at the end makes the chip offer a view of the value, hence "View df". The summary
    // follows the name in the accessibility text after a comma.
    const WorkspaceChange data{WorkspaceChange::Kind::Added, QStringLiteral("df"), QStringLiteral("data.frame · 150 × 4"), true};
    // Without the flag the chip leads to the workspace instead, and without a summary the
    // accessibility text ends after the name, with no stray comma.
    const WorkspaceChange function{WorkspaceChange::Kind::Changed, QStringLiteral("f"), std::nullopt, false};
    // A removed object has nothing left to open, so its help only states the removal.
    const WorkspaceChange removed{WorkspaceChange::Kind::Removed, QStringLiteral("old"), std::nullopt, false};
    // Several rows sit on a boundary. The unit of a duration is chosen before rounding: 0.9996 s
    // is under a second, so its 999.6 ms round to "1000 ms". A home folder must match up to a
    // separator, so /home/anna isn't inside /home/ann. Output loses one line feed at most, while a
    // message loses all its outer line breaks and keeps the inner ones. Queued code shows the
    // trimmed first line of the first entry, and "and 2 more" counts the other entries of three,
    // not the other lines.
    const TextCase cases[] = {
        {"250 ms", ConsoleCellHeader::formatDuration(0.25), QStringLiteral("250 ms")},
        {"under half a millisecond", ConsoleCellHeader::formatDuration(0.0004), QStringLiteral("0 ms")},
        {"rounds up to 1000 ms, not 1.00 s", ConsoleCellHeader::formatDuration(0.9996), QStringLiteral("1000 ms")},
        {"one second", ConsoleCellHeader::formatDuration(1.0), QStringLiteral("1.00 s")},
        {"seconds", ConsoleCellHeader::formatDuration(75.456), QStringLiteral("75.46 s")},

        {"paused with call, file and line", DebugBar::location(paused({fx}, analysis, 12)),
         QStringLiteral("Paused in f(x) \u00B7 analysis.R:12")},
        {"the last frame's call", DebugBar::location(paused({RFrame{QStringLiteral("g()"), {}, {}}, fx}, analysis, 3)),
         QStringLiteral("Paused in f(x) \u00B7 analysis.R:3")},
        {"file and line, no frames", DebugBar::location(paused({}, analysis, 12)), QStringLiteral("Paused in analysis.R:12")},
        {"frames, no file", DebugBar::location(paused({fx}, std::nullopt, std::nullopt)), QStringLiteral("Paused in f(x)")},
        {"a file without a line", DebugBar::location(paused({fx}, analysis, std::nullopt)), QStringLiteral("Paused in f(x)")},
        {"neither", DebugBar::location(paused({}, std::nullopt, std::nullopt)), QStringLiteral("Paused")},
        {"no debugger state", DebugBar::location(std::nullopt), QStringLiteral("Paused")},

        {"parse error with a call", ErrorCard::title(RErrorInfo{QStringLiteral("x"), QStringLiteral("f"), {}, true}),
         QStringLiteral("Syntax error")},
        {"error with a call", ErrorCard::title(withCall), QStringLiteral("Error in f(x)")},
        {"error without a call", ErrorCard::title(RErrorInfo{QStringLiteral("x"), std::nullopt, {}, false}),
         QStringLiteral("Error")},
        {"one frame", ErrorCard::tracebackLabel(1), QStringLiteral("Traceback \u00B7 1 call")},
        {"three frames", ErrorCard::tracebackLabel(3), QStringLiteral("Traceback \u00B7 3 calls")},
        {"frame location", TracebackFrameButton::location(RFrame{QStringLiteral("f()"), QStringLiteral("/x/y/analysis.R"), 12})
                               .value_or(QString()),
         QStringLiteral("analysis.R:12")},

        {"more chips", WorkspaceChangeChips::moreText(2), QStringLiteral("+2 more")},
        {"data chip help", WorkspaceChangeChip::helpText(data), QStringLiteral("View df")},
        {"other chip help", WorkspaceChangeChip::helpText(function), QStringLiteral("Show f in the workspace")},
        {"removed chip help", WorkspaceChangeChip::helpText(removed), QStringLiteral("old was removed")},
        {"added chip name", WorkspaceChangeChip::accessibilityText(data), QStringLiteral("New df, data.frame · 150 × 4")},
        {"changed chip name", WorkspaceChangeChip::accessibilityText(function), QStringLiteral("Changed f")},
        {"removed chip name", WorkspaceChangeChip::accessibilityText(removed), QStringLiteral("Removed old")},

        {"the home folder", ConsoleHeader::displayPath(QStringLiteral("/home/ann"), QStringLiteral("/home/ann")),
         QStringLiteral("~")},
        {"inside the home folder",
         ConsoleHeader::displayPath(QStringLiteral("/home/ann/x"), QStringLiteral("/home/ann")), QStringLiteral("~/x")},
        {"a folder that only starts like home",
         ConsoleHeader::displayPath(QStringLiteral("/home/anna/x"), QStringLiteral("/home/ann")),
         QStringLiteral("/home/anna/x")},
        {"outside the home folder", ConsoleHeader::displayPath(QStringLiteral("/tmp/run"), QStringLiteral("/home/ann")),
         QStringLiteral("/tmp/run")},

        {"output without its last line feed", ConsoleItemView::shownOutput(QStringLiteral("a\n")), QStringLiteral("a")},
        {"output with two line feeds keeps one", ConsoleItemView::shownOutput(QStringLiteral("a\n\n")),
         QStringLiteral("a\n")},
        {"output without a line feed", ConsoleItemView::shownOutput(QStringLiteral("a")), QStringLiteral("a")},
        {"message without outer blank lines", ConsoleItemView::shownMessage(QStringLiteral("\n\r\nm\n\nn\n\n")),
         QStringLiteral("m\n\nn")},
        {"warning with a call", ConsoleItemView::warningPrefix(QStringLiteral("f()")), QStringLiteral("Warning in f(): ")},
        {"warning without a call", ConsoleItemView::warningPrefix(std::nullopt), QStringLiteral("Warning: ")},

        {"placeholder in Ask mode", ConsoleInput::placeholder(Status::busy(), true, true),
         QStringLiteral("Ask the Analyst about your data\u2026")},
        {"placeholder while debugging", ConsoleInput::placeholder(Status::debugging(1), false, false),
         QStringLiteral("Inspect variables, or type n, s, f, c or Q")},
        {"placeholder while busy", ConsoleInput::placeholder(Status::busy(), true, false),
         QStringLiteral("R is busy. Code you enter now will run next.")},
        {"placeholder during a brief request", ConsoleInput::placeholder(Status::busy(), false, false),
         QStringLiteral("Run R code")},
        {"placeholder while R waits", ConsoleInput::placeholder(Status::waitingForInput(), false, false),
         QStringLiteral("R is waiting for your input")},
        {"placeholder otherwise", ConsoleInput::placeholder(Status::stopped(QStringLiteral("gone")), false, false),
         QStringLiteral("Run R code")},
        {"nothing queued", ConsoleInput::queuedText({}), QString()},
        {"one queued", ConsoleInput::queuedText({QStringLiteral("  cat('after', 40 + 2)\n")}),
         QStringLiteral("Queued, runs next: cat('after', 40 + 2)")},
        {"several queued, the first of several lines",
         ConsoleInput::queuedText({QStringLiteral("x <- 1\ny <- 2"), QStringLiteral("z"), QStringLiteral("w")}),
         QStringLiteral("Queued, runs next: x <- 1 \u2026 (and 2 more)")},
        {"prompt in a nested browser", ConsoleInput::prompt(Status::debugging(2), false).text,
         QStringLiteral("Browse[2]")},
        {"prompt while idle", ConsoleInput::prompt(Status::idle(), false).text, QStringLiteral("\u203A")},
        {"prompt while R waits", ConsoleInput::prompt(Status::waitingForInput(), false).symbol, QStringLiteral("keyboard")},
        {"prompt in Ask mode", ConsoleInput::prompt(Status::debugging(1), true).symbol, QStringLiteral("bubble.left")},
    };
    // An expectation and not an assertion, so one run reports every row that differs. A null
    // QString equals an empty one, which is why the row for an empty queue passes with either.
    for (const TextCase &c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.name;
}
