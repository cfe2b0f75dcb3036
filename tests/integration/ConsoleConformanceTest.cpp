// What the session reports for a piece of code against what R itself
// prints for it, read interactively from its standard input with the same
// environment: the standard output to the byte, and R's messages, warnings
// and errors (its standard error) row by row.
#include "LiveRSession.h"
#include "ValueAssertions.h"

#include "R/RProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vesk;
using namespace vesk::test;

namespace {

// One diagnostic row: "message", "warning" or "error", with the call R
// named, if any, and the text.
struct DiagnosticRow {
    QString kind;
    // Empty when R named no call, so a diagnostic without one compares equal on both sides whether
    // it came from R's text or from an event without a call.
    QString call;
    QString text;
    friend bool operator==(const DiagnosticRow &, const DiagnosticRow &) = default;
    // GoogleTest finds this by argument-dependent lookup, so a failed comparison of rows shows
    // readable lines instead of raw bytes.
    friend void PrintTo(const DiagnosticRow &row, std::ostream *os)
    {
        *os << row.kind.toStdString() << "[" << row.call.toStdString() << "] " << row.text.toStdString();
    }
};

// R's own run and the session's are both brought into this one shape and then compared field by
// field. Output and rows are kept apart, so how the text of one stream interleaves with the other
// is not part of the comparison; the order within each is.
struct PrintedRun {
    QString output;
    QList<DiagnosticRow> rows;
};

// R's standard error, cut into the rows it stands for.
QList<DiagnosticRow> rowsOfRStderr(const QString &stderrText)
{
    // The first group is greedy, so the cut falls at the last " : " of the line and a call that
    // itself contains one stays whole. The patterns for "Warning in" and "Error in" below cut the
    // same way.
    static const QRegularExpression inCall(QStringLiteral("^In (.*) : (.*)$"));
    // The number R puts before each entry under a "Warning messages:" heading. It is dropped,
    // because the session's warnings carry none.
    static const QRegularExpression numbered(QStringLiteral("^\\d+: (.*)$"));
    static const QRegularExpression warningIn(QStringLiteral("^Warning in (.*) : (.*)$"));
    static const QRegularExpression errorIn(QStringLiteral("^Error in (.*) : (.*)$"));
    QList<DiagnosticRow> rows;
    // True below a "Warning message:" heading. R's deferred warnings look like ordinary text, so
    // only this state tells them from messages. A heading sets it; an error row or a "There were"
    // line clears it.
    bool inWarnings = false;
    // A call cut to its first line keeps the space R's deparse ends it with.
    const auto call = [](const QRegularExpressionMatch &m) {
        QString text = m.captured(1);
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    // Turns an entry under a warnings heading, already without its number, into a row: "In f(x) :
    // text" is cut into call and text, and a line of another form is the text of a warning without
    // a call.
    const auto warning = [&](QString line) {
        const auto m = inCall.match(line);
        if (m.hasMatch())
            rows.append({QStringLiteral("warning"), call(m), m.captured(2)});
        else
            rows.append({QStringLiteral("warning"), QString(), line});
    };
    QStringList lines = stderrText.split(QLatin1Char('\n'));
    // Text that ends with a line feed splits into a last empty piece, which would otherwise become
    // an empty message row. Just one is dropped, so a blank line that R really wrote stays a row.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // R puts a long message on a line of its own below its call:
    // "In f(x) :" then "  message".
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // The head is trimmed so that it ends in " :" whatever spaces follow it, and so that the
        // joined line has one space between call and text.
        const QString head = lines[i].trimmed();
        // Two lines are joined only if the first opens a diagnostic and the second is indented by
        // two spaces, so an ordinary message that ends in " :" stays as it is. For example "1: In
        // f(x) :" and "  boom" become "1: In f(x) : boom", which the loop below reads as a warning
        // with call "f(x)" and text "boom".
        if (head.endsWith(QStringLiteral(" :")) && lines[i + 1].startsWith(QStringLiteral("  "))
            && (head.contains(QRegularExpression(QStringLiteral("^(\\d+: )?In ")))
                || head.startsWith(QStringLiteral("Warning in ")) || head.startsWith(QStringLiteral("Error in ")))) {
            lines[i] = head + u' ' + lines[i + 1].trimmed();
            // The joined line has to go, or the message would also be read as a row of its own.
            // The list shrinks here, which is why the loop asks for its size on every pass.
            lines.removeAt(i + 1);
        }
    }
    // Taken by value, since the line is trimmed in place. The tests below run from the specific
    // forms to the general one, and the first that fits decides; a line under a heading or a plain
    // message is what is left after them.
    for (QString line : lines) {
        // R ends a warning without a call with a space.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        // A heading is no row; it only changes how the following lines are read. The "In
        // addition:" forms come after an error: "Error in f() : boom", "In addition: Warning
        // message:", "In f() : first" give an error row and then a warning row, because the
        // heading sets the state again that the error cleared.
        if (line == QStringLiteral("Warning message:") || line == QStringLiteral("Warning messages:")
            || line == QStringLiteral("In addition: Warning message:")
            || line == QStringLiteral("In addition: Warning messages:")) {
            inWarnings = true;
            continue;
        }
        // With more than ten deferred warnings R prints this one summary in place of the list. It
        // is kept whole as a warning without a call, and no entries follow it.
        if (line.startsWith(QStringLiteral("There were "))) {
            rows.append({QStringLiteral("warning"), QString(), line});
            inWarnings = false;
            continue;
        }
        // The form R uses when it prints a warning at once, as with options(warn = 1). It stands
        // outside a list, so the state is left alone.
        if (auto m = warningIn.match(line); m.hasMatch()) {
            rows.append({QStringLiteral("warning"), call(m), m.captured(2)});
            continue;
        }
        if (line.startsWith(QStringLiteral("Warning: "))) {
            // 9 is the length of "Warning: ", and 7 further down that of "Error: ".
            rows.append({QStringLiteral("warning"), QString(), line.mid(9)});
            continue;
        }
        if (auto m = errorIn.match(line); m.hasMatch()) {
            rows.append({QStringLiteral("error"), call(m), m.captured(2)});
            inWarnings = false;
            continue;
        }
        if (line.startsWith(QStringLiteral("Error: "))) {
            rows.append({QStringLiteral("error"), QString(), line.mid(7)});
            inWarnings = false;
            continue;
        }
        // Reached only by lines that are neither a heading nor a diagnostic with a prefix of its
        // own. The number is optional, since R leaves it out when there is a single warning.
        if (inWarnings) {
            const auto m = numbered.match(line);
            warning(m.hasMatch() ? m.captured(1) : line);
            continue;
        }
        rows.append({QStringLiteral("message"), QString(), line});
    }
    return rows;
}

// A line that both streams carry where the part of a run to compare starts.
constexpr QStringView comparedFrom = u"\x1d-- compared from here --";

// Drops what a run printed up to and including the mark. The two streams are cut separately, since
// the mark was written once to each of them.
PrintedRun comparedPart(PrintedRun run)
{
    const auto after = [](const QString &text) {
        const qsizetype at = text.indexOf(comparedFrom);
        // The added 1 skips the line feed after the mark. Text without a mark is returned whole,
        // so a reference that never got to write it is compared in full and shows what happened.
        return at < 0 ? text : text.mid(at + comparedFrom.size() + 1);
    };
    run.output = after(run.output);
    for (qsizetype i = run.rows.size() - 1; i >= 0; --i) {
        // Only the text is compared, not the kind, so the mark is found even if it was read as an
        // entry under a warnings heading.
        if (run.rows[i].text == comparedFrom) {
            run.rows = run.rows.mid(i + 1);
            break;
        }
    }
    return run;
}

// R itself, as a user at its prompt, with the environment Vesk gives it.
PrintedRun printedByR(const QString &code, const QString &workingDirectory = {})
{
    QProcess r;
    // An empty folder leaves R in the folder of the test process, which is enough for code that
    // names its files by full path.
    if (!workingDirectory.isEmpty())
        r.setWorkingDirectory(workingDirectory);
    r.setProcessEnvironment(RProcess::environment({}));
    // With --interactive R goes on reading after an error, where it would otherwise quit at the
    // first one; the inputs that follow a failing line, such as traceback(), depend on that.
    // --no-echo keeps the code that was read out of the output, and the last options keep saved
    // workspaces and the user's profile from changing the result.
    r.start(rExecutable(), {QStringLiteral("--no-readline"), QStringLiteral("--interactive"), QStringLiteral("--no-echo"),
                            QStringLiteral("--no-save"), QStringLiteral("--no-restore"), QStringLiteral("--quiet"),
                            QStringLiteral("--no-init-file")});
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function that
    // returns void.
    EXPECT_TRUE(r.waitForStarted());
    // The added line feed ends the last line, as Return does at the prompt.
    r.write(code.toUtf8() + "\n");
    // R leaves at the end of its input. With the channel left open it would wait for more lines
    // and the wait below would run to its full minute.
    r.closeWriteChannel();
    EXPECT_TRUE(r.waitForFinished(60000));
    return {QString::fromUtf8(r.readAllStandardOutput()), rowsOfRStderr(QString::fromUtf8(r.readAllStandardError()))};
}

// The same code run in the session, as the console gets it.
PrintedRun printedBySession(LiveRSession &r, const QString &code, ExecResult &result)
{
    // The events of earlier runs stay in the list, so the position is taken before the run and
    // only what comes after it is read.
    const qsizetype first = r.events.size();
    result = r.run(code);
    PrintedRun out;
    // Message texts are collected and cut at line feeds only when flushed, so a line that comes in
    // several events is one row and an event of two lines is two, the way R's standard error is
    // cut.
    QString messages;
    const auto flushMessages = [&] {
        QStringList lines = messages.split(QLatin1Char('\n'));
        // Also makes a flush with nothing collected harmless: empty text splits into one empty
        // piece, which is removed here.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (const QString &line : lines)
            out.rows.append({QStringLiteral("message"), QString(), line});
        messages.clear();
    };
    for (qsizetype i = first; i < r.events.size(); ++i) {
        const SessionEvent &event = r.events[i];
        if (const auto *output = event.get<SessionEvent::Output>()) {
            out.output += output->text;
        } else if (const auto *message = event.get<SessionEvent::Message>()) {
            messages += message->text;
        } else if (const auto *warning = event.get<SessionEvent::Warning>()) {
            // The collected messages came before this warning and must become rows first, or the
            // order of the rows would differ from R's. The same holds for an error below. Output
            // needs no flush, since rows do not record where output came.
            flushMessages();
            out.rows.append({QStringLiteral("warning"), warning->call.value_or(QString()), warning->text});
        } else if (const auto *error = event.get<SessionEvent::Error>()) {
            flushMessages();
            out.rows.append({QStringLiteral("error"), error->error.call.value_or(QString()), error->error.message});
        } else if (const auto *errors = event.get<SessionEvent::Stderr>()) {
            // Messages, warnings and errors are expected as events of their own kind. Raw standard
            // error means one of them escaped that, so the run is marked as failed, and the loop
            // still goes on to gather the rest.
            ADD_FAILURE() << "standard error in the console: " << errors->text.toStdString();
        }
    }
    // Messages after the last warning or error are still waiting here.
    flushMessages();
    return out;
}

// One row of the table. It holds no expected text: the test gets that by running the same code in
// R, so a row needs only its code and whether it fails.
struct ConformanceCase {
    const char *name;
    QString code;
    // Speaks of the first input only. An input in `later` may end in an error while this stays
    // false, as the row with the warning's long call does when its last input sets warn to 2.
    bool fails = false;
    // Inputs after the first, each a run of its own in the session and the
    // next lines R reads at its prompt.
    QStringList later = {};
    // Only what the last input printed is compared (what the code before
    // it printed is shown otherwise by design, an error card say).
    bool lastOnly = false;
};

// The rows of the table in groups, each a test of its own that ctest runs
// beside the others: one test of every row took most of its timeout.
enum class Rows { Printing, Sourcing, Warnings, TopLevel, Packages };

// GoogleTest puts this after the test's name, so the names must be distinct and made of letters
// and digits only.
std::string rowsName(const testing::TestParamInfo<Rows> &info)
{
    switch (info.param) {
    case Rows::Printing: return "Printing";
    case Rows::Sourcing: return "Sourcing";
    case Rows::Warnings: return "Warnings";
    case Rows::TopLevel: return "TopLevel";
    case Rows::Packages: return "Packages";
    }
    // Only for a value outside the enumeration. The switch has no default, so a compiler can warn
    // about a group that was added without a name.
    return "Unknown";
}

// The files the rows read, in a folder of the test's own.
struct RowFiles {
    // These are full paths, good only as long as the QTemporaryDir passed to writeRowFiles exists,
    // since that folder is removed with its object.
    QString script;
    QString deep;
    QString unfinished;
    // The same, at a path long enough that R deparses a call naming it on
    // two lines.
    QString unfinishedFarAway;
};

RowFiles writeRowFiles(const QTemporaryDir &dir)
{
    // Gives back the path so that a file can be written and recorded in one expression. The file
    // is opened without text mode, so the bytes are written as given; that matters for the files
    // whose last line has no line feed.
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
        return path;
    };
    const QString farAway = dir.filePath(QStringLiteral("a-folder-whose-name-is-long-enough/for-two-lines"));
    // QFile does not create missing folders, so this must come before the last write below.
    EXPECT_TRUE(QDir().mkpath(farAway));
    // The values are matched to the fields of RowFiles by position. They are all strings, so a
    // change in the order of the fields would compile and hand rows the wrong file.
    return {write(dir.filePath(QStringLiteral("analysis.R")),
                  "x <- c(1, 2, 3)\nmean(x)\nf <- function(a) {\n  a + 1\n}\nf(2)\n"
                  "df <- data.frame(id = 1:2, g = c(\"a\", \"b\"), v = c(19.37355, 2.5))\ndf\n"
                  "for (i in 21:22) cat(\"line\", i, \"\\n\")\n"),
            write(dir.filePath(QStringLiteral("deep.R")),
                  "inner <- function(x) {\n  log(x)\n}\nouter <- function(x) inner(x)\nouter(\"a\")\n"),
            write(dir.filePath(QStringLiteral("unfinished.txt")), "first\nno final line feed"),
            write(farAway + QStringLiteral("/unfinished.txt"), "first\nno final line feed")};
}

