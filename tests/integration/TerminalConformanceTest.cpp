// What R's packages print (cli's progress bars and symbols, testthat's
// reporter, pillar's footers, str()'s tabs, cli's rules, rlang's errors)
// as the console shows it on screen, held against the screen of a UTF-8
// terminal running R on the same code: the final screen, not the stream.
#include "../Vesk/Screens.h"
#include "LiveWorkspace.h"
#include "TerminalScreen.h"

#include "App/ConsoleSession.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Controls/ConsoleTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

using namespace vesk;
using test::LiveWorkspace;

namespace {

// The rows a text view draws, each character at the column its position
// on screen stands for: what the console shows, read as a terminal's cells.
QStringList drawnRows(ConsoleTextView *view)
{
    QTextDocument *document = view->document();
    document->documentLayout()->documentSize();
    const qreal advance = QFontMetricsF(document->defaultFont()).horizontalAdvance(QLatin1Char(' '));
    QStringList rows;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout *layout = block.layout();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            QString row;
            int column = 0;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            finder.setPosition(line.textStart());
            const qsizetype end = line.textStart() + line.textLength();
            for (qsizetype at = line.textStart(); at < end;) {
                qsizetype next = finder.toNextBoundary();
                if (next <= at || next > end)
                    next = std::min<qsizetype>(end, at + 1);
                if (text[at] != u'\t' && text[at] != QChar::LineSeparator) {
                    const int wanted = int(std::lround(line.cursorToX(int(at)) / advance));
                    for (; column < wanted; ++column)
                        row += u' ';
                    row += text.mid(at, next - at);
                    ++column;
                }
                at = next;
            }
            while (row.endsWith(u' '))
                row.chop(1);
            rows.append(row);
        }
    }
    return rows;
}

// An error as a card shows it: its title, then its message's lines.
QStringList cardRows(const QString &title, const QString &message)
{
    QStringList rows{QStringLiteral("[card] ") + title};
    if (!message.isEmpty())
        rows += message.split(u'\n');
    return rows;
}

// The terminal's rows with R's error, from its first line on, taken apart
// as the card shows it: "Error in f() : text", "Error in `f()`:" (rlang's
// header, its text below), "Error: text" or "Error:".
QStringList withErrorAsCard(QStringList rows)
{
    static const QRegularExpression base(QStringLiteral("^(Error in .*) : (.*)$"));
    static const QRegularExpression header(QStringLiteral("^(Error(?: in .*)?):$"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].startsWith(QStringLiteral("Error")))
            continue;
        QString title;
        QStringList message;
        if (const auto m = base.match(rows[i]); m.hasMatch()) {
            title = m.captured(1);
            message.append(m.captured(2));
        } else if (const auto h = header.match(rows[i]); h.hasMatch()) {
            title = h.captured(1);
        } else if (rows[i].startsWith(QStringLiteral("Error: "))) {
            title = QStringLiteral("Error");
            message.append(rows[i].mid(7));
        } else {
            continue;
        }
        message += rows.mid(i + 1);
        return rows.first(i) + cardRows(title, message.join(u'\n'));
    }
    return rows;
}

struct ConsoleOnScreen {
    LiveWorkspace w;
    ConsolePane pane{*w.workspace};
    int columns = 0;

    ConsoleOnScreen()
    {
        pane.resize(820, 900);
        pane.show();
        w.workspace->startR(false);
        EXPECT_TRUE(w.idle());
        columns = int(w.workspace->consoleSession().columns());
        EXPECT_TRUE(test::waitUntil(
            [&] { return w.run(QStringLiteral("cat(getOption('width'))")).output.toInt() == columns; }, 30000));
    }

    // The rows of the cell of `code` as they are drawn on screen.
    QStringList shown(const QString &code)
    {
        w.run(code);
        test::waitUntil([&] { return !w.workspace->console().isFlushScheduled(); });
        test::pumpEvents(60);
        pane.transcript()->refreshNow();
        test::pumpEvents(20);
        const ConsoleModel::Cell *cell = w.cellOf(code);
        if (!cell)
            return {QStringLiteral("(no cell)")};
        QStringList rows;
        for (const ConsoleRow &row : pane.transcript()->rows()) {
            if (row.cell.id != cell->id)
                continue;
            ConsoleRowView *view = pane.transcript()->rowView(row.id);
            if (!view) {
                rows.append(QStringLiteral("(a row without a view)"));
                continue;
            }
            ConsoleItemView *item = view->itemView();
            if (!item)
                continue;
            // A card's message as drawn: R wrapped it at the console's
            // width, which the card must not wrap again.
            if (ErrorCard *card = item->errorCard())
                rows += QStringList{QStringLiteral("[card] ") + card->titleText()} + drawnRows(card->messageView());
            else if (item->textView())
                rows += drawnRows(item->textView());
        }
        return rows;
    }
    // The transcript's start and its end, in both appearances.
    void save(const QString &name)
    {
        test::inBothAppearances([&](const QString &suffix) {
            QScrollBar *bar = pane.transcript()->verticalScrollBar();
            for (const auto &[part, value] : {std::pair{"-start", 0}, std::pair{"", bar->maximum()}}) {
                bar->setValue(value);
                test::pumpEvents(60);
                pane.transcript()->refreshNow();
                test::saveScreen(pane, name + QLatin1String(part) + suffix);
            }
        });
    }
};

struct TerminalCase {
    const char *name;
    QString code;
};

