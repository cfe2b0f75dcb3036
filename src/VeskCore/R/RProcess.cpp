#include "R/RProcess.h"
#include "ChildProcessWorker.h"
#include "PathText.h"
#include "TemporaryLeftovers.h"

#include "R/KernelLibrary.h"
#include "R/RLiteral.h"
#include "R/RStreamParser.h"
#include "Pidfd.h"
#include "R/ToolLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <locale.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr int exitDelayMs = 150;
constexpr int killDelayMs = 2000;
constexpr int endWaitMs = 1000;

// Debian has no en_US.UTF-8 unless it was generated; R then warns and runs
// in the C locale.
bool localeInstalled(const QString &name)
{
    locale_t locale = newlocale(LC_CTYPE_MASK, name.toLocal8Bit().constData(), locale_t(nullptr));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
}

// Writes all of `bytes` and flushes them. A write cut short (a full disk, a
// file size limit) counts as written in Qt; the rest, written again, fails
// with the reason.
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return file.flush();
}

// What to do about a temporary folder that R's files cannot be written to.
QString temporaryFolderAdvice()
{
    return QStringLiteral("Vesk needs a temporary folder it can write: free space in it, or set TMPDIR to another "
                          "folder.");
}

QString exitReason(int status, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::CrashExit)
        return QStringLiteral("R was terminated by signal %1.").arg(status);
    if (status == 0)
        return QStringLiteral("R quit.");
    return QStringLiteral("R exited with status %1.").arg(status);
}

// The parent's process id from /proc/<pid>/stat, whose second field (the
// command) may hold spaces and parentheses.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

} // namespace

// Owns the QProcess and the parser on the thread "vesk.rprocess"; hands
// finished events to its RProcess by queued calls.
class RProcessWorker : public ChildProcessWorker {
public:
    // What the worker tells its RProcess, which outlives it (its destructor
    // waits for the thread): the states it keeps, read on the owner's
    // thread, the decoder to run on frames, and where events go.
    struct Owner {
        std::atomic<bool> &stdinClosed;
        std::atomic<bool> &running;
        std::atomic<qint64> &pid;
        const RProcess::EventDecoder &decoder;
        // Called on this thread; delivers on the owner's.
        std::function<void(QList<RProcessEvent>)> post;
    };

    RProcessWorker(Owner owner, const QString &token)
        : ChildProcessWorker(killDelayMs, endWaitMs), m_owner(std::move(owner)), m_token(token), m_parser(token)
    {
    }

    void start(const QString &program, const QStringList &arguments, const QString &directory,
               const QProcessEnvironment &environment, const QByteArray &firstLine)
    {
        // R must not outlive us: an idle R would see its stdin close, but a
        // busy one never reads it.
        QProcess *child = makeProcess(program, arguments, directory, environment);
        QObject::connect(child, &QProcess::readyReadStandardOutput, this, [this] { readStdout(); });
        QObject::connect(child, &QProcess::readyReadStandardError, this, [this] { readStderr(); });
        QObject::connect(child, &QProcess::finished, this,
                         [this](int status, QProcess::ExitStatus exitStatus) { finished(status, exitStatus); });
        QObject::connect(child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::WriteError)
                m_owner.stdinClosed = true;
        });
        child->start();
        if (!child->waitForStarted(-1)) {
            m_owner.stdinClosed = true;
            post({RProcessEvent::exited(-1, QStringLiteral("Could not start R: %1").arg(child->errorString()),
                                        RProcessEvent::Ending::NotStarted)});
            return;
        }
        m_owner.pid = child->processId();
        m_owner.running = true;
        write(firstLine);
    }

    void write(const QByteArray &line)
    {
        if (m_owner.stdinClosed || !process() || process()->state() != QProcess::Running)
            return;
        if (process()->write(line) != line.size())
            m_owner.stdinClosed = true;
    }

    void interrupt()
    {
        if (process() && process()->state() == QProcess::Running)
            ::kill(pid_t(process()->processId()), SIGINT);
    }

    void terminate()
    {
        killHelpers();
        terminateChild();
    }

    void kill()
    {
        killHelpers();
        if (process() && process()->state() != QProcess::NotRunning)
            process()->kill();
    }

    void shutDown() override
    {
        killHelpers();
        ChildProcessWorker::shutDown();
    }

    // Held by a pidfd, so that the signal can only reach that process, not
    // one that got its number later.
    void adoptHelper(qint64 pid)
    {
        const QProcess *child = process();
        if (!child || child->state() != QProcess::Running)
            return;
        // Helpers that have ended are let go of.
        std::erase_if(m_helpers, [](const std::pair<qint64, int> &helper) {
            pollfd ended{helper.second, POLLIN, 0};
            if (::poll(&ended, 1, 0) == 0)
                return false;
            ::close(helper.second);
            return true;
        });
        if (std::any_of(m_helpers.begin(), m_helpers.end(), [pid](const auto &helper) { return helper.first == pid; }))
            return;
        const int fd = Pidfd::open(pid);
        if (fd < 0)
            return;
        if (parentOf(pid) != child->processId()) {
            ::close(fd);
            return;
        }
        m_helpers.emplace_back(pid, fd);
    }