QList<ConformanceCase> casesOf(Rows rows, const RowFiles &files)
{
    // The path goes between double quotes in R code, as in the other rows that name a file.
    const QString sourced = QStringLiteral("source(\"%1\", echo = TRUE)").arg(files.script);
    const QString &deep = files.deep;
    const QString &unfinished = files.unfinished;
    switch (rows) {
    // What R prints of values and the order of what they write.
    case Rows::Printing:
        // The rows look at where line breaks fall as much as at values. For example cat("abc");
        // cat("def\n"); cat("no end"); 1 must give "abcdef" on one line and "no end[1] 1" on the
        // next, since R starts no new line before it prints a value.
        return {
            {"data frame", QStringLiteral("data.frame(x = 1:3, y = c(\"a\", \"b\", \"c\"), z = c(1.5, 2.25, 3))")},
            {"matrix", QStringLiteral("matrix(1:12, 3, dimnames = list(NULL, letters[1:4]))")},
            {"summary of lm", QStringLiteral("summary(lm(mpg ~ wt, data = mtcars))")},
            {"factor", QStringLiteral("factor(c(\"lo\", \"hi\", \"lo\"), levels = c(\"lo\", \"hi\"))")},
            {"long vector", QStringLiteral("seq(0.5, 150, by = 0.5)")},
            {"list", QStringLiteral("list(a = 1, b = \"x\", c = list(d = TRUE, e = 1:3))")},
            {"cat without a final line feed", QStringLiteral("cat(\"abc\"); cat(\"def\\n\"); cat(\"no end\"); 1")},
            {"interleaved output and messages",
             QStringLiteral("for (i in 1:3) { cat(\"line\", i, \"\\n\"); message(\"note \", i) }")},
            {"invisible", QStringLiteral("invisible(5); x <- 3; (x)")},
            {"print method in several cat calls",
             QStringLiteral("print.pieces <- function(x, ...) { for (v in x) { cat(v); cat(\" \") }; cat(\"\\n\"); invisible(x) }\n"
                            "structure(c(\"1\", \"a\", \"1\", \"19.37355\"), class = \"pieces\")")},
            {"progress bar",
             QStringLiteral("pb <- txtProgressBar(max = 3, style = 3); for (i in 1:3) setTxtProgressBar(pb, i); close(pb)")},
            {"several expressions on a line with tabs and characters of several bytes",
             QStringLiteral("x <- \"\u00e9\"; y <- \"\u00fc\";\tz <- \"\u65e5\u672c\"; cat(x, y, z, \"\\n\")\n"
                            "\ta <- 1;\tb <- \"\\tq\"; b\nf <- function() {\n\t\"\u65e5\"\n}; f; f()")},
        };
    // Files read by source() and example().
    case Rows::Sourcing:
        // The last row calls traceback() as an input of its own, because the error in log("a"),
        // reached through outer() and inner(), ends the input that sources the file.
        return {
            {"source with echo", sourced},
            {"source with echo again", sourced},
            {"example", QStringLiteral("example(mean)")},
            {"traceback after an error in a sourced file", QStringLiteral("source(\"%1\")").arg(deep), true,
             {QStringLiteral("traceback()")}},
        };
    // Warnings in every form R shows them.
    case Rows::Warnings:
        // The rows set the warn option themselves, as it decides which form R prints: deferred at
        // 0, at once at 1, none below 0, an error at 2. The row with many warnings passes R's
        // limits: 12 are more than the ten it lists, and 60 are more than the 50 it keeps, so both
        // loops end in a "There were" line.
        return {
            {"warn 0", QStringLiteral("options(warn = 0); f <- function() { warning(\"w1\"); cat(\"after\\n\") }; f()\n"
                                      "g <- function() { warning(\"a\"); warning(\"b\") }; g()")},
            {"warn 0, many", QStringLiteral("options(warn = 0); for (i in 1:12) warning(paste(\"w\", i)); cat(\"x\\n\")\n"
                                            "for (i in 1:60) warning(paste(\"w\", i))\n"
                                            "w <- warnings(); length(w); names(w)[c(1, 50)]")},
            {"warn below 0", QStringLiteral("options(warn = -1); y <- as.integer(\"a\"); cat(\"after\\n\"); y")},
            {"warn 1", QStringLiteral("options(warn = 1); f <- function() { warning(\"w1\"); cat(\"after\\n\") }; f()")},
            {"warn 2", QStringLiteral("options(warn = 2); f <- function() { warning(\"w1\"); cat(\"never\\n\") }; f()"),
             true},
            {"warn 2 at the top level", QStringLiteral("options(warn = 2); y <- as.integer(\"a\")"), true},
            {"handled warnings",
             QStringLiteral("options(warn = 0); suppressWarnings(warning(\"s\"))\n"
                            "h <- function(w) cat(\"saw\", conditionMessage(w), \"\\n\")\n"
                            "withCallingHandlers(warning(\"c\"), warning = h)\n"
                            "tryCatch(warning(\"t\"), warning = function(w) cat(\"caught\\n\"))")},
            {"stop with a warning before", QStringLiteral("options(warn = 0); f <- function() { warning(\"first\"); stop(\"boom\") }; f()"),
             true},
            {"readLines' warning on a file without a final line feed",
             QStringLiteral("options(warn = 0); x <- readLines(\"%1\"); length(x)\nx <- readLines(\"%1\", n = 5)").arg(unfinished)},
            // R names the call by the first line of its deparse.
            {"a warning's long call",
             QStringLiteral("options(warn = 0); x <- readLines(\"%1\", n = 5)").arg(files.unfinishedFarAway), false,
             {QStringLiteral("for (i in 1:2) x <- readLines(\"%1\", n = 5)").arg(files.unfinishedFarAway),
              QStringLiteral("options(warn = 1); x <- readLines(\"%1\", n = 5)").arg(files.unfinishedFarAway),
              QStringLiteral("options(warn = 2); x <- readLines(\"%1\", n = 5)").arg(files.unfinishedFarAway)}},
            {"the user's code removes every global handler",
             QStringLiteral("globalCallingHandlers(NULL)"), false,
             {QStringLiteral("options(warn = 1); message(\"after\"); warning(\"w\"); cat(\"out\\n\")"),
              QStringLiteral("globalCallingHandlers(message = function(m) cat(\"mine\\n\")); message(\"two\")"),
              QStringLiteral("stop(\"still a card\")")}},
        };
    // The code runs at R's own top level.
    case Rows::TopLevel:
        // At R's prompt sys.nframe() is 0 and parent.frame() is the global environment. A helper
        // frame left around the user's code would change those values, or the calls that errors
        // and traceback() name, so these rows show such a frame as a difference from R.
        return {
            {"stop at the top level", QStringLiteral("cat(\"before\\n\"); stop(\"boom\")"), true},
            {"assigned into the calling frame",
             QStringLiteral("assign(\"z\", 1, envir = parent.frame()); eval(quote(w <- 2), parent.frame())\n"
                            "exists(\"z\"); exists(\"w\"); f <- function() parent.frame(2); identical(f(), globalenv())\n"
                            "g <- function() match.fun(\"h\", descend = FALSE); h <- function() 1; identical(g(), h)")},
            {"the top level's own frame",
             QStringLiteral("sys.call(); sys.function(); sys.nframe(); nargs(); length(sys.calls())")},
            {"return at the top level", QStringLiteral("return(5)"), true},
            {"on.exit at the top level", QStringLiteral("on.exit(cat(\"bye\\n\")); cat(\"hi\\n\")")},
            {".Last.value before any input", QStringLiteral(".Last.value")},
            {".Last.value across inputs", QStringLiteral("x <- 6 * 7"), false,
             {QStringLiteral(".Last.value"), QStringLiteral("invisible(\"kept\"); .Last.value")}},
            {"traceback after an error in console code", QStringLiteral("x <- 1\nf <- function() {\n  stop(\"deep\")\n}\nf()"),
             true, {QStringLiteral("traceback()")}},
            {"task callbacks",
             QStringLiteral("id <- addTaskCallback(function(...) { cat(\"callback\\n\"); TRUE }); id\n1\n2\n"
                            "removeTaskCallback(id)")},
            {"a kernel hook's error names the user's call", QStringLiteral("readLines(42)"), true},
            {"scan's error names the user's call", QStringLiteral("scan(42)"), true},
            {"the search path", QStringLiteral("search(); nrow(showConnections(all = TRUE))")},
        };
    // Packages that print, note and fail in ways of their own.
    case Rows::Packages:
        // The two rows on rlang's last error and last trace set lastOnly. The failing input must
        // still run in the same R, because rlang answers the later one from the error it recorded.
        return {
            {"rlang's last error", QStringLiteral("rlang::abort(\"boom\")"), true, {QStringLiteral("rlang::last_error()")},
             true},
            {"data.table's update by reference",
             QStringLiteral("library(data.table); dt <- data.table(a = 1:3); dt[, b := a * 2L]; dt[a > 1, c := a]; dt")},
            {"rlang's notes are lines of their own",
             QStringLiteral("rlang::inform(\"first note\"); rlang::inform(\"second note\"); cat(\"after\\n\")")},
            {"ggplot2's note on the smoother",
             QStringLiteral("suppressPackageStartupMessages(library(ggplot2)); p <- ggplot(mtcars, aes(wt, mpg)) + geom_smooth() + geom_smooth(method = \"lm\")\n"
                            "invisible(ggplot_build(p)); cat(\"built\\n\")")},
            {"rlang's last trace", QStringLiteral("f <- function() g(); g <- function() rlang::abort(\"boom\"); f()"), true,
             {QStringLiteral("rlang::last_trace()")}, true},
            {"cli's and dplyr's notes are lines of their own on standard output",
             QStringLiteral("cli::cli_alert_success(\"done {1}\"); cli::cli_alert_info(\"info\"); cli::cli_inform(\"ci\"); "
                            "cli::cli_text(\"txt\"); message(\"plain\")\n"
                            "suppressPackageStartupMessages(library(dplyr)); s <- summarise(group_by(mtcars, cyl, gear), n = n()); "
                            "s <- summarise(group_by(mtcars, cyl, gear), n = n()); cat(\"end\\n\")")},
        };
    }
    // A group that has no case above would end up here, and its test would have no rows to
    // compare.
    return {};
}

} // namespace

