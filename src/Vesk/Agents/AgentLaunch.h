#pragma once

#include "JSONValue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AgentThread;
class AgentToolbox;
class ClaudeCodeProcess;
class MCPServer;
struct AgentContext;
struct AgentProfile;
struct AgentStreamEvent;
struct ClaudeCodeRunResult;

// The Claude Code CLI of one conversation and the tool server it reaches
// the live session through: finding and checking the CLI, starting the
// server with the conversation's toolbox, starting the CLI with the turns
// that wait for it, and ending both. A launch runs in steps on later turns
// of the event loop; a newer launch or a cancel ends an older one at its
// next step. Owned by its conversation. Main thread only.
class AgentLaunch : public QObject {
    Q_OBJECT
public:
    // The content blocks of one user message.
    using Turn = JSONValue::Array;

    // What a launch asks of its conversation.
    struct Host {
        // The conversation is open and its window is there.
        std::function<bool()> open;
        // A turn waits for the CLI.
        std::function<bool()> hasTurns;
        // The CLI is being found and checked.
        std::function<void()> starting;
        // No session is resumed: the CLI starts a new one.
        std::function<void()> newSession;
        std::function<void(const QString &message)> fail;
        // The CLI runs and may be given its first waiting turn, which a
        // `resumed` session may fail to take.
        std::function<void(bool resumed)> started;
        std::function<void(const AgentStreamEvent &event)> event;
        // Takes a CLI the conversation lets go of, to keep until its child
        // has ended.
        std::function<void(ClaudeCodeProcess *process)> adopt;
    };

    // `thread` gives the profile, the session to resume and the toolbox's
    // owner; `context` is what the toolbox may touch.
    AgentLaunch(AgentThread &thread, std::shared_ptr<const AgentContext> context, Host host);
    ~AgentLaunch() override;

    // The CLI while it is the conversation's own.
    ClaudeCodeProcess *process() const { return m_process; }
    bool isRunning() const;
    void send(const Turn &turn);
    // Asks the CLI to end the turn.
    void interrupt();

    // Begins a launch on a later turn of the event loop; nothing while one
    // is in progress.
    void start();
    // Ends a launch in progress at its next step.
    void cancel();
    // Ends the CLI and stops the tool server.
    void end();
    // Lets go of a CLI that has ended and stops the tool server.
    void release();
    // Ends the CLI, keeping it until its child has ended.
    void terminate();

    // The system prompt the CLI starts with for this profile, followed by
    // `extraInstructions`.
    static QString systemPrompt(const AgentProfile &profile, const QString &extraInstructions);
    static QString notFoundMessage();

private:
    void launch();
    void launchChecked(const QString &executable);
    void serverStarted(std::unique_ptr<MCPServer> server, const QString &url, const QString &token,
                       const QString &executable);
    void finish();
    void stopServer();
    void processFinished(ClaudeCodeProcess *process, const ClaudeCodeRunResult &result);
    void retire(ClaudeCodeProcess *process);

    AgentThread &m_thread;
    std::shared_ptr<const AgentContext> m_context;
    Host m_host;
    ClaudeCodeProcess *m_process = nullptr; // owned while it is the conversation's CLI
    std::unique_ptr<MCPServer> m_server;
    std::unique_ptr<MCPServer> m_startingServer; // the launch's, until it listens
    AgentToolbox *m_toolbox = nullptr; // owned
    // The launch in progress; its steps compare their number with it, so a
    // shut-down or a newer launch ends an older one at its next step.
    quint64 m_generation = 0;
    bool m_launching = false;
};

} // namespace vesk
