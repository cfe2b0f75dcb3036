/*
 * Turns one agent tool call into the texts and values its transcript row shows. The functions keep
 * no state and work from what they are passed: the descriptor that AgentToolbox finds under the
 * tool's name supplies the symbol, the title function and the flags, with a fallback for a name
 * that has none. title() builds on isSkipped(), and thumbnailPage() turns to plotFromResult() when
 * the call records no page.
 */
#include "Views/Assistant/ToolCallSummary.h"

#include "Agents/AgentToolbox.h"
#include "GraphemeText.h"

#include <QRegularExpression>

#include <algorithm>

namespace vesk::ToolCallSummary {

namespace {

// A member that is a JSON string; anything else counts as absent.
std::optional<QString> stringAt(const JSONValue &input, const char *key)
{
    const JSONValue *member = input.find(QString::fromLatin1(key));
    return member ? member->string() : std::nullopt;
}

} // namespace

QString symbol(const QString &name)
{
    const AgentToolDescriptor *row = AgentToolbox::descriptor(name);
    return row ? row->symbol.get() : QStringLiteral("wrench");
}

bool isSkipped(const AgentToolCall &call)
{
    const AgentToolDescriptor *row = AgentToolbox::descriptor(call.name);
    return row && row->approval && call.status == AgentToolCall::Status::Failed && call.result
        && AgentToolbox::isDeclined(*call.result);
}

QString title(const AgentToolCall &call)
{
    const AgentToolDescriptor *row = AgentToolbox::descriptor(call.name);
    if (!row)
        return call.name;
    if (isSkipped(call)) {
        // Only the copy is marked Running, so the title function is not handed a failed call and
        // the caller's call stays as it was.
        AgentToolCall asked = call;
        asked.status = AgentToolCall::Status::Running;
        return QStringLiteral("Skipped: ") + row->title.get()(asked);
    }
    return row->title.get()(call);
}

std::optional<qint64> plotFromResult(const std::optional<QString> &result)
{
    if (!result)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("[Pp]lot (\\d+)"));
    // The match is unanchored and takes the first hit: "Saved plot 3, Plot 7" gives 3.
    const QRegularExpressionMatch match = pattern.match(*result);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 page = match.captured(1).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(page) : std::nullopt;
}

std::optional<qint64> thumbnailPage(const AgentToolCall &call)
{
    const AgentToolDescriptor *row = AgentToolbox::descriptor(call.name);
    if (!row || !row->showsPlot || call.restored)
        return std::nullopt;
    if (call.plotPage)
        return call.plotPage;
    return plotFromResult(call.result);
}

QString resultText(const QString &result)
{
    if (!result.contains(u'\t'))
        return result;
    const QStringList lines = result.split(u'\n');
    QStringList shown;
    shown.reserve(lines.size());
    for (qsizetype start = 0; start < lines.size();) {
        if (!lines.at(start).contains(u'\t')) {
            shown << lines.at(start++);
            continue;
        }
        // Each run of neighbouring tabbed lines is a table with widths of its own; a line without
        // a tab ends it.
        qsizetype end = start;
        QList<QStringList> rows;
        QList<qsizetype> widths;
        for (; end < lines.size() && lines.at(end).contains(u'\t'); ++end) {
            rows << lines.at(end).split(u'\t');
            for (qsizetype column = 0; column < rows.last().size(); ++column) {
                const qsizetype width = GraphemeText::count(rows.last().at(column));
                // Rows may differ in length. Columns are visited in order, so a new one is at most
                // one past the end of widths.
                if (column == widths.size())
                    widths << width;
                else
                    widths[column] = std::max(widths.at(column), width);
            }
        }
        for (const QStringList &cells : std::as_const(rows)) {
            QString line;
            for (qsizetype column = 0; column < cells.size(); ++column) {
                line += cells.at(column);
                // For "a\tbb" above "ccc\td" the first width is 3, so "a" gets 3 - 1 + 2 = 4
                // spaces and "ccc" gets 2. The last cell gets none, which leaves no trailing
                // spaces.
                if (column + 1 < cells.size())
                    line += QString(widths.at(column) - GraphemeText::count(cells.at(column)) + 2, u' ');
            }
            shown << line;
        }
        start = end;
    }
    return shown.join(u'\n');
}

Input input(const JSONValue &input)
{
    // With a "code" string present, the other members of the input are not shown.
    if (const std::optional<QString> code = stringAt(input, "code"))
        return Input{Input::Kind::Code, *code};
    if (const JSONValue::Object *members = input.object(); members && !members->isEmpty())
        return Input{Input::Kind::Json, input.serializedText()};
    return {};
}

} // namespace vesk::ToolCallSummary
