#include "Views/Assistant/ToolCallSummary.h"

#include "Views/Assistant/MarkdownBlocks.h"
#include "Agents/AgentToolbox.h"

#include <QHash>
#include <QRegularExpression>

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
    static const QHash<QString, QString> symbols{
        {QStringLiteral("run_r_code"), QStringLiteral("play.circle")},
        {QStringLiteral("list_workspace"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("inspect_object"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("get_data"), QStringLiteral("tablecells")},
        {QStringLiteral("view_plot"), QStringLiteral("eye")},
        {QStringLiteral("read_script"), QStringLiteral("doc.text")},
        {QStringLiteral("propose_script_edit"), QStringLiteral("pencil.line")},
        {QStringLiteral("read_help"), QStringLiteral("book.closed")},
        {QStringLiteral("read_console"), QStringLiteral("terminal")},
        {QStringLiteral("install_packages"), QStringLiteral("shippingbox")},
        {QStringLiteral("list_packages"), QStringLiteral("shippingbox")},
    };
    return symbols.value(name, QStringLiteral("wrench"));
}

bool isSkipped(const AgentToolCall &call)
{
    return (call.name == u"run_r_code" || call.name == u"install_packages")
        && call.status == AgentToolCall::Status::Failed && call.result && AgentToolbox::isDeclined(*call.result);
}

QString title(const AgentToolCall &call)
{
    const QString &name = call.name;
    const JSONValue &input = call.input;
    if (isSkipped(call)) {
        AgentToolCall asked = call;
        asked.status = AgentToolCall::Status::Running;
        return QStringLiteral("Skipped: ") + title(asked);
    }
    if (name == u"run_r_code") {
        const std::optional<QString> purpose = stringAt(input, "purpose");
        if (purpose && !purpose->isEmpty())
            return *purpose;
        switch (call.status) {
        case AgentToolCall::Status::Running: return QStringLiteral("Run R code");
        case AgentToolCall::Status::Done: return QStringLiteral("Ran R code");
        case AgentToolCall::Status::Failed: return QStringLiteral("R code failed");
        }
    }
    if (name == u"list_workspace")
        return QStringLiteral("Listed the workspace");
    if (name == u"inspect_object")
        return QStringLiteral("Inspected ") + stringAt(input, "expression").value_or(QStringLiteral("an object"));
    if (name == u"get_data")
        return QStringLiteral("Read rows of ") + stringAt(input, "expression").value_or(QStringLiteral("data"));
    if (name == u"view_plot") {
        QString page;
        if (const JSONValue *member = input.find(u"page")) {
            // Numbers only: a page written as a string names none.
            if (member->kind() == JSONValue::Kind::Number) {
                if (const std::optional<qint64> n = member->toInt())
                    page = QString::number(*n);
            }
        }
        return MarkdownBlocks::trimHorizontal(QStringLiteral("Looked at plot ") + page);
    }
    if (name == u"read_script")
        return QStringLiteral("Read the script");
    if (name == u"propose_script_edit")
        return QStringLiteral("Proposed an edit");
    if (name == u"read_help")
        return QStringLiteral("Read help for ") + stringAt(input, "topic").value_or(QStringLiteral("a topic"));
    if (name == u"read_console")
        return QStringLiteral("Read the console");
    if (name == u"install_packages") {
        // The call waits for the user and then for R: only its end says
        // whether anything was installed.
        switch (call.status) {
        case AgentToolCall::Status::Running: return QStringLiteral("Install packages");
        case AgentToolCall::Status::Done: return QStringLiteral("Installed packages");
        case AgentToolCall::Status::Failed: return QStringLiteral("Packages not installed");
        }
    }
    if (name == u"list_packages")
        return QStringLiteral("Listed packages");
    return name;
}

std::optional<qint64> plotFromResult(const std::optional<QString> &result)
{
    if (!result)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("[Pp]lot (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(*result);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 page = match.captured(1).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(page) : std::nullopt;
}

std::optional<qint64> thumbnailPage(const AgentToolCall &call)
{
    if ((call.name != u"run_r_code" && call.name != u"view_plot") || call.restored)
        return std::nullopt;
    if (call.plotPage)
        return call.plotPage;
    return plotFromResult(call.result);
}

Input input(const JSONValue &input)
{
    if (const std::optional<QString> code = stringAt(input, "code"))
        return Input{Input::Kind::Code, *code};
    if (const JSONValue::Object *members = input.object(); members && !members->isEmpty())
        return Input{Input::Kind::Json, input.serializedText()};
    return {};
}

} // namespace vesk::ToolCallSummary