// Carries only the group to test. A new group needs an entry in four places: the enumeration,
// rowsName, casesOf and the values the suite is instantiated with.
class ConsoleConformanceRows : public testing::TestWithParam<Rows> {};

// For each row the inputs run one after another in a live session and are also gathered into one
// text, which R then reads from its standard input in a single run. The gathered output and
// diagnostics of the two must be the same.
TEST_P(ConsoleConformanceRows, TheConsoleShowsWhatRPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RowFiles files = writeRowFiles(dir);
    for (const ConformanceCase &c : casesOf(GetParam(), files)) {
        SCOPED_TRACE(c.name);
        // A fresh R for each, as R itself starts fresh for each.
        LiveRSession r;
        ASSERT_TRUE(r.ready);
        ExecResult result;
        PrintedRun session = printedBySession(r, c.code, result);
        // `fails` is about the first input, so its outcome is kept apart from those of the later
        // ones.
        const bool firstOk = result.ok;
        QString code = c.code;
        for (const QString &input : c.later) {
            // Compared by address, so that an earlier input with the same text is not taken for
            // the last one.
            if (c.lastOnly && &input == &c.later.last()) {
                // The two sides drop the earlier part differently. The session's record is simply
                // emptied, while R's run cannot be divided, so code that writes the mark to both
                // streams is added just before the last input and comparedPart cuts there.
                session = {};
                code += QStringLiteral("\ncat(\"%1\\n\"); message(\"%1\")").arg(comparedFrom);
            }
            ExecResult later;
            const PrintedRun more = printedBySession(r, input, later);
            session.output += more.output;
            session.rows += more.rows;
            code += u'\n' + input;
        }
        const PrintedRun reference = c.lastOnly ? comparedPart(printedByR(code)) : printedByR(code);
        // Compared as standard strings, which GoogleTest prints as readable text when they differ.
        EXPECT_EQ(session.output.toStdString(), reference.output.toStdString());
        EXPECT_EQ(session.rows, reference.rows);
        EXPECT_FALSE(result.interrupted);
        EXPECT_EQ(firstOk, !c.fails);
        // The session must be ready for the next input after failing code too.
        EXPECT_EQ(r.session.status(), RSession::Status::idle());
    }
}

