// The pure rules of the reply and tool-call views: tool titles, symbols
// and plot pages, the input section, the Run rule, the numeric-column test
// and which links may open.
#include "Views/Assistant/MarkdownTable.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ReplyInline.h"
#include "Views/Assistant/ToolCallSummary.h"
#include "Support/Symbols.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QPalette>

using namespace vesk;

namespace {

// Makes a call without a result. It counts as Done unless a status is given, so the cases below
// name a status only where it changes the outcome.
AgentToolCall call(const QString &name, const JSONValue &input,
                   AgentToolCall::Status status = AgentToolCall::Status::Done)
{
    AgentToolCall made;
    made.id = QStringLiteral("toolu_1");
    made.name = name;
    made.input = input;
    made.status = status;
    return made;
}

// Takes the call by value and returns the changed copy, with its status as it was, so it can wrap
// call() inside a table row.
AgentToolCall answered(AgentToolCall made, const QString &result)
{
    made.result = result;
    return made;
}

} // namespace

// A title may depend on the tool's name, its input, its status and its result, while the symbol
// depends on the name alone. An unknown tool shows its own name with a wrench.
TEST(ToolCallSummary, TitlesAndSymbolsForEveryTool)
{
    using S = AgentToolCall::Status;
    const JSONValue none = JSONValue::object({});
    // The sentence that marks a skipped run. It counts at the start of a failed call's result or
    // behind "Error: ", but not on a call that is Done, whose output may merely quote it.
    const QString declinedRun = QStringLiteral("The user chose not to run this code. Ask what they would like instead.");
    struct Case {
        const char *name;
        AgentToolCall call;
        QString title;
        QString symbol;
    };
    // A purpose counts only if it is a string with text, and then it wins over the status wording;
    // otherwise the status picks "Run R code", "Ran R code" or "R code failed". A page must be a
    // number in range: 2.6 rounds to 3, while "3" as a string and 1e300 leave the title without a
    // number.
    const QList<Case> cases{
        {"purpose", call("run_r_code", JSONValue::object({{"code", "1"}, {"purpose", "Fit a model"}})), "Fit a model", "play.circle"},
        {"purpose of a failed call", call("run_r_code", JSONValue::object({{"purpose", "Fit"}}), S::Failed), "Fit", "play.circle"},
        {"empty purpose", call("run_r_code", JSONValue::object({{"purpose", ""}})), "Ran R code", "play.circle"},
        {"purpose a number", call("run_r_code", JSONValue::object({{"purpose", 3}})), "Ran R code", "play.circle"},
        {"no purpose, running", call("run_r_code", none, S::Running), "Run R code", "play.circle"},
        {"no purpose, failed", call("run_r_code", none, S::Failed), "R code failed", "play.circle"},
        {"input not an object", call("run_r_code", JSONValue("purpose"), S::Failed), "R code failed", "play.circle"},
        {"workspace", call("list_workspace", none), "Listed the workspace", "magnifyingglass"},
        {"inspect", call("inspect_object", JSONValue::object({{"expression", "mtcars"}})), "Inspected mtcars", "magnifyingglass"},
        {"inspect without expression", call("inspect_object", none), "Inspected an object", "magnifyingglass"},
        {"data", call("get_data", JSONValue::object({{"expression", "iris"}})), "Read rows of iris", "tablecells"},
        {"data without expression", call("get_data", none), "Read rows of data", "tablecells"},
        {"data with a number", call("get_data", JSONValue::object({{"expression", 1}})), "Read rows of data", "tablecells"},
        {"plot 3", call("view_plot", JSONValue::object({{"page", 3}})), "Looked at plot 3", "eye"},
        {"plot 2.6", call("view_plot", JSONValue::object({{"page", 2.6}})), "Looked at plot 3", "eye"},
        {"plot \"3\"", call("view_plot", JSONValue::object({{"page", "3"}})), "Looked at plot", "eye"},
        {"plot missing", call("view_plot", none), "Looked at plot", "eye"},
        {"plot too large", call("view_plot", JSONValue::object({{"page", 1e300}})), "Looked at plot", "eye"},
        {"script", call("read_script", none), "Read the script", "doc.text"},
        {"edit", call("propose_script_edit", none), "Proposed an edit", "pencil.line"},
        {"help", call("read_help", JSONValue::object({{"topic", "lm"}})), "Read help for lm", "book.closed"},
        {"help without topic", call("read_help", none), "Read help for a topic", "book.closed"},
        {"console", call("read_console", none), "Read the console", "terminal"},
        {"install waiting or running", call("install_packages", none, S::Running), "Install packages", "shippingbox"},
        {"install", call("install_packages", none), "Installed packages", "shippingbox"},
        {"install failed", call("install_packages", none, S::Failed), "Packages not installed", "shippingbox"},
        {"packages", call("list_packages", none), "Listed packages", "shippingbox"},
        // Skipped at the card: failed for the agent, but nothing ran.
        {"run skipped", answered(call("run_r_code", none, S::Failed), declinedRun),
         "Skipped: Run R code", "play.circle"},
        {"run skipped, with a purpose",
         answered(call("run_r_code", JSONValue::object({{"purpose", "Fit"}}), S::Failed), declinedRun),
         "Skipped: Fit", "play.circle"},
        {"run skipped, wrapped by the CLI", answered(call("run_r_code", none, S::Failed),
                                                    "Error: " + declinedRun),
         "Skipped: Run R code", "play.circle"},
        {"run failed in R", answered(call("run_r_code", none, S::Failed), "Error in f(): bad"), "R code failed",
         "play.circle"},
        {"run done whose output quotes the words", answered(call("run_r_code", none), declinedRun),
         "Ran R code", "play.circle"},
        {"install skipped", answered(call("install_packages", none, S::Failed), "The user declined the installation."),
         "Skipped: Install packages", "shippingbox"},
        {"unknown", call("WebSearch", none), "WebSearch", "wrench"},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure message, which would otherwise show only the two
        // differing strings.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolCallSummary::title(c.call), c.title);
        EXPECT_EQ(ToolCallSummary::symbol(c.call.name), c.symbol);
    }
}

