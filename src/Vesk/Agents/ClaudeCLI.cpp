/*
 * Keeps one answer to where the CLI is and one version read per file state, and announces changes
 * through signals. Construction, activation of the application, a changed setting,
 * releaseProbes(), resolve() and the login shell's answer all lead into refresh(), which tries the
 * disk first and the remembered shell answer second. Blocking work goes to a separate thread pool
 * and comes back through loginShellAnswered() or versionReadFinished(), which store the result
 * before they call the queued callbacks. The members have no lock, so calls must stay on the main
 * thread.
 */
#include "Agents/ClaudeCLI.h"

#include "Agents/ClaudeCLILocator.h"
#include "Agents/CommandOutput.h"
#include "Background.h"
#include "Preferences/Preferences.h"
#include "Documents/FileStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

namespace vesk {

namespace {

const QString settingKey = QStringLiteral("claudePath");

// The probes wait on child processes for seconds. The pool is never
// deleted, so quitting does not wait for a login shell; as the application
// goes, the probes' children are killed and their threads let finish,
// since a thread left running into the process's end met objects already
// gone.
QThreadPool *probePool()
{
    static QThreadPool *pool = [] {
        QThreadPool *made = separatePool(8);
        qAddPostRoutine([] {
            // Dropping the queued probes first keeps them from starting new children after
            // stopAll(). The wait is capped at two seconds, so a stuck thread cannot hold up the
            // exit for longer.
            probePool()->clear();
            CommandOutput::stopAll();
            probePool()->waitForDone(2000);
        });
        return made;
    }();
    return pool;
}

// Calls `call` on the next turn of the event loop, unless `context` is gone.
void later(QObject *context, std::function<void()> call)
{
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), std::move(call));
}

} // namespace

ClaudeCLI::ClaudeCLI(Preferences &preferences) : ClaudeCLI(preferences, Services()) {}

// m_held is read from m_services because the parameter has been moved from by then; this relies on
// m_services being declared before m_held.
ClaudeCLI::ClaudeCLI(Preferences &preferences, Services services, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_services(std::move(services)), m_held(m_services.held)
{
    // The defaults must be in place before refresh() below, which may start either probe at once.
    if (!m_services.loginShellLookup)
        m_services.loginShellLookup = [] { return ClaudeCLILocator::loginShellLookup(loginShellTimeoutSeconds); };
    if (!m_services.readVersion) {
        m_services.readVersion = [](const QString &executable) {
            return ClaudeCLIVersion::read(executable, versionTimeoutSeconds);
        };
    }
    refresh();
    // Under a plain QCoreApplication the cast gives null, and the disk is then not looked at again
    // on activation.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == settingKey)
            settingMayHaveChanged();
    });
}

ClaudeCLI::~ClaudeCLI() = default;

std::optional<QString> ClaudeCLI::storedSetting() const
{
    return m_preferences.string(settingKey);
}

// The executable is tested first because a running lookup keeps m_isSearching true even when a
// later refresh() finds the file on disk.
QString ClaudeCLI::locationText() const
{
    if (m_executable)
        return *m_executable;
    return m_isSearching ? QStringLiteral("Searching\u2026") : QStringLiteral("Not found");
}

QString ClaudeCLI::versionText() const
{
    if (!m_executable)
        return QString();
    const auto read = m_versionReads.constFind(m_versionKey);
    // No read exists for this key while the probes are held, until checkVersion() or
    // versionProblem() starts one.
    if (read == m_versionReads.constEnd())
        return QStringLiteral("The version is checked when an agent starts.");
    if (!read->finished)
        return QStringLiteral("Checking the version\u2026");
    if (!read->version)
        return QStringLiteral("The version is unknown: ") + read->version.error().message + u'.';
    const QString version = QStringLiteral("Version ") + ClaudeCLIVersion::format(*read->version);
    if (!ClaudeCLIVersion::isSupported(*read->version))
        return version + QStringLiteral(", too old: Vesk needs ") + ClaudeCLIVersion::minimumText()
            + QStringLiteral(" or later.");
    return version;
}

void ClaudeCLI::checkVersion()
{
    if (m_executable)
        versionRead(*m_executable);
}