private:
    void killHelpers()
    {
        for (const auto &[pid, fd] : m_helpers) {
            // A fork the kernel guards leads a process group of its own,
            // with what it started: the group ends with it. While the
            // helper lives its number names only that group.
            pollfd ended{fd, POLLIN, 0};
            if (::poll(&ended, 1, 0) == 0 && ::getpgid(pid_t(pid)) == pid_t(pid))
                ::kill(-pid_t(pid), SIGKILL);
            Pidfd::kill(fd);
            ::close(fd);
        }
        m_helpers.clear();
    }

    void readStdout()
    {
        const QByteArray data = process()->readAllStandardOutput();
        if (data.isEmpty())
            return;
        QList<RProcessEvent> events;
        for (RStreamEvent &event : m_parser.feed(QByteArrayView(data))) {
            if (event.kind() == RStreamEvent::Kind::Event && m_owner.decoder) {
                // The only reference to the event's JSON, so that the
                // decoder can take it apart without a copy.
                JSONValue value = event.value();
                event = RStreamEvent::text(QString());
                std::shared_ptr<const RDecodedEvent> decoded = m_owner.decoder(value);
                event = RStreamEvent::event(std::move(value), std::move(decoded));
            }
            events.append(RProcessEvent::standardOutput(std::move(event)));
        }
        post(std::move(events));
    }

    void readStderr()
    {
        const QByteArray data = process()->readAllStandardError();
        if (!data.isEmpty())
            post({RProcessEvent::standardError(QString::fromUtf8(data))});
    }

    void finished(int status, QProcess::ExitStatus exitStatus)
    {
        if (m_exitPending)
            return;
        m_exitPending = true;
        killHelpers();
        m_owner.running = false;
        m_owner.stdinClosed = true;
        readStdout();
        readStderr();
        QTimer::singleShot(exitDelayMs, process(), [this, status, exitStatus] {
            readStdout();
            readStderr();
            QList<RProcessEvent> events;
            // What is left may be a frame cut off by R's end; its text goes
            // to the console, the session token must not.
            for (const RStreamEvent &event : m_parser.flush()) {
                QString text = event.text();
                text.remove(m_token);
                events.append(RProcessEvent::standardOutput(RStreamEvent::text(std::move(text))));
            }
            events.append(RProcessEvent::exited(status, exitReason(status, exitStatus),
                                                exitStatus == QProcess::CrashExit ? RProcessEvent::Ending::Signalled
                                                                                  : RProcessEvent::Ending::Exited));
            post(std::move(events));
        });
    }

    void post(QList<RProcessEvent> events)
    {
        if (!events.isEmpty())
            m_owner.post(std::move(events));
    }

    Owner m_owner;
    QString m_token;
    RStreamParser m_parser;
    bool m_exitPending = false;
    // Processes R forked to work for the application, with their pidfds.
    std::vector<std::pair<qint64, int>> m_helpers;
};