TEST(ToolCallSummary, ThumbnailPageAndInputSection)
{
    const std::optional<QString> twoPlots = QStringLiteral("Drew Plot 12, then plot 3.");
    // The first mention wins, so the result is 12 and not 3, and a capital P is accepted.
    EXPECT_EQ(ToolCallSummary::plotFromResult(twoPlots), 12);
    EXPECT_EQ(ToolCallSummary::plotFromResult(QStringLiteral("no picture")), std::nullopt);
    EXPECT_EQ(ToolCallSummary::plotFromResult(std::nullopt), std::nullopt);
    // "PLOT" in full capitals does not match, and neither does "plot5", because a space must stand
    // before the number.
    EXPECT_EQ(ToolCallSummary::plotFromResult(QStringLiteral("PLOT 4 and plot5")), std::nullopt);
    // Twenty digits do not fit in a 64-bit integer. The page must come back as missing, not as a
    // wrapped or clipped number.
    EXPECT_EQ(ToolCallSummary::plotFromResult(QStringLiteral("plot 99999999999999999999")), std::nullopt);

    AgentToolCall run = call("run_r_code", JSONValue::object({{"code", "plot(1)"}}));
    run.result = twoPlots;
    // With no page of its own the call falls back to its result text, which gives 12. Once
    // plotPage is set to 5 below, that value wins although the text still says 12.
    EXPECT_EQ(ToolCallSummary::thumbnailPage(run), 12);
    run.plotPage = 5;
    EXPECT_EQ(ToolCallSummary::thumbnailPage(run), 5);
    AgentToolCall look = call("view_plot", JSONValue::object({{"page", 5}}));
    look.plotPage = 5;
    EXPECT_EQ(ToolCallSummary::thumbnailPage(look), 5);
    // A restored call gets no thumbnail even though its plotPage is still 5.
    look.restored = true;
    EXPECT_EQ(ToolCallSummary::thumbnailPage(look), std::nullopt);
    // This call has both sources of a page, the result text and plotPage, and still gets none,
    // because get_data is not a tool that shows plots.
    AgentToolCall data = call("get_data", JSONValue::object({{"expression", "x"}}));
    data.result = twoPlots;
    data.plotPage = 2;
    EXPECT_EQ(ToolCallSummary::thumbnailPage(data), std::nullopt);

    // A table's columns stand in line; the lines around it are kept.
    EXPECT_EQ(ToolCallSummary::resultText(QStringLiteral("Rows 1-2 of 32:\nmodel\tmpg\tcyl\nHornet 4 Drive\t21.4\t6\n"
                                                         "Mazda RX4\t21\t6\nend")),
              QStringLiteral("Rows 1-2 of 32:\nmodel           mpg   cyl\nHornet 4 Drive  21.4  6\nMazda RX4       21    6\nend"));
    // Each column is as wide as its longest cell plus two spaces: above, "Hornet 4 Drive" has 14
    // characters, so mpg starts at offset 16. A line without tabs ends the table, so here "a" is
    // padded to 3 and the last row separately to 4. Accented letters count as one character each,
    // not by their bytes.
    EXPECT_EQ(ToolCallSummary::resultText(QStringLiteral("a\tb\nshort\n\u00E9\u00E9\tc")),
              QStringLiteral("a  b\nshort\n\u00E9\u00E9  c"));
    EXPECT_EQ(ToolCallSummary::resultText(QStringLiteral("no tabs at all")), QStringLiteral("no tabs at all"));

    using Input = ToolCallSummary::Input;
    // A string under "code" is shown as code, and the other fields, such as the purpose, are left
    // out.
    EXPECT_EQ(ToolCallSummary::input(JSONValue::object({{"code", "x <- 1"}, {"purpose", "p"}})),
              (Input{Input::Kind::Code, "x <- 1"}));
    // With a number under "code" the whole object is shown as compact JSON instead. Its keys come
    // out sorted, b before code, and the slash is not escaped.
    EXPECT_EQ(ToolCallSummary::input(JSONValue::object({{"code", 1}, {"b", "a/b"}})),
              (Input{Input::Kind::Json, "{\"b\":\"a/b\",\"code\":1}"}));
    // An empty object, an array and a bare string all give a default Input, so there is no section
    // to show.
    EXPECT_EQ(ToolCallSummary::input(JSONValue::object({})), Input{});
    EXPECT_EQ(ToolCallSummary::input(JSONValue::array({1, 2})), Input{});
    EXPECT_EQ(ToolCallSummary::input(JSONValue("code")), Input{});
}