// Path and key are compared apart: a CLI updated in place keeps its path but gets a new key, so
// only versionTextChanged is emitted. Both members are set before the first signal, so a slot that
// asks for versionText() sees the new state.
void ClaudeCLI::setExecutable(const std::optional<QString> &executable)
{
    const QString key = executable ? versionKey(*executable) : QString();
    const bool keyChanged = key != m_versionKey;
    m_versionKey = key;
    if (executable != m_executable) {
        m_executable = executable;
        emit executableChanged();
    }
    if (keyChanged)
        emit versionTextChanged();
}

void ClaudeCLI::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void ClaudeCLI::refresh()
{
    // Remembered so that settingMayHaveChanged() can tell a real change from a notification that
    // leaves the value as it was.
    m_preferredPath = storedSetting();
    std::optional<QString> found = ClaudeCLILocator::locate(m_preferredPath, QDir::homePath());
    if (!found)
        found = ClaudeCLILocator::onPath(qEnvironmentVariable("PATH"));
    if (found) {
        setExecutable(found);
    } else if (m_loginShellResult) {
        // The shell's answer as it was; its file is not tested again.
        setExecutable(*m_loginShellResult);
    } else {
        // Reached only while the shell has not answered. Each later refresh() comes here again,
        // and startLoginShellLookup() ignores the repeats.
        setExecutable(std::nullopt);
        if (!m_held)
            startLoginShellLookup();
    }
    // A lookup held back counts as searching until it runs or is not needed.
    if (!m_loginShellStarted)
        setSearching(m_held && !m_executable);
    if (m_executable && !m_held)
        versionRead(*m_executable);
}

void ClaudeCLI::releaseProbes()
{
    if (!m_held)
        return;
    // Cleared before refresh(), which reads it to decide whether probes may start. Nothing sets it
    // again, so a release is final.
    m_held = false;
    refresh();
}

void ClaudeCLI::settingMayHaveChanged()
{
    if (storedSetting() != m_preferredPath)
        refresh();
}

void ClaudeCLI::startLoginShellLookup()
{
    if (m_loginShellStarted)
        return;
    // Set before setSearching() emits its signal, so a slot that calls refresh() or resolve()
    // cannot start a second lookup. It is never reset, which limits the shell to one question per
    // object.
    m_loginShellStarted = true;
    setSearching(true);
    runInBackground<std::optional<QString>>(
        probePool(), this, m_services.loginShellLookup,
        [this](const std::optional<QString> &answer) { loginShellAnswered(answer); });
}

void ClaudeCLI::loginShellAnswered(const std::optional<QString> &answer)
{
    // An empty answer still makes the outer optional present, so refresh() treats "found nothing"
    // as settled and does not go back to searching.
    m_loginShellResult = answer;
    setSearching(false);
    refresh();
    // The list is emptied before the callbacks run, so one that calls resolve() again cannot
    // change the list being walked.
    const auto waiters = std::exchange(m_resolveWaiters, {});
    for (const auto &[context, done] : waiters) {
        if (context)
            done(answer);
    }
}

void ClaudeCLI::resolve(QObject *context, ExecutableCallback done)
{
    // Looks at the disk again, so that a CLI installed, moved or removed since the last look is
    // taken into account before a launch.
    refresh();
    // A launch waits for the answer, held or not.
    if (!m_executable && !m_loginShellResult)
        startLoginShellLookup();
    const QPointer<QObject> guard(context);
    if (m_executable || m_loginShellResult || !m_loginShellStarted) {
        // Copied now, so a refresh before the next event loop turn does not alter the answer.
        // Going through later() means that `done` runs after resolve() has returned, as it does
        // for a caller that waits.
        const std::optional<QString> answer = m_executable;
        later(context, [guard, done = std::move(done), answer] {
            if (guard)
                done(answer);
        });
        return;
    }
    // The lookup runs; every caller gets its one answer.
    m_resolveWaiters.append({guard, std::move(done)});
}

