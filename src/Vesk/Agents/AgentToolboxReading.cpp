// The reading tools of AgentToolbox: they look at the live session and
// change nothing. The object tools send only exact names and plain
// references to R, which resolves them without evaluating other code.
#include "Agents/AgentToolbox.h"

#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "Console/ConsoleModel.h"
#include "GraphemeText.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/HelpModel.h"
#include "Panes/PlotStore.h"
#include "R/RPackage.h"
#include "R/REnvObject.h"
#include "R/RArgument.h"
#include "R/RReference.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Script and help text are cut at their limits here, counted in user-perceived characters and
// followed by a mark. The console limit is handed to transcript() instead.
constexpr qsizetype scriptLimit = 60000;
constexpr qsizetype helpLimit = 30000;
constexpr qsizetype consoleLimit = 12000;

// An argument that is not a string gives none, which leaves each caller to choose between an
// error, as for `topic`, and a default, as for `filter`.
std::optional<QString> stringArgument(const JSONValue &arguments, const char *name)
{
    return arguments[name].string();
}

// A cell or a header name in one tab-separated field, appended to `out`:
// what could end the field or the row is written as an escape. Most cells
// have none and go in whole.
void appendField(QString &out, QStringView text)
{
    // The backslash is escaped along with the separators. Otherwise a cell holding a backslash and
    // an n would read the same as one holding a line break.
    const auto special = [](QChar c) {
        return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
    };
    if (std::none_of(text.begin(), text.end(), special)) {
        out += text;
        return;
    }
    // A cell of a, tab, b comes out as four characters, a\tb, and so stays one field.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
}

} // namespace

std::optional<qint64> AgentToolbox::integerArgument(const JSONValue &value)
{
    const std::optional<double> number = value.number();
    // Converting a double outside the range of qint64 is undefined behaviour, as it is for NaN and
    // infinity. The bound lies just below 2^63, which is about 9.22e18.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(*number));
}

// The gate in front of inspect() and getData(): it returns the expression unchanged or an error
// for the agent. Success also means that there is a context, which is why both callers use
// context() without a test of their own.
Result<QString> AgentToolbox::checkedExpression(const JSONValue &arguments) const
{
    const std::optional<QString> expression = stringArgument(arguments, "expression");
    if (!expression || !context() || expression->trimmed().isEmpty())
        return Error{QStringLiteral("Missing expression.")};
    // Exact object names are accepted before the form is checked. An object called `my data` is no
    // plain reference, yet it can be read because the environment lists it. The comparison is with
    // the untrimmed text, so a stray space prevents a match.
    for (const REnvObject &object : context()->environment()) {
        if (object.name == *expression)
            return *expression;
    }
    if (RReference::isPlainReference(*expression))
        return *expression;
    // The advice depends on the profile, so that an agent without the right to run code is not
    // sent to a tool it cannot use. With no thread the answer is the cautious one.
    const bool runsCode = m_thread && m_thread->profile().has(AgentCapability::RunCode);
    return Error{u'`' + *expression
                 + QStringLiteral("` is not a plain object reference. inspect_object and get_data only read names "
                                  "and references such as df, df$col, results[[\"model\"]] or stats::lm, and never "
                                  "run code. ")
                 + (runsCode ? QStringLiteral("To compute it, use run_r_code.")
                             : QStringLiteral("You cannot run code; show the user the R code instead."))};
}

// Asks the session to describe one object and lays the reply out as titled sections. The callback
// uses only what it captured, the name and `done`, and touches no member of the toolbox.
void AgentToolbox::inspect(const JSONValue &arguments, const MCPToolCompletion &done)
{
    const Result<QString> expression = checkedExpression(arguments);
    if (!expression) {
        done(MCPToolResult::error(expression.error().message));
        return;
    }
    context()->session.request(
        QStringLiteral("inspect"), {RArgument(*expression)}, {}, this,
        [expression = *expression, done](const Result<JSONValue> &reply) {
            if (!reply) {
                done(MCPToolResult::error(reply.error().message));
                return;
            }
            // An R object can have several classes. They are joined with slashes, so a tibble
            // reads as tbl_df/tbl/data.frame.
            QStringList classes;
            if (const JSONValue::Array *list = (*reply)["class"].array()) {
                for (const JSONValue &name : *list) {
                    if (const std::optional<QString> text = name.string())
                        classes << *text;
                }
            }
            QString text = u'`' + expression + QStringLiteral("`: ") + classes.join(u'/');
            // The str() section is written even when its text is missing; the summary and head
            // sections appear only when they have something to show.
            text += QStringLiteral("\n\nstr():\n") + (*reply)["str"].string().value_or(QString());
            if (const std::optional<QString> summary = (*reply)["summaryText"].string(); summary && !summary->isEmpty())
                text += QStringLiteral("\n\nsummary():\n") + *summary;
            if (const std::optional<QString> head = (*reply)["head"].string(); head && !head->isEmpty())
                text += QStringLiteral("\n\nhead():\n") + *head;
            done(MCPToolResult::text(text));
        });
}