// The full names read like
// ConsoleConformance/ConsoleConformanceRows.TheConsoleShowsWhatRPrints/Printing, which is what a
// test filter has to match.
INSTANTIATE_TEST_SUITE_P(ConsoleConformance, ConsoleConformanceRows,
                         testing::Values(Rows::Printing, Rows::Sourcing, Rows::Warnings, Rows::TopLevel, Rows::Packages), rowsName);

// The code prints the bytes of a prompt and then pauses for 0.2 seconds, so they can arrive with
// nothing behind them. A session that took them for R's prompt would end the run there, and "done"
// would be missing from the output.
TEST(ConsoleConformance, CodeThatPrintsThePromptCannotEndTheRun)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // The bytes R's prompt had before the code ran, and those it has now.
    const ExecResult result = r.run(QStringLiteral(
        "cat(getOption(\"prompt\"), \"x\\n\", sep = \"\"); cat(getOption(\"continue\"), \"y\\n\", sep = \"\")\n"
        "cat(\"\\002VESK>\\003\\n\"); Sys.sleep(0.2); cat(\"done\\n\")"));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.interrupted);
    // The options read as R's usual "> " and "+ ", and the printed prompt bytes come through as
    // output. In the literal the escape \x02 ends only because V is no hexadecimal digit; a letter
    // from A to F in its place would be read as part of it.
    EXPECT_EQ(result.output, QStringLiteral("> x\n+ y\n\x02VESK>\x03\ndone\n"));
    EXPECT_TRUE(r.payloads<SessionEvent::Interrupted>().isEmpty());
    EXPECT_TRUE(r.payloads<SessionEvent::Echo>().isEmpty());

    // The user's own prompts are kept for what echoes them.
    r.run(QStringLiteral("options(prompt = \"R> \", continue = \"... \")"));
    // Read in a second run, so it also shows that the options outlast the run that set them.
    const ExecResult echoed = r.run(QStringLiteral("cat(getOption(\"prompt\"), getOption(\"continue\"), \"\\n\", sep = \"\")"));
    EXPECT_EQ(echoed.output, QStringLiteral("R> ... \n"));
    EXPECT_EQ(r.session.status(), RSession::Status::idle());
}

