/*
 * Turns the configuration into the CLI's argument list: fixed flags first, then each optional flag
 * with its value.
 */
#include "Agents/ClaudeCodeConfiguration.h"

namespace vesk {

QStringList ClaudeCodeConfiguration::arguments(const std::optional<QString> &mcpConfigFile) const
{
    // The empty value after "--setting-sources" must stay, or the next flag would be taken as its
    // value. "--tools" is likewise passed even when the list is empty.
    QStringList args{
        QStringLiteral("-p"),
        QStringLiteral("--input-format"), QStringLiteral("stream-json"),
        QStringLiteral("--output-format"), QStringLiteral("stream-json"),
        QStringLiteral("--verbose"),
        QStringLiteral("--include-partial-messages"),
        QStringLiteral("--setting-sources"), QString(),
        QStringLiteral("--disable-slash-commands"),
        QStringLiteral("--strict-mcp-config"),
        QStringLiteral("--system-prompt"), systemPrompt,
        QStringLiteral("--tools"), builtInTools.join(u','),
    };
    if (mcpConfigFile)
        args << QStringLiteral("--mcp-config") << *mcpConfigFile;
    if (!allowedTools.isEmpty())
        args << QStringLiteral("--allowedTools") << allowedTools.join(u',');
    // An empty model or effort counts as unset, so the flag is left out.
    if (model && !model->isEmpty())
        args << QStringLiteral("--model") << *model;
    if (effort && !effort->isEmpty())
        args << QStringLiteral("--effort") << *effort;
    if (resumeSessionID)
        args << QStringLiteral("--resume") << *resumeSessionID;
    if (name)
        args << QStringLiteral("--name") << *name;
    return args;
}

} // namespace vesk