// Joins resolved path, modification time and size with bars. When the file does not exist and no
// stamp can be read, "/x/claude" gives "/x/claude|0.0|-1".
QString ClaudeCLI::versionKey(const QString &executable)
{
    const QFileInfo file(executable);
    const QString resolved = file.canonicalFilePath().isEmpty() ? executable : file.canonicalFilePath();
    const std::optional<FileStamp> stamp = FileStamp::read(resolved);
    // A new file behind the link, or the same file changed, reads again.
    return resolved + u'|'
        + (stamp && stamp->modified ? QString::number(*stamp->modified, 'f', 9) : QStringLiteral("0.0")) + u'|'
        + QString::number(stamp ? stamp->size.value_or(-1) : -1);
}

ClaudeCLI::VersionRead &ClaudeCLI::versionRead(const QString &executable)
{
    const QString key = versionKey(executable);
    const auto existing = m_versionReads.find(key);
    if (existing != m_versionReads.end())
        return *existing;
    // The unfinished entry goes in before the probe starts, so further calls for the same file
    // state find it and add themselves as waiters instead of running the command again.
    m_versionReads.insert(key, VersionRead());
    // Copied so that the worker thread uses its own function object and does not reach into this
    // one.
    const auto readVersion = m_services.readVersion;
    runInBackground<Result<ClaudeCLIVersion::Version>>(
        probePool(), this,
        [readVersion, executable]() -> Result<ClaudeCLIVersion::Version> {
            const Result<QString> output = readVersion(executable);
            if (!output)
                return output.error();
            if (const std::optional<ClaudeCLIVersion::Version> version = ClaudeCLIVersion::parse(*output))
                return *version;
            // Output that does not parse becomes the error text, cut to 60 characters because
            // versionText() shows it within a sentence.
            const QString said = output->trimmed().left(60);
            return Error{said.isEmpty() ? QStringLiteral("\u201cclaude --version\u201d printed nothing")
                                        : QStringLiteral("\u201cclaude --version\u201d printed \u201c") + said
                                              + QStringLiteral("\u201d")};
        },
        [this, key](const Result<ClaudeCLIVersion::Version> &version) { versionReadFinished(key, version); });
    if (key == m_versionKey)
        emit versionTextChanged();
    // Looked up again: a slot may have added another read.
    return m_versionReads[key];
}

void ClaudeCLI::versionReadFinished(const QString &key, const Result<ClaudeCLIVersion::Version> &version)
{
    VersionRead &read = m_versionReads[key];
    read.finished = true;
    read.version = version;
    const std::optional<ClaudeCLIVersion::Version> found =
        version ? std::optional<ClaudeCLIVersion::Version>(*version) : std::nullopt;
    // Taken out of the entry first: a callback may start another read, and that insertion can move
    // the hash's entries and leave `read` dangling. For the same reason `read` is not used after
    // the loop.
    const auto waiters = std::exchange(read.waiters, {});
    for (const auto &[context, done] : waiters) {
        if (context)
            done(found);
    }
    if (key == m_versionKey)
        emit versionTextChanged();
}

// Only a version that was read and is too old gives a message. A failed read gives none, so it
// does not stop a launch.
void ClaudeCLI::versionProblem(const QString &executable, QObject *context, ProblemCallback done)
{
    const auto problem = [](const std::optional<ClaudeCLIVersion::Version> &version) -> std::optional<QString> {
        if (version && !ClaudeCLIVersion::isSupported(*version))
            return tooOldMessage(*version);
        return std::nullopt;
    };
    VersionRead &read = versionRead(executable);
    const QPointer<QObject> guard(context);
    if (read.finished) {
        const std::optional<QString> message =
            problem(read.version ? std::optional<ClaudeCLIVersion::Version>(*read.version) : std::nullopt);
        later(context, [guard, done = std::move(done), message] {
            if (guard)
                done(message);
        });
        return;
    }
    // The waiter is handed the version and turns it into a message itself; versionReadFinished()
    // checks the guard before calling it.
    read.waiters.append({guard, [done = std::move(done), problem](const auto &version) { done(problem(version)); }});
}

QString ClaudeCLI::tooOldMessage(const ClaudeCLIVersion::Version &version)
{
    return QStringLiteral("Claude Code ") + ClaudeCLIVersion::format(version)
        + QStringLiteral(" is too old for Vesk, which needs ") + ClaudeCLIVersion::minimumText()
        + QStringLiteral(" or later. Update it with \u201cclaude update\u201d in a terminal, then try again.");
}

} // namespace vesk