TEST(ConsoleConformance, TheDebuggerSeesTheUsersContinuationPrompt)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    r.run(QStringLiteral("options(continue = \"... \")"));
    std::optional<ExecResult> result;
    // Queued with a callback rather than run and waited for, because the code stops in browser()
    // and has no result until the test has answered the prompt.
    r.session.enqueueExec(QStringLiteral("f <- function() { browser(); 1 }; f()"), ExecOrigin::console(), std::nullopt,
                          1, nullptr, [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    // Two lines: the second goes when R asks for the rest.
    r.session.sendRaw(QStringLiteral("y <- c(1,\n2)"));
    // The echo of "2)" shows that the second line was handed over, so R asked for the rest of the
    // expression although the user's continuation prompt is no longer "+ ".
    ASSERT_TRUE(waitUntil([&] { return !r.payloads<SessionEvent::Echo>().isEmpty()
                                       && r.payloads<SessionEvent::Echo>().last().text == QStringLiteral("2)"); }, 30000));
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    r.session.sendRaw(QStringLiteral("cat(sum(y), \"\\n\")"));
    // y is c(1, 2), so the sum is 3, and cat puts a space between it and the line feed: "3 \n".
    ASSERT_TRUE(waitUntil([&] { return r.outputText().contains(QStringLiteral("3 \n")); }, 30000));
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->ok);
}

