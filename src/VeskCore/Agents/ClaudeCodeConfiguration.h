#pragma once

#include "JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// Everything a Claude Code CLI is started with.
struct ClaudeCodeConfiguration {
    QString executable;
    QString workingDirectory;
    QString systemPrompt;
    std::optional<QString> model;
    std::optional<QString> effort;
    // The MCP configuration document; it reaches the CLI only through a
    // private file.
    std::optional<JSONValue> mcpConfig;
    QStringList allowedTools;
    QStringList builtInTools;
    // Passed on even when empty.
    std::optional<QString> resumeSessionID;
    std::optional<QString> name;

    // The CLI's stream-JSON command line; "--mcp-config" only when a file is
    // given. Each value is one argument, never quoted.
    QStringList arguments(const std::optional<QString> &mcpConfigFile) const;

    friend bool operator==(const ClaudeCodeConfiguration &, const ClaudeCodeConfiguration &) = default;
};

} // namespace vesk
