#pragma once

#include <QLoggingCategory>

namespace vesk {

// The diagnostics a bug report needs, off by default: switch them on with
// QT_LOGGING_RULES="vesk.*.debug=true" (or one area, "vesk.r.debug=true").
// No message carries a token, the user's code or a file's contents.
Q_DECLARE_LOGGING_CATEGORY(logR)         // vesk.r: R's process, its starts, ends and restarts
Q_DECLARE_LOGGING_CATEGORY(logKernel)    // vesk.kernel: requests and runs sent to R and answered
Q_DECLARE_LOGGING_CATEGORY(logAgents)    // vesk.agents: the CLI's runs, turns, stops and approvals
Q_DECLARE_LOGGING_CATEGORY(logMCP)       // vesk.mcp: the tool server's connections, refusals and calls
Q_DECLARE_LOGGING_CATEGORY(logDocuments) // vesk.documents: saves, autosaves and their failures
Q_DECLARE_LOGGING_CATEGORY(logPlots)     // vesk.plots: pages reported, drawn and exported

} // namespace vesk