// Both sides start the same way: R's width, a progress bar shown at
// once, the packages and data the cases use.
const QString caseSetup = QStringLiteral(
    "options(cli.progress_show_after = 0)\n"
    "suppressMessages({ library(dplyr); library(testthat) })\n"
    "orders <- data.frame(store = c('Bath', 'York'), n = 1:2)\n"
    "crunch <- function(clear) {\n"
    "  cli::cli_progress_bar(format = 'Crunching {cli::pb_bar} {cli::pb_percent}', total = 16, clear = clear)\n"
    "  for (i in 1:16) { Sys.sleep(0.03); cli::cli_progress_update() }\n"
    "}\n");

void expectTheTerminalsScreen(ConsoleOnScreen &c, const QList<TerminalCase> &cases)
{
    c.w.run(caseSetup);
    for (const TerminalCase &t : cases) {
        SCOPED_TRACE(t.name);
        const QString terminal = test::writtenInTerminal(
            QStringLiteral("options(width = %1)\n").arg(c.columns) + caseSetup + t.code, c.columns);
        EXPECT_EQ(c.shown(t.code), withErrorAsCard(test::screenOf(terminal, c.columns)))
            << "the terminal's stream: " << terminal.toStdString();
    }
}

} // namespace

TEST(TerminalConformance, TheScreenEmulationActsAsATerminal)
{
    // The few terminal rules the comparisons lean on.
    EXPECT_EQ(test::screenOf(QStringLiteral("abc\rX\r\n\x1b[?25l\rline\x1b[32m two\x1b[39m\r\rl\x1b[K\n"), 10),
              (QStringList{"Xbc", "l"}));
    EXPECT_EQ(test::screenOf(QStringLiteral("ab\tc\r\n1234567890\r\n12345678901\r\nx\ny\r\n"), 10),
              (QStringList{"ab      c", "1234567890", "1234567890", "1", "x", " y"}));
}

TEST(TerminalConformance, ProgressAndStatusLinesRedrawInPlace)
{
    ConsoleOnScreen c;
    QTemporaryDir tests;
    const QString file = tests.filePath(QStringLiteral("test_revenue.R"));
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("test_that('revenue adds up', expect_equal(1 + 1, 2))\n"
                 "test_that('stores are named', { expect_true(TRUE); expect_length(1:2, 2) })\n"
                 "test_that('totals', { Sys.sleep(0.1); expect_equal(sum(1:3), 6) })\n");
    source.close();
    expectTheTerminalsScreen(
        c, {
               {"a cli progress bar that stays", QStringLiteral("crunch(FALSE)")},
               {"a cli progress bar that clears itself", QStringLiteral("crunch(TRUE); cat('crunched\\n')")},
               {"testthat's reporter",
                QStringLiteral("testthat::test_file('%1')").arg(file)},
           });
    c.save(QStringLiteral("console-progress"));
}

TEST(TerminalConformance, SymbolsTabsRulesAndErrorsAsInATerminal)
{
    ConsoleOnScreen c;
    expectTheTerminalsScreen(
        c, {
               {"a tibble's footer", QStringLiteral("tibble::as_tibble(mtcars)")},
               {"cli's symbols",
                QStringLiteral("cli::cli_alert_info('info'); cli::cli_alert_danger('danger'); "
                               "cli::cli_alert_success('success'); cli::cli_li('item'); cli::cat_line(cli::symbol$bullet, "
                               "' ', cli::symbol$line, cli::symbol$cross)")},
               {"str() of a nested list",
                QStringLiteral("str(list(a = 1, b = list(c = 'x', d = data.frame(p = 1:2, q = c('u', 'v')))))")},
               {"a cli rule at the width", QStringLiteral("cli::rule(left = 'Testing test_revenue.R', line = 2)")},
               {"dplyr's error in a group", QStringLiteral("mutate(group_by(orders, store), z = -store)")},
               {"rlang's bullets", QStringLiteral("rlang::abort(c('Top', i = 'info', x = 'cross'))")},
               {"cli's error", QStringLiteral("f <- function(path) cli::cli_abort('Can\\'t find {.file {path}}.'); f('a.csv')")},
               // Two columns short of the width with rlang's "! ".
               {"rlang's long message",
                QStringLiteral("rlang::abort(substr(strrep('The orders table has no column of that name. ', 9), 1, "
                               "getOption('width') - 4))")},
               {"cli's long bullet",
                QStringLiteral("g <- function(n) cli::cli_abort(c('Can\\'t total the orders.', i = paste('The column', "
                               "'{.field revenue} has {n} missing values; drop them with {.code tidyr::drop_na()} or "
                               "give {.arg na.rm} = TRUE to every sum of it.'))); g(12)")},
               {"an error of base R", QStringLiteral("f <- function(x) log(x); f('a')")},
               {"an error without a call", QStringLiteral("stop('plain')")},
           });
    c.save(QStringLiteral("console-symbols-and-errors"));
}

// A line too long for one piece of output wraps as the one line it is, and
// controls that a terminal acts on without drawing leave nothing.
TEST(TerminalConformance, LongLinesAndUndrawnControlsAsInATerminal)
{
    ConsoleOnScreen c;
    expectTheTerminalsScreen(
        c, {
               {"a line of several pieces", QStringLiteral("cat(strrep('x', 2500), '\\n', sep = '')")},
               {"a long line of words", QStringLiteral("cat('total:', strrep('7', 2600), 'end\\n')")},
               {"controls a terminal does not draw", QStringLiteral("cat('A\\033[2J\\a\\r\\bB\\n')")},
           });
    c.save(QStringLiteral("console-long-line"));
}
