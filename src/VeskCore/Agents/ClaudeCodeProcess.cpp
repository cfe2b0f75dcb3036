#include "Agents/ClaudeCodeProcess.h"

#include "Agents/AgentStreamLines.h"
#include "Agents/AgentStreamParser.h"
#include "ChildProcessWorker.h"
#include "Logging.h"
#include "UTF8Stream.h"
#include "PrivateFile.h"
#include "TemporaryLeftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace vesk {

struct ClaudeCodeProcess::Shared {
    QMutex mutex;
    std::optional<QString> configFile; // guarded by mutex
    std::atomic<bool> running{false};

    // Streamed text the owner has not taken yet, oldest first. A flood of
    // deltas would otherwise queue one event each on the owner's thread,
    // which then handles them all before it paints or runs a timer again;
    // here they wait as one run per kind, and only the last run may grow.
    struct Deltas {
        bool thinking = false;
        QString text;
    };
    QMutex deltaMutex;
    QList<Deltas> deltas;      // guarded by deltaMutex
    bool lastDeltaOpen = false; // guarded by deltaMutex

    // Joins the delta to the open run; true when it starts a new one, which
    // the owner must be told of.
    bool addDelta(bool thinking, const QString &text)
    {
        QMutexLocker locker(&deltaMutex);
        if (lastDeltaOpen && !deltas.isEmpty() && deltas.last().thinking == thinking) {
            deltas.last().text += text;
            return false;
        }
        deltas.append({thinking, text});
        lastDeltaOpen = true;
        return true;
    }

    // Another event follows: text after it must not join the runs before.
    void closeDeltas()
    {
        QMutexLocker locker(&deltaMutex);
        lastDeltaOpen = false;
    }

    std::optional<AgentStreamEvent> takeDeltas()
    {
        QMutexLocker locker(&deltaMutex);
        if (deltas.isEmpty())
            return std::nullopt;
        Deltas run = deltas.takeFirst();
        if (deltas.isEmpty())
            lastDeltaOpen = false;
        if (run.thinking)
            return AgentStreamEvent{AgentStreamEvent::ThinkingDelta{std::move(run.text)}};
        return AgentStreamEvent{AgentStreamEvent::TextDelta{std::move(run.text)}};
    }

    void removeConfigFile()
    {
        std::optional<QString> path;
        {
            QMutexLocker locker(&mutex);
            path.swap(configFile);
        }
        if (path)
            QFile::remove(*path);
    }
};

namespace detail {

// Owns the child and its pipes on the "vesk.claude" thread.
class ClaudeCodeWorker : public ChildProcessWorker {
    Q_OBJECT
public:
    // A CLI that ignores SIGTERM is not left running.
    static constexpr int killDelayMs = 1000;
    static constexpr int endWaitMs = 5000;

    explicit ClaudeCodeWorker(std::shared_ptr<ClaudeCodeProcess::Shared> shared)
        : ChildProcessWorker(killDelayMs, endWaitMs), m_shared(std::move(shared))
    {
    }

    void launch(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QProcessEnvironment &environment)
    {
        QProcess *child = makeProcess(program, arguments, workingDirectory, environment);
        connect(child, &QProcess::readyReadStandardOutput, this, &ClaudeCodeWorker::readOutput);
        connect(child, &QProcess::readyReadStandardError, this, &ClaudeCodeWorker::readError);
        connect(child, &QProcess::finished, this, &ClaudeCodeWorker::childEnded);
        connect(child, &QProcess::errorOccurred, this, [this, child](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failed(child->errorString());
        });
        child->start(QIODevice::ReadWrite);
        if (m_stdinClosed)
            child->closeWriteChannel();
    }

    void write(const QByteArray &line)
    {
        if (!process() || m_stdinClosed || process()->state() == QProcess::NotRunning)
            return;
        process()->write(line);
    }

    void closeAndTerminate()
    {
        m_stdinClosed = true;
        terminateChild();
    }