// Lines typed at the browser's prompt print what they print in R, also
// text that reads like a prompt, and each step reports the place R stops
// at: a function typed at the console has a line but no file.
TEST(ConsoleConformance, TheBrowserPrintsWhatRPrintsAndStopsWhereRDoes)
{
    const QString code = QStringLiteral(
        "f <- function() {\n  browser()\n  col <- \"#1b9e77\"\n  cat(col, \"\\n\")\n}\nf()");
    // The first two lines print text that begins like a continuation prompt and a browser prompt.
    // Then come two steps and a continue.
    const QStringList atPrompt = {QStringLiteral("cat(\"+ one\\n\")"), QStringLiteral("cat(\"Browse[1]> two\\n\")"),
                                  QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("c")};
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    std::optional<ExecResult> result;
    r.session.enqueueExec(code, ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    QList<qint64> stops;
    for (const QString &line : atPrompt) {
        // R's browser steps at level 2 after browser() itself.
        ASSERT_TRUE(waitUntil([&] { return r.session.status().kind() == RSession::Status::Kind::Debugging; }, 30000))
            << line.toStdString();
        // The list holds the places reported since the session began, so its last one is where R
        // stands now. It is read before the next line is sent, which gives one entry for each line
        // typed.
        const QList<SessionEvent::DebugLocation> places = r.payloads<SessionEvent::DebugLocation>();
        if (!places.isEmpty()) {
            EXPECT_EQ(places.last().file, QString());
            stops.append(places.last().line);
        }
        r.session.sendRaw(line);
    }
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->ok);
    // R reads the lines meant for its browser from the same input, straight after the call f()
    // that stops in it.
    EXPECT_EQ(r.outputText().toStdString(), printedByR(code + u'\n' + atPrompt.join(u'\n')).output.toStdString());
    // Where browser() stopped, kept over the two lines typed there, then
    // each step's line.
    EXPECT_EQ(stops, (QList<qint64>{2, 2, 2, 3, 4}));
    EXPECT_EQ(r.session.status(), RSession::Status::idle());
}

// R sends itself signal 11, a segmentation fault, while two more inputs wait behind it. An
// interactive R answers that with a report and a menu of actions; the test wants the report as the
// run's error, nothing of the menu, the waiting inputs cancelled and the session stopped.
TEST(ConsoleConformance, ACrashedRIsSaidAndEnded)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    int discarded = 0;
    // Connected before anything is queued, so that no discarded execution can be missed.
    QObject::connect(&r.session, &RSession::queuedExecutionsDiscarded, [&](int count) { discarded += count; });
    std::optional<ExecResult> crashed;
    QList<ExecResult> queued;
    // The long sleep keeps this input from finishing normally before the signal has taken effect.
    r.session.enqueueExec(QStringLiteral("cat(\"before\\n\"); tools::pskill(Sys.getpid(), 11L); Sys.sleep(30)"),
                          ExecOrigin::console(), std::nullopt, 1, nullptr, [&](const ExecResult &done) { crashed = done; });
    for (int i = 0; i < 2; ++i)
        r.session.enqueueExec(QStringLiteral("cat(\"queued\\n\")"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                              [&](const ExecResult &done) { queued.append(done); });
    ASSERT_TRUE(waitUntil([&] { return r.session.status().kind() == RSession::Status::Kind::Stopped; }, 30000));
    EXPECT_EQ(r.session.status(), RSession::Status::stopped(RSession::crashedReason()));
    // Fatal, since the lines below read the value.
    ASSERT_HAS_VALUE(crashed);
    EXPECT_FALSE(crashed->ok);
    EXPECT_FALSE(crashed->interrupted) << "a crash is no interrupt";
    ASSERT_HAS_VALUE(crashed->error);
    EXPECT_TRUE(crashed->error->message.startsWith(QStringLiteral("*** caught segfault ***")))
        << crashed->error->message.toStdString();
    EXPECT_TRUE(crashed->error->message.contains(QStringLiteral("Traceback:")));
    EXPECT_FALSE(crashed->error->message.contains(QStringLiteral("Possible actions")));
    EXPECT_EQ(discarded, 2);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0], ExecResult::cancelled());
    EXPECT_FALSE(r.outputText().contains(QStringLiteral("queued")));
    EXPECT_FALSE(r.outputText().contains(QStringLiteral("Selection")));
    EXPECT_TRUE(r.payloads<SessionEvent::Stderr>().isEmpty()) << "the report is the error, shown once";
    const auto exited = r.payloads<SessionEvent::Exited>();
    ASSERT_EQ(exited.size(), 1);
    EXPECT_EQ(exited[0].reason, RSession::crashedReason());
    EXPECT_FALSE(exited[0].byQuitting);
}