// Reads one page of rows and returns them as tab-separated text under a line that says which part
// of the data it is. Bad paging values are corrected, not refused.
void AgentToolbox::getData(const JSONValue &arguments, const MCPToolCompletion &done)
{
    const Result<QString> expression = checkedExpression(arguments);
    if (!expression) {
        done(MCPToolResult::error(expression.error().message));
        return;
    }
    // A missing or negative offset starts at the first row.
    const qint64 offset = std::max<qint64>(integerArgument(arguments["offset"]).value_or(0), 0);
    // Without a usable limit 50 rows are read; 500 becomes 200 and 0 becomes 1. The schema in
    // AgentToolboxTable.cpp states the same range, so change both together.
    const qint64 limit = std::clamp<qint64>(integerArgument(arguments["limit"]).value_or(50), 1, 200);
    const QString filter = stringArgument(arguments, "filter").value_or(QString());
    // Recorded before the request goes out, so the expression is in the set even if the read then
    // fails.
    m_dataReads.insert(*expression);
    context()->session.request(
        QStringLiteral("data"), {RArgument(*expression)},
        {{QStringLiteral("offset"), RArgument(offset)},
         {QStringLiteral("limit"), RArgument(limit)},
         {QStringLiteral("filter"), RArgument(filter)},
         {QStringLiteral("reference"), RArgument(true)},
         // An agent reads the values themselves, not R's rounded display.
         {QStringLiteral("exact"), RArgument(true)}},
        this, [offset, done](const Result<JSONValue> &reply) {
            if (!reply) {
                done(MCPToolResult::error(reply.error().message));
                return;
            }
            // The cells arrive by column: the outer array has one entry per column, and each of
            // these holds the values of the page's rows.
            const JSONValue::Array *cells = (*reply)["cells"].array();
            QList<qint64> rows;
            // The labels come from the reply, and their number decides how many lines the table
            // gets. An entry that is not a number is skipped.
            if (const JSONValue::Array *numbers = (*reply)["rows"].array()) {
                for (const JSONValue &number : *numbers) {
                    if (const std::optional<qint64> row = integerArgument(number))
                        rows << *row;
                }
            }
            // The size before and after the filter. If the reply gives no filtered count, the
            // total stands in, and the text below then speaks of no filter.
            const qint64 total = integerArgument((*reply)["total"]).value_or(0);
            const qint64 filtered = integerArgument((*reply)["filtered"]).value_or(total);

            // The table grown in one text: a list for every row took as
            // long as the rest of the call.
            QString table = QStringLiteral("row");
            if (const JSONValue::Array *columns = (*reply)["columns"].array()) {
                for (const JSONValue &column : *columns) {
                    if (const std::optional<QString> name = column["name"].string()) {
                        table += u'\t';
                        appendField(table, *name);
                    }
                }
            }
            // A guess that spares repeated growth: 8 characters for each row number and 12 for
            // each cell. With 50 rows and 5 columns that is 50 * (8 + 60) = 3400 more. A wrong
            // guess costs time or memory but cuts nothing off.
            table.reserve(table.size() + rows.size() * (8 + (cells ? cells->size() * 12 : 0)));
            static const QString na = QStringLiteral("NA");
            for (qsizetype i = 0; i < rows.size(); ++i) {
                table += u'\n';
                table += QString::number(rows.at(i));
                if (!cells)
                    continue;
                // Walks across the columns at position i to put one row together. The tab comes
                // before each cell, as the row number is already written.
                for (const JSONValue &column : *cells) {
                    table += u'\t';
                    // A value that is not a string is written as NA, which keeps the later cells
                    // of the row under their own headers.
                    if (const std::optional<QString> value = column[i].string())
                        appendField(table, *value);
                    else
                        table += na;
                }
            }
            // With 1000 rows, 120 of them matching, offset 50 and 50 rows read, this gives "120 of
            // 1000 rows match the filter; showing 51–100."
            QString text = QString::number(filtered) + QStringLiteral(" of ") + QString::number(total)
                + QStringLiteral(" rows");
            if (filtered != total)
                text += QStringLiteral(" match the filter");
            // No match at all is told apart from a page beyond the end. With 120 matches and
            // offset 200 the agent reads "none from row 201", and can ask again with a smaller
            // offset. The offset counts from 0 and the text from 1.
            if (filtered == 0)
                text += QStringLiteral("; no rows match.");
            else if (rows.isEmpty())
                text += QStringLiteral("; none from row ") + QString::number(offset + 1) + u'.';
            else
                text += QStringLiteral("; showing ") + QString::number(offset + 1) + u'\u2013'
                    + QString::number(offset + rows.size()) + u'.';
            text += u'\n' + table;
            done(MCPToolResult::text(text));
        });
}

