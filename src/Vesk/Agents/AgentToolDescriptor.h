#pragma once

#include "Agents/AgentApproval.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentToolCall.h"
#include "JSONValue.h"
#include "MCP/MCPTool.h"
#include "Required.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vesk {

class AgentToolbox;
class MCPCancellation;

// One tool the agents reach the live session through, with everything the
// program says and does for it: what the agent reads, the handler, the
// status line while a call runs and the transcript row's symbol and title.
// A tool is one row of AgentToolbox::table(); the members without a default
// must be given, so a row that leaves one out does not compile.
struct AgentToolDescriptor {
    // Answers one call on the main thread, once, through `done`.
    using Handler = void (*)(AgentToolbox &toolbox, const JSONValue &arguments,
                             const std::shared_ptr<MCPCancellation> &cancellation, MCPToolCompletion done);
    // The row's one-line title for the call as it stands.
    using Title = QString (*)(const AgentToolCall &call);

    Required<QString> name;
    // What the agent reads of the tool.
    Required<QString> description;
    // The arguments, each name with its schema.
    Required<JSONValue::Object> properties;
    Required<bool> readOnly;
    Required<Handler> handler;
    // The conversation's status line while a call runs.
    Required<QString> activity;
    Required<QString> symbol;
    Required<Title> title;

    QStringList required = {};
    // The capability a profile needs to be offered the tool; none: always.
    std::optional<AgentCapability> capability = std::nullopt;
    // The description ends with the sentence on running code the profile
    // calls for.
    bool addsCodeSentence = false;
    // What a call asks the user before it acts: one the user declined
    // failed, but nothing of it ran.
    std::optional<AgentApproval::Kind> approval = std::nullopt;
    // The transcript's row shows the plot the call drew or looked at.
    bool showsPlot = false;
};

} // namespace vesk