namespace {

// Keeps only the lines that name a frame, so that prompts and other text around the listing do not
// take part in the comparison.
QStringList whereLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("where ")))
            lines.append(line);
    return lines;
}

} // namespace

TEST(ConsoleConformance, TheBrowsersWhereListsTheUsersFramesAsR)
{
    const QString code = QStringLiteral("f <- function() g(); g <- function() { browser(); 1 }; f()");
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    std::optional<ExecResult> result;
    r.session.enqueueExec(code, ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    // Output is gathered over the whole session, so the listing is looked for only behind this
    // position.
    const qsizetype before = r.outputText().size();
    r.session.sendRaw(QStringLiteral("where"));
    // One line each for g() and f(). Waiting for both matters, because the listing may arrive in
    // pieces.
    ASSERT_TRUE(waitUntil([&] { return r.outputText().mid(before).count(QStringLiteral("where ")) >= 2; }, 30000));
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    const QString session = r.outputText().mid(before);
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->ok);

    const QStringList reference = whereLines(printedByR(code + QStringLiteral("\nwhere\nc")).output);
    // Guards the comparison below: if R listed nothing, two empty lists would be equal and prove
    // nothing.
    EXPECT_EQ(reference.size(), 2) << reference.join(u'\n').toStdString();
    EXPECT_EQ(whereLines(session), reference);
}