RProcess::RProcess(QString executable, QString workingDirectory, QString kernelScript, QObject *parent)
    : QObject(parent), m_executable(std::move(executable)), m_workingDirectory(std::move(workingDirectory)),
      m_kernelScript(std::move(kernelScript)), m_token(RStreamParser::makeToken())
{
}

RProcess::~RProcess()
{
    // R is dead once the thread has stopped; its folder goes after it.
    m_thread.stop();
    m_temporaryFolder.reset();
}

QString RProcess::temporaryFolder() const
{
    return m_temporaryFolder ? m_temporaryFolder->path() : QString();
}

QProcessEnvironment RProcess::environment(const QMap<QString, QString> &extra)
{
    return environment(QProcessEnvironment::systemEnvironment(), extra);
}

QProcessEnvironment RProcess::environment(const QProcessEnvironment &base, const QMap<QString, QString> &extra)
{
    QProcessEnvironment env = base;
    QString lang = env.value(QStringLiteral("LANG"));
    if (!lang.toUpper().contains(QLatin1String("UTF-8")))
        lang = QStringLiteral("en_US.UTF-8");
    if (!localeInstalled(lang))
        lang = QStringLiteral("C.UTF-8");
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("LC_CTYPE"), lang);
    // An inherited LC_ALL (often C) would override the UTF-8 locale.
    env.remove(QStringLiteral("LC_ALL"));

    QString path = env.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    QStringList parts{path};
    for (const QString &dir : {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"),
                               QStringLiteral("/Library/TeX/texbin"), QStringLiteral("/home/linuxbrew/.linuxbrew/bin")}) {
        if (!path.contains(dir))
            parts.append(dir);
    }
    env.insert(QStringLiteral("PATH"), parts.join(QLatin1Char(':')));
    env.insert(QStringLiteral("R_CLI_NUM_COLORS"), QStringLiteral("256"));
    env.remove(QStringLiteral("RSTUDIO"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    // Readline mangles the echo of lines longer than the terminal width.
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    if (!env.contains(QStringLiteral("RSTUDIO_PANDOC"))) {
        if (const auto pandoc = ToolLocator().bundledPandocDirectory())
            env.insert(QStringLiteral("RSTUDIO_PANDOC"), *pandoc);
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QStringList RProcess::arguments(bool loadInitFile)
{
    QStringList args{QStringLiteral("--interactive"), QStringLiteral("--no-save"), QStringLiteral("--no-restore"),
                     QStringLiteral("--quiet"), QStringLiteral("--no-readline")};
    if (!loadInitFile)
        args.append(QStringLiteral("--no-init-file"));
    return args;
}

std::optional<QString> RProcess::startFailure(const QString &printed)
{
    const QString prefix = QString::fromLatin1(kernelFailurePrefix);
    if (const qsizetype at = printed.lastIndexOf(prefix); at >= 0) {
        QString words = printed.mid(at + prefix.size()).trimmed();
        if (words.startsWith(QLatin1String("Error: ")))
            words.remove(0, 7);
        static const QRegularExpression memory(QStringLiteral("cannot allocate|memory|C stack"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (memory.match(words).hasMatch())
            return QStringLiteral("R has too little memory to run Vesk\u2019s kernel (\u201C%1\u201D). R may run "
                                  "under a memory limit (ulimit -v): raise it, or close programs that use much memory.")
                .arg(words);
        return QStringLiteral("R could not start Vesk\u2019s kernel: \u201C%1\u201D.").arg(words);
    }
    if (!printed.contains(QLatin1String("cannot create 'R_TempDir'")))
        return std::nullopt;
    const QString temporary = QDir::tempPath();
    return QStringLiteral("R could not make its temporary folder in \u201C%1\u201D: the folder is full or can\u2019t "
                          "be written. %2")
        .arg(PathText::displayName(temporary.isEmpty() ? qEnvironmentVariable("TMPDIR") : temporary),
             temporaryFolderAdvice());
}

Result<void> RProcess::start(const QMap<QString, QString> &extraEnvironment, bool loadInitFile)
{
    if (m_started)
        return Error{QStringLiteral("R was already started.")};
    const QFileInfo program(m_executable);
    if (!program.exists())
        return Error{QStringLiteral("The file “%1” does not exist.").arg(m_executable)};
    if (program.isDir() || !program.isExecutable())
        return Error{QStringLiteral("The file “%1” is not executable.").arg(m_executable)};

    // The kernel's native library (the console R's loop reads through, the
    // data pages' writers), loaded by R from the application's own files.
    const std::optional<QString> library = KernelLibrary::find();
    if (!library)
        return Error{QStringLiteral("Vesk\u2019s kernel library is missing: it is in none of %1. Reinstall Vesk.")
                         .arg(KernelLibrary::candidates().join(QStringLiteral(", ")))};

    // Qt gives an empty temporary path for a TMPDIR that does not exist:
    // the private files would go into the working directory.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return Error{QStringLiteral("The temporary folder \u201C%1\u201D does not exist. %2")
                         .arg(qEnvironmentVariable("TMPDIR"), temporaryFolderAdvice())};
    const auto unwritable = [&temporary](const QString &what, const QString &why) {
        return Error{QStringLiteral("%1 could not be written to the temporary folder \u201C%2\u201D (%3). %4")
                         .arg(what, temporary, why, temporaryFolderAdvice())};
    };

    QString kernelPath = m_kernelScript;
    if (kernelPath.startsWith(QLatin1String(":/"))) {
        QFile resource(kernelPath);
        if (!resource.open(QIODevice::ReadOnly))
            return Error{QStringLiteral("The kernel script “%1” is missing.").arg(kernelPath)};
        // QTemporaryFile creates its file exclusively, readable by us alone.
        m_kernelCopy = std::make_unique<QTemporaryFile>(QDir::temp().filePath(TemporaryLeftovers::name(QStringLiteral("kernel"), QStringLiteral("XXXXXX.R"))));
        if (!m_kernelCopy->open() || !writeAll(*m_kernelCopy, resource.readAll()))
            return unwritable(QStringLiteral("The kernel script"), m_kernelCopy->errorString());
        kernelPath = m_kernelCopy->fileName();
    }
    // Readline would complete on TAB (and eat it from raw lines), and the
    // user's own readline settings would reach R.
    m_inputrc = std::make_unique<QTemporaryFile>(QDir::temp().filePath(TemporaryLeftovers::name(QStringLiteral("inputrc"), QStringLiteral("XXXXXX"))));
    if (!m_inputrc->open() || !writeAll(*m_inputrc, "\"\\t\": self-insert\n"))
        return unwritable(QStringLiteral("R\u2019s readline settings"), m_inputrc->errorString());

    // R makes its session folder in TMPDIR and leaves it behind when it is
    // ended by a signal; a folder of our own (0700) goes as a whole.
    m_temporaryFolder = std::make_unique<QTemporaryDir>(
        QDir::temp().filePath(TemporaryLeftovers::name(QStringLiteral("rtmp"), QStringLiteral("XXXXXX"))));
    if (!m_temporaryFolder->isValid())
        return Error{QStringLiteral("R\u2019s temporary folder could not be made in \u201C%1\u201D (%2). %3")
                         .arg(temporary, m_temporaryFolder->errorString(), temporaryFolderAdvice())};

    QProcessEnvironment env = environment(extraEnvironment);
    env.insert(QStringLiteral("TMPDIR"), m_temporaryFolder->path());
    env.insert(QStringLiteral("VESK_KERNEL_LIBRARY"), *library);
    env.insert(QStringLiteral("INPUTRC"), m_inputrc->fileName());
    env.insert(QString::fromLatin1(tokenVariable), m_token);

    m_started = true;
    m_worker = new RProcessWorker({m_stdinClosed, m_running, m_pid, m_decoder,
                                   [this](QList<RProcessEvent> events) {
                                       QMetaObject::invokeMethod(
                                           this, [this, events = std::move(events)] { deliver(events); },
                                           Qt::QueuedConnection);
                                   }},
                                  m_token);
    m_thread.start(m_worker);

    // Without source references: the kernel's own functions never need them,
    // and keeping them triples the time R takes to read the kernel.
    // R's .Last.value stays what R's start left, not what the kernel's
    // source() returned. A kernel that fails while R reads it (its library
    // cannot be loaded, R has too little memory) ends R at once with R's
    // words on standard error: R would otherwise wait at a prompt of its
    // own that the application never takes for R's. It is R's error
    // option that ends it, since the kernel must be read with no calling
    // handler on the stack (it sets R's global ones); the user's own
    // option comes back once the kernel is read. R echoes this line, so
    // the words that mark the failure are joined only when they are
    // printed.
    const QString prefix = QString::fromLatin1(kernelFailurePrefix);
    const QByteArray firstLine =
        (QStringLiteral("local({ previous <- options(error = function() { cat(\"%1\", \"%2\", geterrmessage(), "
                        "sep = \"\", file = stderr()); quit(\"no\", %3L, FALSE) }); source(")
             .arg(prefix.left(prefix.size() - 2), prefix.right(2), QString::number(kernelFailedStatus))
         + RLiteral::string(kernelPath)
         + QStringLiteral(", encoding = \"UTF-8\", keep.source = FALSE); options(previous) }); "
                          "if (exists(\".vesk\")) .vesk$startValue()\n"))
            .toUtf8();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, program = m_executable, args = arguments(loadInitFile), dir = m_workingDirectory, env,
         firstLine] { worker->start(program, args, dir, env, firstLine); },
        Qt::QueuedConnection);
    return {};
}

void RProcess::send(const QString &line)
{
    if (!m_worker || m_stdinClosed)
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, bytes = (line + QLatin1Char('\n')).toUtf8()] { worker->write(bytes); },
        Qt::QueuedConnection);
}

