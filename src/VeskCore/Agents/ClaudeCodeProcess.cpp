#include "Agents/ClaudeCodeProcess.h"

#include "Agents/AgentStreamParser.h"
#include "PrivateFile.h"
#include "TemporaryLeftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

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
class ClaudeCodeWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int killDelayMs = 1000;

    explicit ClaudeCodeWorker(std::shared_ptr<ClaudeCodeProcess::Shared> shared) : m_shared(std::move(shared)) {}

    void launch(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QProcessEnvironment &environment)
    {
        m_process = new QProcess(this);
        m_process->setProgram(program);
        m_process->setArguments(arguments);
        m_process->setWorkingDirectory(workingDirectory);
        m_process->setProcessEnvironment(environment);
        // The child must not outlive us: Linux kills it when this thread
        // ends, and a parent already gone before the call is noticed here.
        const pid_t parent = ::getpid();
        m_process->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        });
        connect(m_process, &QProcess::readyReadStandardOutput, this, &ClaudeCodeWorker::readOutput);
        connect(m_process, &QProcess::readyReadStandardError, this, &ClaudeCodeWorker::readError);
        connect(m_process, &QProcess::finished, this, &ClaudeCodeWorker::childEnded);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failed(m_process->errorString());
        });
        m_process->start(QIODevice::ReadWrite);
        if (m_stdinClosed)
            m_process->closeWriteChannel();
    }

    void write(const QByteArray &line)
    {
        if (!m_process || m_stdinClosed || m_process->state() == QProcess::NotRunning)
            return;
        m_process->write(line);
    }

    void closeAndTerminate()
    {
        m_stdinClosed = true;
        if (!m_process)
            return;
        m_process->closeWriteChannel();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            // A CLI that ignores SIGTERM is not left running.
            QTimer::singleShot(killDelayMs, m_process, [process = m_process] {
                if (process->state() != QProcess::NotRunning)
                    process->kill();
            });
        }
    }

    // The owner is going away: no more signals, and no child left behind.
    void shutDown()
    {
        m_ended = true;
        if (!m_process)
            return;
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        delete m_process;
        m_process = nullptr;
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
        if (m_ended || !m_process)
            return;
        splitLines(m_process->readAllStandardOutput());
    }

    void readError()
    {
        if (m_ended || !m_process)
            return;
        const QByteArray chunk = m_process->readAllStandardError();
        if (chunk.isEmpty())
            return;
        // Stateful, so that a character split between two reads survives.
        const QString text = m_stderrDecoder.decode(chunk);
        if (!text.isEmpty())
            post({AgentStreamEvent::Stderr{text}});
    }

    void splitLines(const QByteArray &chunk)
    {
        m_lineBuffer.append(chunk);
        qsizetype start = 0;
        for (qsizetype lf = m_lineBuffer.indexOf('\n'); lf >= 0; lf = m_lineBuffer.indexOf('\n', start)) {
            const QByteArrayView line(m_lineBuffer.constData() + start, lf - start);
            start = lf + 1;
            if (line.isEmpty())
                continue;
            // Invalid UTF-8 becomes U+FFFD; the line is still parsed.
            for (const AgentStreamEvent &event : AgentStreamParser::parse(QString::fromUtf8(line)))
                post(event);
        }
        m_lineBuffer.remove(0, start);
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
            splitLines(QByteArray("\n"));
            const QString rest = m_stderrDecoder.decode(QByteArray());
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
    QProcess *m_process = nullptr;
    QByteArray m_lineBuffer;
    QStringDecoder m_stderrDecoder{QStringDecoder::Utf8};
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
    m_thread.setObjectName(QStringLiteral("vesk.claude"));
    m_worker = new detail::ClaudeCodeWorker(m_shared);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &detail::ClaudeCodeWorker::eventReady, this, &ClaudeCodeProcess::eventReceived);
    // One notice a run; the run holds whatever arrived until it is taken.
    connect(m_worker, &detail::ClaudeCodeWorker::deltasReady, this, [this] {
        if (std::optional<AgentStreamEvent> event = m_shared->takeDeltas())
            emit eventReceived(*event);
    });
    connect(m_worker, &detail::ClaudeCodeWorker::runFinished, this, &ClaudeCodeProcess::finished);
    m_thread.start();
}

ClaudeCodeProcess::~ClaudeCodeProcess()
{
    disconnect(m_worker, nullptr, this, nullptr);
    QMetaObject::invokeMethod(m_worker, &detail::ClaudeCodeWorker::shutDown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    m_shared->removeConfigFile();
}

bool ClaudeCodeProcess::isRunning() const noexcept
{
    return m_shared->running;
}

void ClaudeCodeProcess::start()
{
    if (m_started) {
        qWarning("ClaudeCodeProcess::start called twice; ignored");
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
