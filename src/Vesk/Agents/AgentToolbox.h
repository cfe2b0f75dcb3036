#pragma once

#include "Agents/AgentContext.h"
#include "Agents/AgentToolDescriptor.h"
#include "JSONValue.h"
#include "MCP/MCPTool.h"
#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentThread;
class ContextRelay;
class MCPCancellation;
struct AgentProfile;
struct ExecResult;
struct RErrorInfo;

// The MCP tools one launched conversation offers its Claude Code CLI, over
// the live R session of the conversation's window. The server runs the
// tools' handlers on worker threads; each call is carried to the main
// thread, where the toolbox answers it from the context as it is then.
// Holds its thread weakly, reads its context as gone once the window is,
// and caches nothing between calls.
class AgentToolbox : public QObject {
    Q_OBJECT
public:
    // Main thread only.
    AgentToolbox(AgentThread *thread, std::shared_ptr<const AgentContext> context, QObject *parent = nullptr);
    ~AgentToolbox() override;

    // Every tool, one row each, in the order they are offered.
    static const QList<AgentToolDescriptor> &table();
    // The row of a tool; the name may carry the CLI's "mcp__vesk__" prefix.
    // None for a name not in the table (the CLI's own tools).
    static const AgentToolDescriptor *descriptor(const QString &toolName);
    // The row of the tool whose calls ask for this approval.
    static const AgentToolDescriptor *descriptor(AgentApproval::Kind approval);

    // The tools of the table that `profile` may use, in table order.
    QList<MCPTool> tools(const AgentProfile &profile);

    // The one-line status shown while a tool call runs; the name may carry
    // the CLI's "mcp__vesk__" prefix. "Working" for the CLI's own tools.
    static QString activity(const QString &toolName);
    // A tool's name without the prefix the CLI gives this server's tools.
    static QString bareToolName(const QString &toolName);

    // The image file's first frame scaled so that its longer side is at
    // most `maxDimension` pixels (never enlarged), drawn on white, as PNG;
    // none when the file cannot be read or encoded.
    static std::optional<QByteArray> pngData(const QString &file, double maxDimension);
    // An R error as the agent reads it: the call, the message and the
    // numbered traceback.
    static QString describe(const RErrorInfo &error);

    // What a run produced, as the agent reads it: the user's edit, the
    // output (its middle cut out when long), warnings, the error or the
    // interruption, and the plots drawn.
    static QString describe(const ExecResult &result, const QString &code, bool edited);

    // The call's "expression" when the object tools may read it (an exact
    // name of the environment or a plain reference, with a workspace to
    // read it in); otherwise what the agent is told instead.
    Result<QString> checkedExpression(const JSONValue &arguments) const;

    // An integer argument: a finite JSON number within range, truncated
    // toward zero; anything else counts as missing.
    static std::optional<qint64> integerArgument(const JSONValue &value);

    // The handlers, main thread; each answers once through `done`.
    void listWorkspace(const MCPToolCompletion &done);
    void inspect(const JSONValue &arguments, const MCPToolCompletion &done);
    void getData(const JSONValue &arguments, const MCPToolCompletion &done);
    void viewPlot(const JSONValue &arguments, const MCPToolCompletion &done);
    void readScript(const MCPToolCompletion &done);
    void readHelp(const JSONValue &arguments, const MCPToolCompletion &done);
    void readConsole(const JSONValue &arguments, const MCPToolCompletion &done);
    void listPackages(const JSONValue &arguments, const MCPToolCompletion &done);
    // The acting tools; `cancellation` is the call's, handed to the
    // approval wait.
    void runCode(const JSONValue &arguments, const std::shared_ptr<MCPCancellation> &cancellation,
                 const MCPToolCompletion &done);
    void proposeEdit(const JSONValue &arguments, const MCPToolCompletion &done);
    void installPackages(const JSONValue &arguments, const std::shared_ptr<MCPCancellation> &cancellation,
                         const MCPToolCompletion &done);

    static QString closedMessage() { return QStringLiteral("Vesk closed this workspace."); }
    // The answers to a call the user skipped (or that a Stop, a withdrawal
    // or a closed conversation declined): nothing of it ran.
    static QString declinedRunMessage()
    {
        return QStringLiteral("The user chose not to run this code. Ask what they would like instead.");
    }
    static QString declinedInstallMessage() { return QStringLiteral("The user declined the installation."); }
    // The answer to a call that comes after the user stopped the turn.
    static QString stoppedMessage()
    {
        return QStringLiteral("The user stopped this turn, so this call was not carried out. Wait for their next "
                              "message.");
    }
    // Whether a tool result, as the CLI reports it, is one of those answers.
    static bool isDeclined(const QString &result);
    // The description shared by both "expression" arguments.
    static QString referenceDescription();

    // Side limits of the images sent to the agent.
    static constexpr double plotImageSize = 1400;
    static constexpr double runImageSize = 1200;

private:
    // The tool a row describes: the schema object, the read-only annotation
    // and the wrapper that takes a call to the main thread.
    MCPTool tool(const AgentToolDescriptor &row, const QString &description);

    // The card of an approved call: every path past the user's decision
    // reports the end of its run to it.
    struct ApprovedCard {
        QPointer<AgentThread> thread;
        // Known once the request returns, before any answer that comes
        // later than at once.
        std::shared_ptr<QUuid> id;
        void reportRun(const std::optional<QString> &failure) const;
    };
    using Approved = std::function<void(AgentToolbox &toolbox, const QString &code, const ApprovedCard &card)>;
    // Asks the user before an acting call runs `code`. A refusal answers
    // the call with `declined`; a toolbox gone by the time of the approval
    // (its conversation ended) ends the card and answers that the workspace
    // closed; otherwise `approved` goes on with the code the user let
    // through.
    void askFirst(AgentApproval::Kind kind, const QString &code, const std::optional<QString> &purpose,
                  const std::shared_ptr<MCPCancellation> &cancellation, const QString &declined,
                  const MCPToolCompletion &done, Approved approved);
    // Runs the approved code with the agent's origin, unless the
    // conversation closed while the user decided.
    void runApproved(const QString &code, const std::function<void(const ExecResult &)> &finished);

    // The context while its window lives; none otherwise.
    const AgentContext *context() const { return AgentContext::live(m_context); }

    QPointer<AgentThread> m_thread;
    std::shared_ptr<const AgentContext> m_context;
    std::shared_ptr<ContextRelay> m_relay;
    // The expressions whose data this toolbox read: R lets go of what it
    // kept for them when the toolbox goes, unless a data tab shows them.
    QSet<QString> m_dataReads;
};

} // namespace vesk