void RProcess::interrupt()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->interrupt(); }, Qt::QueuedConnection);
}

void RProcess::adoptHelper(qint64 pid)
{
    if (m_worker && pid > 0)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, pid] { worker->adoptHelper(pid); }, Qt::QueuedConnection);
}

void RProcess::terminate()
{
    if (!m_worker)
        return;
    m_stdinClosed = true;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->terminate(); }, Qt::QueuedConnection);
}

void RProcess::retire()
{
    terminate();
    setParent(QCoreApplication::instance());
    if (!m_started || m_finished) {
        deleteLater();
        return;
    }
    connect(this, &RProcess::event, this, [this](const RProcessEvent &event) {
        if (event.kind() == RProcessEvent::Kind::Exited)
            deleteLater();
    });
}

void RProcess::kill()
{
    if (!m_worker)
        return;
    m_stdinClosed = true;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->kill(); }, Qt::QueuedConnection);
}

void RProcess::deliver(const QList<RProcessEvent> &events)
{
    // A handler may delete this process (a restart); stop when it does.
    QPointer<RProcess> self(this);
    for (const RProcessEvent &e : events) {
        if (e.kind() == RProcessEvent::Kind::Exited) {
            m_finished = true;
            // R is gone: nothing writes there any more.
            m_temporaryFolder.reset();
        }
        emit event(e);
        if (!self)
            return;
    }
}

} // namespace vesk
