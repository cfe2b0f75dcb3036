#pragma once

#include "JSONValue.h"
#include "MCP/MCPTool.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentThread;
class ContextRelay;
class Workspace;
struct AgentProfile;
struct RErrorInfo;

// The MCP tools one launched conversation offers its Claude Code CLI, over
// the live R session of the conversation's workspace. The server runs the
// tools' handlers on worker threads; each call is carried to the main
// thread, where the toolbox answers it from the workspace as it is then.
// Holds its thread and workspace weakly and caches nothing between calls.
class AgentToolbox : public QObject {
    Q_OBJECT
public:
    // Main thread only.
    AgentToolbox(AgentThread *thread, Workspace *workspace, QObject *parent = nullptr);
    ~AgentToolbox() override;

    // The tools of the table that `profile` may use, in table order.
    QList<MCPTool> tools(const AgentProfile &profile);

    // The one-line status shown while a tool call runs; the name may carry
    // the CLI's "mcp__vesk__" prefix.
    static QString activity(const QString &toolName);

    // The image file's first frame scaled so that its longer side is at
    // most `maxDimension` pixels (never enlarged), drawn on white, as PNG;
    // none when the file cannot be read or encoded.
    static std::optional<QByteArray> pngData(const QString &file, double maxDimension);
    // An R error as the agent reads it: the call, the message and the
    // numbered traceback.
    static QString describe(const RErrorInfo &error);

    // The handlers, main thread; each answers once through `done`.
    void listWorkspace(const MCPToolCompletion &done);

    static QString closedMessage() { return QStringLiteral("Vesk closed this workspace."); }

private:
    using Handler = std::function<void(AgentToolbox &toolbox, const JSONValue &arguments, MCPToolCompletion done)>;

    // One row of the table: the schema object, the read-only annotation and
    // the wrapper that takes a call to the main thread.
    MCPTool tool(const QString &name, const QString &description, const JSONValue::Object &properties,
                 const QStringList &required, bool readOnly, Handler handler);

    QPointer<AgentThread> m_thread;
    QPointer<Workspace> m_workspace;
    std::shared_ptr<ContextRelay> m_relay;
};

} // namespace vesk
