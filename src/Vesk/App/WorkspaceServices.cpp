// The small questions editors and panes ask the live R session: what
// completes the text being typed and a function's signature.
#include "App/Workspace.h"

#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace vesk {

namespace {

std::optional<CompletionResult> completionFrom(const JSONValue &reply)
{
    const JSONValue::Array *elements = reply["items"].array();
    if (!elements)
        return std::nullopt;
    CompletionResult result;
    result.token = reply["token"].string().value_or(QString());
    for (const JSONValue &element : *elements) {
        const std::optional<QString> text = element["text"].string();
        if (!text)
            continue;
        result.items.append({*text, CompletionItem::kindOrOther(element["kind"].string()), std::nullopt});
    }
    return result;
}

} // namespace

void Workspace::complete(const QString &line, QObject *context,
                         std::function<void(std::optional<CompletionResult>)> reply)
{
    // No completion while R runs code, waits for input, debugs or is down.
    if (!m_session.runsNoUserCode()) {
        reply(std::nullopt);
        return;
    }
    m_session.request(QStringLiteral("complete"), {RArgument(line)}, {}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? completionFrom(*answer) : std::nullopt);
                      });
}

void Workspace::signature(const QString &name, QObject *context, std::function<void(std::optional<QString>)> reply)
{
    if (!m_session.runsNoUserCode()) {
        reply(std::nullopt);
        return;
    }
    m_session.request(QStringLiteral("signature"), {RArgument(name)}, {}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? (*answer)["signature"].string() : std::nullopt);
                      });
}

} // namespace vesk