TEST(MarkdownView, RunRule)
{
    // A block without a language counts as R, and a bare r matches in either case. A chunk header
    // in braces needs the lower-case r and may carry options. Spaces are not trimmed, so " r" is
    // refused.
    const QList<std::pair<QString, bool>> cases{
        {"", true}, {"r", true}, {"R", true}, {"{r, echo=FALSE}", true},
        {"{R}", false}, {"rscript", false}, {"python", false}, {" r", false},
    };
    for (const auto &[language, shows] : cases) {
        SCOPED_TRACE(language.toStdString());
        EXPECT_EQ(MarkdownView::showsRun(language), shows);
    }
}

TEST(MarkdownTable, NumericColumns)
{
    // Builds two-column rows with fixed text in column 0 and the tested value in column 1, which
    // is why the cases ask about index 1. No values means no rows.
    auto column = [](QStringList values) {
        QList<QStringList> rows;
        for (const QString &value : values)
            rows.append({QStringLiteral("label"), value});
        return rows;
    };
    struct Case {
        const char *name;
        QStringList values;
        bool numeric;
    };
    // Empty cells are ignored, but at least one number must remain, so an all-empty column and a
    // table without rows are not numeric. A single other cell spoils the column: 12 followed by
    // n/a fails. Commas, a percent sign and a dollar sign are allowed around digits but mean
    // nothing alone. Spaces, parentheses, units and the Unicode minus are refused.
    const QList<Case> cases{
        {"grouping, percent, dollar and empty", {"1,234", "56%", "", "$7.50", ""}, true},
        {"number forms", {"1e3", "-4.5", "0x1F", "inf", "NaN", "+2", "Infinity"}, true},
        {"with n/a", {"12", "n/a"}, false},
        {"all empty", {"", ""}, false},
        {"no rows", {}, false},
        {"lone percent", {"%", ""}, false},
        {"lone dollar", {"$"}, false},
        {"space inside", {"1 000"}, false},
        {"leading space", {" 1"}, false},
        {"parentheses", {"(5)"}, false},
        {"two points", {"1.2.3"}, false},
        {"unit", {"12 kg"}, false},
        {"Unicode minus", {"\u22125"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownTable::numeric(column(c.values), 1), c.numeric);
    }
    // Rows too short for the column are skipped; each column on its own.
    const QList<QStringList> mixed{{"a", "1"}, {"b"}, {"c", "2"}};
    // The row holding only "b" has no cell at index 1, so 1 and 2 decide the answer. Column 0
    // holds a, b and c and is judged without regard to its neighbour.
    EXPECT_TRUE(MarkdownTable::numeric(mixed, 1));
    EXPECT_FALSE(MarkdownTable::numeric(mixed, 0));
}

TEST(ReplyInline, OnlyWebAndMailLinksOpen)
{
    const QList<std::pair<QString, bool>> cases{
        {"http://example.org", true},
        {"https://cran.r-project.org/web/packages", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"x-vesk-open://anything", false},
        {"vscode://file/etc", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
    };
    for (const auto &[address, opens] : cases) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(ReplyInline::opensLink(QUrl(address)), opens);
    }
    // A link that may not open is plain text: no anchor on it.
    const StyledText styled = ReplyInline::styled(
        QStringLiteral("[web](https://a.org) and [file](file:///etc/passwd)"), QPalette());
    // Only the link texts remain. "web" takes offsets 0 to 2 and " and " 3 to 7, so "file" starts
    // at 8 and offset 9 used below lies inside it.
    EXPECT_EQ(styled.text, QStringLiteral("web and file"));
    EXPECT_TRUE(styled.formatAt(0).isAnchor());
    EXPECT_EQ(styled.formatAt(0).anchorHref(), QStringLiteral("https://a.org"));
    EXPECT_FALSE(styled.formatAt(9).isAnchor());
    // The refused link must have no foreground brush either, so it cannot look like a link that
    // does nothing when clicked.
    EXPECT_FALSE(styled.formatAt(9).foreground().style() != Qt::NoBrush);
}

TEST(AssistantSymbols, EveryNamedSymbolIsBundled)
{
    // Written out by hand, so a symbol that a view starts to use is covered only once it is added
    // here. The symbols expected in the tool-call table above are all among them.
    const QStringList names{"bolt.fill", "bolt.slash", "person.2", "chevron.down", "chevron.up", "chevron.right",
                            "square.and.pencil", "xmark", "magnifyingglass", "info.circle", "arrow.turn.down.right",
                            "play.fill", "play.circle", "text.insert", "doc.on.doc", "checkmark", "tablecells",
                            "tablecells.badge.ellipsis", "eye", "doc.text", "pencil.line", "book.closed", "terminal",
                            "shippingbox", "wrench", "exclamationmark.triangle", "exclamationmark.triangle.fill",
                            "text.alignleft", "chart.xyaxis.line", "chart.bar.xaxis", "paperclip", "arrow.up.and.down",
                            "plus", "stop.fill", "arrow.up", "arrow.clockwise", "checklist", "graduationcap",
                            "paintbrush.pointed", "doc.richtext"};
    // EXPECT lets the loop go on after a miss, so one run names all the symbols that are absent.
    for (const QString &name : names)
        EXPECT_TRUE(Symbols::has(name)) << name.toStdString();
}