// Finds the page, has its picture drawn if the workspace can do that, and answers with a line of
// text and the image.
void AgentToolbox::viewPlot(const JSONValue &arguments, const MCPToolCompletion &done)
{
    if (!context()) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    const PlotStore &plots = context()->plots;
    const QList<PlotStore::Page> &pages = plots.pages();
    // Having no plots is a plain answer, not an error. The return is also needed by the next step,
    // which evaluates pages.last() even when a page number was given.
    if (pages.isEmpty()) {
        done(MCPToolResult::text(QStringLiteral("There are no plots yet.")));
        return;
    }
    // The requested page comes first, then the one selected in the pane, then the newest in the
    // list. The number is a page's id and not its position in the history.
    const qint64 n = integerArgument(arguments["page"]).value_or(plots.selectedPage().value_or(pages.last().id));
    const auto page = std::find_if(pages.begin(), pages.end(), [n](const PlotStore::Page &p) { return p.id == n; });
    // The error names the ids that exist, so the agent can correct its call without another
    // question.
    if (page == pages.end()) {
        QStringList ids;
        for (const PlotStore::Page &p : pages)
            ids << QString::number(p.id);
        done(MCPToolResult::error(QStringLiteral("No plot ") + QString::number(n) + QStringLiteral(". Available: ")
                                  + ids.join(QStringLiteral(", ")) + u'.'));
        return;
    }
    // R recorded the page; its picture may still be to draw.
    const std::shared_ptr<const AgentContext> shared = m_context;
    // May run after the drawing is done, so it keeps the id and looks the page up again instead of
    // holding on to a reference into the list. Its flag is ignored, as the image file itself shows
    // whether there is a picture.
    const auto answer = [shared, n, done](bool) {
        const AgentContext *live = AgentContext::live(shared);
        const PlotStore::Page *found = live ? live->plots.page(n) : nullptr;
        const std::optional<QByteArray> png =
            found ? pngData(found->file.toLocalFile(), plotImageSize) : std::nullopt;
        // Past this test `live` cannot be null, because an image is only read from a page found
        // through it. The text below relies on that.
        if (!png) {
            done(MCPToolResult::error(QStringLiteral("Could not read the plot image.")));
            return;
        }
        done(MCPToolResult{{MCPContent::text(QStringLiteral("Plot ") + QString::number(n) + QStringLiteral(" (")
                                             + QString::number(live->plots.pages().size())
                                             + QStringLiteral(" in history).")),
                            MCPContent::image(*png, QStringLiteral("image/png"))},
                           false});
    };
    if (context()->drawPlot)
        context()->drawPlot(n, nullptr, answer);
    else
        answer(true);
}