    // No more signals either.
    void shutDown() override
    {
        m_ended = true;
        ChildProcessWorker::shutDown();
    }

signals:
    void eventReady(const vesk::AgentStreamEvent &event);
    // A new run of deltas waits in the shared state.
    void deltasReady();
    void runFinished(const vesk::ClaudeCodeRunResult &result);

private:
    void post(const AgentStreamEvent &event)
    {
        const auto *text = event.get<AgentStreamEvent::TextDelta>();
        const auto *thinking = event.get<AgentStreamEvent::ThinkingDelta>();
        if (text || thinking) {
            if (m_shared->addDelta(thinking != nullptr, text ? text->text : thinking->text))
                emit deltasReady();
            return;
        }
        m_shared->closeDeltas();
        emit eventReady(event);
    }

    void readOutput()
    {
        if (m_ended || !process())
            return;
        splitLines(process()->readAllStandardOutput());
    }

    void readError()
    {
        if (m_ended || !process())
            return;
        const QByteArray chunk = process()->readAllStandardError();
        if (chunk.isEmpty())
            return;
        // A character split between two reads survives.
        const QString text = m_stderr.decode(chunk);
        if (!text.isEmpty())
            post({AgentStreamEvent::Stderr{text}});
    }

    void splitLines(const QByteArray &chunk) { postLines(m_lines.append(chunk)); }

    void postLines(const QStringList &lines)
    {
        for (const QString &line : lines) {
            for (const AgentStreamEvent &event : AgentStreamParser::parse(line))
                post(event);
        }
    }

    void childEnded(int exitCode, QProcess::ExitStatus)
    {
        if (m_ended)
            return;
        m_shared->running = false;
        m_shared->removeConfigFile();
        readOutput();
        readError();
        // On a crash Qt reports the signal number as the exit code, which is
        // the termination status callers expect.
        const qint32 status = exitCode;
        // A short grace for output still on its way through the pipes.
        QTimer::singleShot(200, this, [this, status] {
            if (m_ended)
                return;
            m_ended = true;
            postLines(m_lines.finish());
            const QString rest = m_stderr.finish();
            if (!rest.isEmpty())
                post({AgentStreamEvent::Stderr{rest}});
            post({AgentStreamEvent::Exited{status}});
            emit runFinished({ClaudeCodeRunResult::Outcome::Exited, status, QString()});
        });
    }

    void failed(const QString &message)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_shared->running = false;
        m_shared->removeConfigFile();
        emit runFinished({ClaudeCodeRunResult::Outcome::FailedToStart, 0, message});
    }

    std::shared_ptr<ClaudeCodeProcess::Shared> m_shared;
    AgentStreamLines m_lines;
    UTF8Stream m_stderr;
    bool m_stdinClosed = false;
    bool m_ended = false;
};

} // namespace detail