TEST(ConsoleConformance, TheBrowsersWhereAtAnErrorListsTheUsersFramesAsR)
{
    const struct {
        const char *name;
        QString code;
    } cases[] = {
        {"stop() two calls deep", QStringLiteral("g <- function(v) { w <- v * 2; stop(\"bad \", w) }; f <- function() g(4); f()")},
        {"an error of R's own", QStringLiteral("g <- function(v) log(v); f <- function() g(\"a\"); f()")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In plain R the error option opens the browser at the error. The session gets there by
        // its own setDebugOnError request, so the frames must agree although the way in differs.
        const QStringList reference =
            whereLines(printedByR(QStringLiteral("options(error = browser)\n") + c.code + QStringLiteral("\nwhere\nQ")).output);
        ASSERT_GE(reference.size(), 2) << reference.join(u'\n').toStdString();
        LiveRSession r;
        ASSERT_TRUE(r.ready);
        ASSERT_TRUE(r.ask(QStringLiteral("setDebugOnError"), {RArgument(true)}).has_value());
        std::optional<ExecResult> result;
        r.session.enqueueExec(c.code, ExecOrigin::console(), std::nullopt, 1, nullptr,
                              [&](const ExecResult &done) { result = done; });
        ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
        const qsizetype before = r.outputText().size();
        r.session.sendRaw(QStringLiteral("where"));
        // The number of frames differs between the cases, so the blank line that ends R's listing
        // is waited for instead of a count.
        ASSERT_TRUE(waitUntil([&] { return r.outputText().mid(before).contains(QStringLiteral("\n\n")); }, 30000));
        ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
        EXPECT_EQ(whereLines(r.outputText().mid(before)), reference);
        // Q leaves the browser and abandons the call, so the run is reported as not ok.
        r.session.sendRaw(QStringLiteral("Q"));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_FALSE(result->ok);
    }
}

// A script sourced with breakpoints runs as R's own source() runs it: what
// R's tools show afterwards, and the browser's `where` at a stop in one of
// its functions, are what they show of a plain source() in R.
TEST(ConsoleConformance, ASourceThatStopsAtBreakpointsIsASourceToRsTools)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sessionDir = dir.filePath(QStringLiteral("session"));
    const QString rDir = dir.filePath(QStringLiteral("r"));
    // Returns nothing, because ASSERT_TRUE needs a void function. A failure leaves only this
    // lambda, not the test.
    const auto write = [](const QString &path, const QByteArray &text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // R stops on the line with browser(); the session at its breakpoint.
    write(sessionDir + QStringLiteral("/deep.R"), "inner <- function(x) {\n  log(x)\n}\nouter <- function(x) inner(x)\nouter(\"a\")\n");
    write(rDir + QStringLiteral("/deep.R"),
          "inner <- function(x) {\n  browser(); log(x)\n}\nouter <- function(x) inner(x)\nouter(\"a\")\n");
    write(sessionDir + QStringLiteral("/ok.R"), "a <- 1\nb <- a + 1\n");
    write(rDir + QStringLiteral("/ok.R"), "a <- 1\nb <- a + 1\n");

    // The same bytes as the R code below prints: \035 is octal for 29, which is 0x1d. In R's code
    // it stays an escape, so it becomes the control character only when cat() writes it.
    const QString mark = QStringLiteral("\x1d-- next --\n");
    const QString printed =
        printedByR(QStringLiteral("source(\"deep.R\")\nwhere\nc\ncat(\"%1\")\ntraceback()\ncat(\"%1\")\nsource(\"ok.R\")\n.Last.value")
                       .arg(QStringLiteral("\\035-- next --\\n")),
                   rDir)
            .output;
    // Two marks give three parts: the sourced file with the browser's listing, the traceback after
    // its error, and .Last.value after the second file.
    const QStringList parts = printed.split(mark);
    ASSERT_EQ(parts.size(), 3) << printed.toStdString();

    // Started in the folder of its own files, so the code can say source("deep.R") on both sides
    // and the calls that R's tools print have the same text.
    LiveRSession r(sessionDir);
    ASSERT_TRUE(r.ready);
    // The breakpoints are set by full path, while the code below names the files relative to the
    // working folder.
    for (const auto &[name, line] : {std::pair{"deep.R", 2}, std::pair{"ok.R", 2}})
        ASSERT_TRUE(r.ask(QStringLiteral("setBreakpoints"),
                          {RArgument(sessionDir + u'/' + QLatin1String(name)), RArgument(QList<qint64>{line})},
                          {{QStringLiteral("clear"), RArgument(QList<qint64>{})}})
                        .has_value());
    std::optional<ExecResult> result;
    r.session.enqueueExec(QStringLiteral("source(\"deep.R\")"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    const qsizetype before = r.outputText().size();
    r.session.sendRaw(QStringLiteral("where"));
    ASSERT_TRUE(waitUntil([&] { return r.outputText().mid(before).contains(QStringLiteral("\n\n")); }, 30000));
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    EXPECT_EQ(whereLines(r.outputText().mid(before)), whereLines(parts[0]));
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(r.run(QStringLiteral("traceback()")).output, parts[1]);

    // Must be emptied first: the result of the first file is still in it, and the wait for the
    // second would be over at once.
    result.reset();
    r.session.enqueueExec(QStringLiteral("source(\"ok.R\")"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(r.run(QStringLiteral(".Last.value")).output, parts[2]);
    EXPECT_EQ(r.session.status(), RSession::Status::idle());
}

// With par(ask = TRUE) R asks before it draws a new page. The run must stay open while it asks and
// go on when an empty line is sent.
TEST(ConsoleConformance, RsGraphicsPromptWaitsForReturn)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    std::optional<ExecResult> result;
    r.session.enqueueExec(QStringLiteral("par(ask = TRUE); plot(1); plot(2); cat(\"after\\n\")"), ExecOrigin::console(),
                          std::nullopt, 1, nullptr, [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(r.waitFor(RSession::Status::waitingForInput()));
    // R asks, then prints its question.
    EXPECT_TRUE(waitUntil([&] { return r.outputText().contains(QStringLiteral("Hit <Return> to see next plot:")); }, 30000))
        << r.outputText().toStdString();
    EXPECT_FALSE(result.has_value());
    // Return answers each page's question, as at R's own prompt.
    int answers = 0;
    // The bound ends the test with a failure instead of looping for ever if the run never
    // completes.
    while (!result && answers < 3) {
        r.session.sendRaw(QString());
        ++answers;
        // Waits for the end of the run or for the next question. Its own outcome is not checked,
        // as the loop's condition and the assertion after it decide.
        waitUntil([&] { return result.has_value() || r.session.status() == RSession::Status::waitingForInput(); }, 30000);
    }
    ASSERT_HAS_VALUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_TRUE(result->output.endsWith(QStringLiteral("after\n"))) << result->output.toStdString();
}

// Both cases bring a crash report to the session's standard error while its own R lives on: one
// prints the text of a report, the other starts a second R that crashes. They share one session,
// and each leaves a variable behind as proof that the process survived.
TEST(ConsoleConformance, OnlyRsOwnCrashEndsTheSession)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    const struct {
        const char *name;
        QString code;
    } cases[] = {
        {"a report printed by the code",
         QStringLiteral("cat(\"\\n *** caught segfault ***\\naddress 0x10, cause 'memory not mapped'\\n\\nTraceback:\\n 1: f()\\n\\n"
                        "Possible actions:\\n1: abort (with core dump, if enabled)\\n2: normal R exit\\n"
                        "3: exit R without saving workspace\\n4: exit R saving workspace\\n\", file = stderr())\n"
                        "kept1 <- 1; cat(\"alive\\n\")")},
        {"a child R that crashes",
         QStringLiteral("system2(file.path(R.home(\"bin\"), \"R\"), c(\"--vanilla\", \"--quiet\", \"--no-echo\"), "
                        "input = \"tools::pskill(Sys.getpid(), 11L)\", stdout = FALSE)\n"
                        "kept2 <- 2; cat(\"alive\\n\")")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ExecResult result = r.run(c.code);
        EXPECT_TRUE(result.ok) << result.output.toStdString() << (result.error ? result.error->message.toStdString() : "");
        EXPECT_TRUE(result.output.endsWith(QStringLiteral("alive\n"))) << result.output.toStdString();
        EXPECT_EQ(r.session.status(), RSession::Status::idle());
    }
    // 1 + 2, printed without a line feed. Had R been restarted in between, the variables would be
    // gone and this would fail.
    EXPECT_EQ(r.run(QStringLiteral("cat(kept1 + kept2)")).output, QStringLiteral("3"));
    EXPECT_TRUE(r.payloads<SessionEvent::Exited>().isEmpty());
    const QString errors = [&] {
        QString text;
        for (const auto &e : r.payloads<SessionEvent::Stderr>())
            text += e.text;
        return text;
    }();
    // The report is not swallowed either: as the session goes on, its text is passed along as
    // ordinary standard error.
    EXPECT_TRUE(errors.contains(QStringLiteral("caught segfault"))) << "shown as the text it is";
}
