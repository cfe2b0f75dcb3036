/*
 * Starts and ends the Claude Code CLI process behind one conversation, together with the local
 * tool server it talks to. A launch runs in steps that mostly wait on callbacks: start queues
 * launch, which finds the CLI and checks its version; launchChecked starts the server;
 * serverStarted configures and starts the process. Each launch has a generation number, and
 * callbacks compare it to notice that cancel has overtaken them. Results go back through the
 * host's functions, and a process no longer needed is handed over by retire.
 */
#include "Agents/AgentLaunch.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentModels.h"
#include "Agents/AgentStreamEvent.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Agents/ClaudeCLI.h"
#include "Agents/ClaudeCodeProcess.h"
#include "MCP/MCPServer.h"
#include "Preferences/Preferences.h"

#include <QCoreApplication>
#include <QTimer>

namespace vesk {

namespace {

// Two random UUIDs without braces, 36 characters each, make a token of 72 characters. A new one is
// made for each server.
QString launchToken()
{
    const auto part = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    return part() + part();
}

} // namespace

AgentLaunch::AgentLaunch(AgentThread &thread, std::shared_ptr<const AgentContext> context, Host host)
    : QObject(&thread), m_thread(thread), m_context(std::move(context)), m_host(std::move(host))
{
}

AgentLaunch::~AgentLaunch() = default;

bool AgentLaunch::isRunning() const
{
    return m_process && m_process->isRunning();
}

// Needs a process: call it after the host's started, and not after terminate, release or a failed
// start, which leave m_process null. The same holds for interrupt.
void AgentLaunch::send(const Turn &turn)
{
    m_process->send(turn);
}

void AgentLaunch::interrupt()
{
    m_process->interrupt();
}

// Further calls are ignored until finish or cancel clears m_launching. The work is queued to the
// event loop, so the caller completes its own step first. Suppose the generation is 4: start makes
// it 5, cancel 6 and a new start 7; the first queued call then compares 5 with 7 and does nothing,
// and the second launches.
void AgentLaunch::start()
{
    if (m_launching)
        return;
    m_launching = true;
    const quint64 launch = ++m_generation;
    QTimer::singleShot(0, this, [this, launch] {
        if (launch == m_generation)
            this->launch();
    });
}

void AgentLaunch::finish()
{
    m_launching = false;
}

// Makes the callbacks under way stale and lets start be called again at once. A running process
// and its server are left alone; end stops those.
void AgentLaunch::cancel()
{
    ++m_generation;
    m_launching = false;
}

void AgentLaunch::terminate()
{
    if (m_process) {
        // m_process is cleared before the process is told to stop, so whatever it still reports
        // during terminate no longer counts as coming from the current process.
        ClaudeCodeProcess *process = std::exchange(m_process, nullptr);
        process->terminate();
        retire(process);
    }
}

void AgentLaunch::end()
{
    terminate();
    stopServer();
}

// Unlike end, gives the process away without terminating it; the tool server is stopped all the
// same.
void AgentLaunch::release()
{
    retire(std::exchange(m_process, nullptr));
    stopServer();
}

void AgentLaunch::launch()
{
    if (isRunning() || !m_host.open()) {
        finish();
        return;
    }
    m_host.starting();

    ClaudeCLI *cli = AgentContext::live(m_context)->claudeCLI;
    if (!cli) {
        m_host.fail(notFoundMessage());
        finish();
        return;
    }
    const quint64 launch = m_generation;
    // Both checks answer through callbacks, and the CLI object may be gone by then; the guard
    // reads as null in that case and is treated like a CLI that wasn't found.
    const QPointer<ClaudeCLI> guard(cli);
    cli->resolve(this, [this, launch, guard](const std::optional<QString> &executable) {
        // Returns without finish: cancel has already cleared m_launching, and a newer launch may
        // have set it again. Clearing it here would let a second launch start beside that one.
        if (launch != m_generation)
            return;
        if (!executable || !guard) {
            m_host.fail(notFoundMessage());
            finish();
            return;
        }
        guard->versionProblem(*executable, this, [this, launch, executable](const std::optional<QString> &problem) {
            if (launch != m_generation)
                return;
            if (problem) {
                m_host.fail(*problem);
                finish();
                return;
            }
            launchChecked(*executable);
        });
    });
}

void AgentLaunch::launchChecked(const QString &executable)
{
    // A CLI exit reported while the CLI was checked failed the conversation
    // and dropped the turns: nothing is left to send.
    if (!m_host.open() || !m_host.hasTurns()) {
        finish();
        return;
    }
    // Removes the server and toolbox of the previous run, whose token and tools aren't used again.
    stopServer();
    if (!m_thread.sessionID() || m_thread.sessionID()->isEmpty())
        m_host.newSession();
    const QString token = launchToken();
    // The clients learn the application's version, the project's (main.cpp).
    m_startingServer = std::make_unique<MCPServer>(QStringLiteral("vesk"), QCoreApplication::applicationVersion(),
                                                   QStringLiteral("Tools for the user's live R session in Vesk."),
                                                   token);
    m_toolbox = new AgentToolbox(&m_thread, m_context, this);
    for (const MCPTool &tool : m_toolbox->tools(m_thread.profile()))
        m_startingServer->registerTool(tool);

    const quint64 launch = m_generation;
    MCPServer *starting = m_startingServer.get();
    starting->start(0, this, [this, launch, starting, token, executable](Result<QString> url) {
        // A later launch may have put its own server in m_startingServer. This answer then belongs
        // to a replaced one and must not take the new server.
        if (m_startingServer.get() != starting)
            return;
        // Ownership moves to a local, so each early return below also destroys the server; only
        // serverStarted keeps it.
        std::unique_ptr<MCPServer> server = std::move(m_startingServer);
        if (launch != m_generation || m_thread.isClosed()) {
            server->stop();
            return;
        }
        if (!url) {
            m_host.fail(QStringLiteral("Could not start the tool server: ") + url.error().message);
            finish();
            return;
        }
        // The turns can be dropped while the server starts, and a CLI without a turn would have
        // nothing to do.
        if (!m_host.hasTurns()) {
            server->stop();
            finish();
            return;
        }
        serverStarted(std::move(server), *url, token, executable);
    });
}

void AgentLaunch::serverStarted(std::unique_ptr<MCPServer> server, const QString &url, const QString &token,
                                const QString &executable)
{
    const AgentProfile &profile = m_thread.profile();
    m_server = std::move(server);
    const bool web = profile.has(AgentCapability::Web);
    const QStringList builtIn = web ? QStringList{QStringLiteral("WebSearch"), QStringLiteral("WebFetch")} : QStringList();
    const std::optional<QString> &session = m_thread.sessionID();
    // An empty id counts as no session, so the CLI is never asked to resume one with an empty
    // name.
    const std::optional<QString> resume = session && !session->isEmpty() ? session : std::optional<QString>();
    Preferences &preferences = m_context->preferences;
    const AgentModels::Resolved models = AgentModels::resolved(profile, preferences);

    ClaudeCodeConfiguration configuration;
    configuration.executable = executable;
    configuration.workingDirectory = AgentHub::workingDirectory();
    configuration.systemPrompt = systemPrompt(profile, AgentModels::extraInstructions(preferences));
    if (!models.model.isEmpty())
        configuration.model = models.model;
    configuration.effort = models.effort;
    // Tells the CLI where the tool server is and which token to present; it must be the one the
    // server was created with. The key "vesk" is also the server name in the allowed entry
    // "mcp__vesk" below, so the two have to be renamed together.
    configuration.mcpConfig = JSONValue::object({{QStringLiteral("mcpServers"),
        JSONValue::object({{QStringLiteral("vesk"),
            JSONValue::object({
                {QStringLiteral("type"), QStringLiteral("http")},
                {QStringLiteral("url"), url},
                {QStringLiteral("headers"),
                 JSONValue::object({{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}})},
            })}})}});
    // A profile with web access allows three entries, the tool server and the two web tools; one
    // without allows just the server.
    configuration.allowedTools = QStringList{QStringLiteral("mcp__vesk")} + builtIn;
    configuration.builtInTools = builtIn;
    configuration.resumeSessionID = resume;
    configuration.name = QStringLiteral("Vesk \u00B7 ") + profile.name;

    auto *process = new ClaudeCodeProcess(configuration, this);
    // Ends the object once its run has ended and nobody owns it any more.
    connect(process, &ClaudeCodeProcess::finished, process, [process] {
        // Deletion needs two events, the end of the run and retire, in either order. The first one
        // leaves a mark, "ended" or "retired", and the second finds it and deletes the object. The
        // process is its own receiver here, so the disconnect in retire, which covers connections
        // to the launch, leaves this one in place.
        if (process->property("retired").toBool())
            process->deleteLater();
        else
            process->setProperty("ended", true);
    });
    connect(process, &ClaudeCodeProcess::eventReceived, this, [this, process](const AgentStreamEvent &event) {
        // Events of a CLI that is no longer ours are dropped.
        if (m_process == process)
            m_host.event(event);
    });
    // Connected after the handler above, and slots run in the order of connection: "ended" is
    // already set when processFinished calls retire, which can then delete the process.
    connect(process, &ClaudeCodeProcess::finished, this,
            [this, process](const ClaudeCodeRunResult &result) { processFinished(process, result); });
    process->start();

    m_process = process;
    // Called once m_process is set, so the host can send its turns from here. The argument is true
    // when an earlier session is resumed.
    m_host.started(resume.has_value());
    finish();
}

// Handles a CLI that couldn't be started and ignores other outcomes. The process and server are
// dropped before the host hears of the failure, so it finds nothing running.
void AgentLaunch::processFinished(ClaudeCodeProcess *process, const ClaudeCodeRunResult &result)
{
    if (result.outcome != ClaudeCodeRunResult::Outcome::FailedToStart || m_process != process)
        return;
    m_process = nullptr;
    retire(process);
    stopServer();
    m_host.fail(QStringLiteral("Could not start Claude Code: ") + result.errorMessage);
}

void AgentLaunch::retire(ClaudeCodeProcess *process)
{
    if (!process)
        return;
    // Comes first, so nothing the process reports from now on reaches the launch.
    disconnect(process, nullptr, this, nullptr);
    m_host.adopt(process);
    if (process->property("ended").toBool())
        process->deleteLater();
    else
        process->setProperty("retired", true);
}

void AgentLaunch::stopServer()
{
    // The server's destructor stops it, cancelling the calls still running.
    m_server.reset();
    // The server goes before the toolbox because its registered tools come from there; calls being
    // cancelled may still need it.
    delete m_toolbox;
    m_toolbox = nullptr;
}

QString AgentLaunch::notFoundMessage()
{
    return QStringLiteral("The Claude Code CLI was not found. Install it, or set its path in Settings.");
}

QString AgentLaunch::systemPrompt(const AgentProfile &profile, const QString &extraInstructions)
{
    // Starts with a comma because the profile's name is put in front: a profile named "Tutor"
    // gives "You are Tutor, an assistant inside Vesk".
    static const QString fixed = QStringList{
        QStringLiteral(", an assistant inside Vesk, a desktop IDE for the R language."),
        QString(),
        QStringLiteral("You work in the user's live R session through the `vesk` tools. Code you run executes in "
                       "the user's real"),
        QStringLiteral("global environment and appears in their console, so objects you create persist. Respect "
                       "that:"),
        QStringLiteral("- Look before you act: use list_workspace, inspect_object and get_data instead of guessing "
                       "names or types."),
        QStringLiteral("- Never delete or overwrite the user's objects unless they ask. Name new objects "
                       "descriptively."),
        QStringLiteral("- Prefer packages that are already installed; install only when needed and say why."),
        QStringLiteral("- Never state a number, result or plot property you did not observe in tool output."),
        QStringLiteral("- If a tool is not available to you, explain what the user could run instead."),
    }.join(u'\n') + QStringLiteral("\n\n");
    static const QString style =
        QStringLiteral("\n\nStyle: reply in the language the user writes in. Be concise and concrete. Use Markdown;\n"
                       "put R code in ```r fenced blocks. Refer to objects and functions in `backticks`.");
    // The extra instructions follow the style text directly, so they have to bring their own line
    // breaks.
    return QStringLiteral("You are ") + profile.name + fixed + profile.instructions + style + extraInstructions;
}

} // namespace vesk
