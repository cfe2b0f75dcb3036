#pragma once

#include "ChildProcessThread.h"
#include "R/RProcessEvent.h"
#include "Result.h"

#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class QTemporaryFile;

namespace vesk {

class RProcessWorker;

// One run of the R interpreter as a child process with pipes on its three
// standard streams. It starts R with the kernel script, writes command lines
// in order, reports R's standard output cut by an RStreamParser, passes
// standard error through, and reports R's end. Reading and parsing happen on
// the thread "vesk.rprocess"; events arrive on the thread that owns this
// object through the `event` signal.
//
// Calling order: start() once, then send() and interrupt() any number of
// times, then terminate() or R's own exit. States: created -> running
// (start succeeded) -> ended -> finished (exactly one Exited event, 0.15 s
// after R ended and after the parser's remaining text). A run whose launch
// fails late (after start() returned) also ends with one Exited event.
// Destroying a running process kills R at once; call terminate() first and
// keep the object until its Exited event for the polite end.
class RProcess : public QObject {
    Q_OBJECT

public:
    static constexpr const char *tokenVariable = "VESK_KERNEL_TOKEN";
    // A kernel that fails while R reads it ends R with this status, after
    // this text and R's words on standard error.
    static constexpr int kernelFailedStatus = 70;
    static constexpr const char *kernelFailurePrefix = "Vesk's kernel could not start: ";

    // `kernelScript` is a file path, or a Qt resource path (":/…") that is
    // written out to a private temporary file for R to source.
    RProcess(QString executable, QString workingDirectory, QString kernelScript,
             QObject *parent = nullptr);
    ~RProcess() override;

    // R's environment built from `base` (the application's own environment
    // when not given), with the entries of `extra` copied over it last.
    static QProcessEnvironment environment(const QMap<QString, QString> &extra = {});
    static QProcessEnvironment environment(const QProcessEnvironment &base,
                                           const QMap<QString, QString> &extra);
    // The fixed arguments; the order matters (R echoes input lines through
    // readline only when --no-readline comes after --interactive).
    static QStringList arguments(bool loadInitFile);
    // Why R stopped before it was ready, in words with what to do, read
    // from what it printed (`printed`): none when R said nothing Vesk
    // knows. A kernel R could not read says so in R's words (a library
    // that cannot be loaded, memory run out); R that cannot make its
    // session folder in its temporary folder (full, or not writable) stops
    // with only "Fatal error: cannot create 'R_TempDir'".
    static std::optional<QString> startFailure(const QString &printed);

    // Runs on the reading thread for each kernel event, in order, before
    // the event is delivered with what it returned (RStreamEvent::decoded()).
    // It may take what it decoded out of the event, so that the event's JSON
    // is also released on that thread. It must touch nothing the receiving
    // thread uses. Set it before start().
    using EventDecoder = std::function<std::shared_ptr<const RDecodedEvent>(JSONValue &event)>;
    void setEventDecoder(EventDecoder decoder) { m_decoder = std::move(decoder); }

    // Fails when R cannot be launched at all; nothing is sent then.
    Result<void> start(const QMap<QString, QString> &extraEnvironment, bool loadInitFile);
    // Writes one line (a line feed is added) after every earlier line; dropped
    // once standard input is closed or R has ended.
    void send(const QString &line);
    // SIGINT to R, if it is running.
    void interrupt();
    // SIGTERM, then SIGKILL 2 s later if R is still running.
    void terminate();
    // Terminates R, and the object deletes itself once R is gone (so that a
    // polite end gets its 2 s), or at the latest with the application: for
    // an owner that lets go of the run.
    void retire();
    // SIGKILL at once: for an R that can no longer end itself (one waiting
    // at its crash prompt, which would spin on a closed input).
    void kill();
    // A process R forked to work for the application (a background job):
    // it is killed when R ends or is terminated, if it is still there. A
    // process that is not R's child, or one already held, is ignored.
    void adoptHelper(qint64 pid);

    bool hasStarted() const noexcept { return m_started; }
    // The Exited event has been delivered.
    bool hasFinished() const noexcept { return m_finished; }
    qint64 processIdentifier() const noexcept { return m_pid.load(); }
    bool isRunning() const noexcept { return m_running.load(); }
    // The session token, for the parser and R only: never log or show it.
    const QString &token() const noexcept { return m_token; }
    // R's temporary folder's parent, "vesk-rtmp-<pid>-XXXXXX" in the
    // temporary folder; empty before start() and once R has finished.
    QString temporaryFolder() const;

signals:
    void event(const vesk::RProcessEvent &event);

private:
    void deliver(const QList<RProcessEvent> &events);

    QString m_executable;
    QString m_workingDirectory;
    QString m_kernelScript;
    QString m_token;
    EventDecoder m_decoder;
    std::unique_ptr<QTemporaryFile> m_kernelCopy;
    std::unique_ptr<QTemporaryFile> m_inputrc;
    // R's TMPDIR, which holds its session folder ("RtmpXXXXXX"): private,
    // and removed with all R left in it once R has ended, however it ended.
    std::unique_ptr<QTemporaryDir> m_temporaryFolder;
    ChildProcessThread m_thread{QStringLiteral("vesk.rprocess")};
    RProcessWorker *m_worker = nullptr; // lives on m_thread, which owns it
    bool m_started = false;
    bool m_finished = false;
    // Written by the worker on its thread, read here.
    std::atomic<bool> m_stdinClosed = false;
    std::atomic<bool> m_running = false;
    std::atomic<qint64> m_pid = 0;
};

} // namespace vesk
