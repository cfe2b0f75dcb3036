#pragma once

#include "MCP/MCPServer.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk::test {

// The tools the MCP tests register, and what their handlers saw.
struct ToolProbe {
    std::mutex mutex;
    std::optional<JSONValue> lastArguments;
    std::optional<MCPRequestContext> lastContext;
    std::atomic<int> calls{0};
    std::atomic<int> slowStarted{0};
    std::atomic<int> slowCancelled{0};
    std::shared_ptr<MCPCancellation> lastSlowCancellation;
};

// "echo" answers its arguments; "fail" an error result; "slow" answers only
// once its call is cancelled;
// "picture" an image; "pair" meets a second "pair" call before either
// answers, the one with "order" 1 last.
void registerTestTools(MCPServer &server, const std::shared_ptr<ToolProbe> &probe);

// Starts `server` on a system-chosen port, pumping events until it is up.
QString startServer(MCPServer &server, QObject *context);

// respond() driven to its answer.
HTTPResponse respondTo(MCPServer &server, const HTTPRequest &request,
                       const std::shared_ptr<MCPCancellation> &cancellation = MCPCancellation::create());
HTTPRequest post(const QByteArray &body, const QString &token,
                 const QList<QPair<QString, QString>> &headers = {});

} // namespace vesk::test