namespace {

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

ClaudeCodeProcess::ClaudeCodeProcess(ClaudeCodeConfiguration configuration, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_shared(std::make_shared<Shared>())
{
    m_worker = new detail::ClaudeCodeWorker(m_shared);
    connect(m_worker, &detail::ClaudeCodeWorker::eventReady, this, &ClaudeCodeProcess::eventReceived);
    // One notice a run; the run holds whatever arrived until it is taken.
    connect(m_worker, &detail::ClaudeCodeWorker::deltasReady, this, [this] {
        if (std::optional<AgentStreamEvent> event = m_shared->takeDeltas())
            emit eventReceived(*event);
    });
    connect(m_worker, &detail::ClaudeCodeWorker::runFinished, this, &ClaudeCodeProcess::finished);
    m_thread.start(m_worker);
}

ClaudeCodeProcess::~ClaudeCodeProcess()
{
    disconnect(m_worker, nullptr, this, nullptr);
    m_thread.stop();
    m_shared->removeConfigFile();
}

bool ClaudeCodeProcess::isRunning() const noexcept
{
    return m_shared->running;
}

void ClaudeCodeProcess::start()
{
    if (m_started) {
        qCWarning(logAgents, "ClaudeCodeProcess::start called twice; ignored");
        return;
    }
    m_started = true;

    if (m_configuration.mcpConfig) {
        // Named after this process, so that a later start can tell a dead
        // run's file (and its token) from a live one's.
        const QString name = TemporaryLeftovers::name(QStringLiteral("mcp"), upperUuid() + QStringLiteral(".json"));
        Result<QString> file = PrivateFile::create(name, m_configuration.mcpConfig->serialized());
        if (!file) {
            // Reported after start() returns, like every other ending.
            QMetaObject::invokeMethod(
                this,
                [this, message = file.error().message] {
                    emit finished({ClaudeCodeRunResult::Outcome::FailedToStart, 0, message});
                },
                Qt::QueuedConnection);
            return;
        }
        QMutexLocker locker(&m_shared->mutex);
        m_shared->configFile = *file;
    }

    std::optional<QString> configFile;
    {
        QMutexLocker locker(&m_shared->mutex);
        configFile = m_shared->configFile;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString inherited = environment.value(QStringLiteral("PATH"));
    const QStringList path{
        QFileInfo(m_configuration.executable).path(),
        inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited,
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/opt/homebrew/bin"),
    };
    environment.insert(QStringLiteral("PATH"), path.join(u':'));
    environment.insert(QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("sdk-vesk"));
    // The CLI runs with no settings files ("--setting-sources" empty), so
    // only its environment can lift its limits on a tool call: the whole
    // call's (MCP_TOOL_TIMEOUT) and the silent stretch within one
    // (CLAUDE_CODE_MCP_TOOL_IDLE_TIMEOUT). An approval waits for the user
    // and a run for R, however long either takes; inherited values are
    // replaced, so a user's shorter limit cannot cut them either.
    const QString limit = QString::number(toolCallLimitMs);
    environment.insert(QStringLiteral("MCP_TOOL_TIMEOUT"), limit);
    environment.insert(QStringLiteral("CLAUDE_CODE_MCP_TOOL_IDLE_TIMEOUT"), limit);

    m_shared->running = true;
    qCDebug(logAgents) << "starting the CLI" << m_configuration.executable << "in" << m_configuration.workingDirectory;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, program = m_configuration.executable,
                                         arguments = m_configuration.arguments(configFile),
                                         directory = m_configuration.workingDirectory, environment] {
        worker->launch(program, arguments, directory, environment);
    });
}

void ClaudeCodeProcess::writeLine(const JSONValue &value)
{
    if (!isRunning())
        return;
    QByteArray line = value.serialized();
    line.append('\n');
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, line] { worker->write(line); });
}

void ClaudeCodeProcess::send(const JSONValue::Array &content)
{
    writeLine(JSONValue::object({
        {QStringLiteral("type"), QStringLiteral("user")},
        {QStringLiteral("message"), JSONValue::object({{QStringLiteral("role"), QStringLiteral("user")},
                                                       {QStringLiteral("content"), content}})},
    }));
}

void ClaudeCodeProcess::send(const QString &text)
{
    send(JSONValue::Array{JSONValue::object({{QStringLiteral("type"), QStringLiteral("text")},
                                             {QStringLiteral("text"), text}})});
}

void ClaudeCodeProcess::interrupt()
{
    writeLine(JSONValue::object({
        {QStringLiteral("type"), QStringLiteral("control_request")},
        {QStringLiteral("request_id"), upperUuid()},
        {QStringLiteral("request"), JSONValue::object({{QStringLiteral("subtype"), QStringLiteral("interrupt")}})},
    }));
}

void ClaudeCodeProcess::terminate()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->closeAndTerminate(); });
    m_shared->removeConfigFile();
}

} // namespace vesk

#include "ClaudeCodeProcess.moc"