// Returns the selected script with its title, place, cursor line, selection and numbered lines. A
// missing workspace and a selected item that is no script give the same plain answer.
void AgentToolbox::readScript(const MCPToolCompletion &done)
{
    const std::optional<OpenItem> selected = context() ? context()->documents.selected() : std::nullopt;
    if (!selected || !selected->isScript()) {
        done(MCPToolResult::text(QStringLiteral("No script is open.")));
        return;
    }
    const EditorDocument &document = *selected->script();
    const QStringList lines = document.text().split(u'\n');
    QStringList numbered;
    numbered.reserve(lines.size());
    for (qsizetype k = 0; k < lines.size(); ++k)
        numbered << QString::number(k + 1).rightJustified(4, u' ') + QStringLiteral("  ") + lines.at(k);
    QString body = numbered.join(u'\n');
    // The limit covers the numbered text, so the added numbers count towards it. The header and
    // the selection are added later and stay outside it.
    if (GraphemeText::isLongerThan(body, scriptLimit))
        body = GraphemeText::prefix(body, scriptLimit) + QStringLiteral("\n\u2026 (truncated)");

    const CodeEditorController &controller = document.controller();
    QString selection;
    // There may be no editing session for the document; then the selection stays empty and its
    // section is left out.
    if (EditorSession *session = controller.session()) {
        const TextRange range = session->selection();
        selection = session->text().mid(range.location, range.length);
    }
    QString text = QStringLiteral("Script: ") + document.title();
    // "Unsaved" means that the document has no file yet. It says nothing about pending changes to
    // a script that has one.
    text += document.url() ? QStringLiteral(" (") + document.url()->toLocalFile() + u')' : QStringLiteral(" (unsaved)");
    text += QStringLiteral("\nCursor line: ") + QString::number(controller.cursorLine());
    if (!selection.isEmpty())
        text += QStringLiteral("\nSelection:\n```\n") + selection + QStringLiteral("\n```");
    text += QStringLiteral("\n\n") + body;
    done(MCPToolResult::text(text));
}

// Looks up a topic, in one package if the agent names it. The answer comes through a callback, and
// an absent text is turned into an error that repeats the topic.
void AgentToolbox::readHelp(const JSONValue &arguments, const MCPToolCompletion &done)
{
    const std::optional<QString> topic = stringArgument(arguments, "topic");
    if (!topic || !context()) {
        done(MCPToolResult::error(QStringLiteral("Missing topic.")));
        return;
    }
    context()->help.text(*topic, stringArgument(arguments, "package"), this,
                         [topic = *topic, done](const std::optional<QString> &text) {
                             if (!text) {
                                 done(MCPToolResult::error(QStringLiteral("No help found for ") + topic + u'.'));
                                 return;
                             }
                             if (GraphemeText::isLongerThan(*text, helpLimit))
                                 done(MCPToolResult::text(GraphemeText::prefix(*text, helpLimit)
                                                          + QStringLiteral("\n\u2026")));
                             else
                                 done(MCPToolResult::text(*text));
                         });
}

// Two bounds apply at once: the number of cells, 12 by default and kept within 1 to 50, and the
// limit on the length of the transcript.
void AgentToolbox::readConsole(const JSONValue &arguments, const MCPToolCompletion &done)
{
    if (!context()) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    const qint64 cells = std::clamp<qint64>(integerArgument(arguments["cells"]).value_or(12), 1, 50);
    const QString text = context()->console.transcript(cells, consoleLimit);
    done(MCPToolResult::text(text.isEmpty() ? QStringLiteral("The console is empty.") : text));
}

// Asks R for its packages and returns one line for each. The filter is applied here and not in R,
// so the whole listing is fetched each time.
void AgentToolbox::listPackages(const JSONValue &arguments, const MCPToolCompletion &done)
{
    if (!context()) {
        done(MCPToolResult::error(QStringLiteral("R is not running.")));
        return;
    }
    // Lowered once here and compared with lowered names below, so "GG" finds ggplot2. An empty
    // filter keeps all packages.
    const QString filter = stringArgument(arguments, "filter").value_or(QString()).toLower();
    context()->session.request(
        QStringLiteral("packages"), {}, {}, this, [filter, done](const Result<JSONValue> &reply) {
            // A failed request and a listing that cannot be read both become an error result, and
            // end in the same message.
            const Result<QList<RPackage>> packages =
                reply ? RPackage::listFromJson(*reply) : Result<QList<RPackage>>(reply.error());
            if (!packages) {
                done(MCPToolResult::error(QStringLiteral("Could not list packages.")));
                return;
            }
            QStringList lines;
            for (const RPackage &package : *packages) {
                if (!filter.isEmpty() && !package.name.toLower().contains(filter))
                    continue;
                lines << package.name + u' ' + package.version
                        + (package.attached ? QStringLiteral(" (attached)") : QString());
            }
            done(MCPToolResult::text(lines.join(u'\n')));
        });
}

} // namespace vesk
