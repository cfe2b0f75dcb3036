#pragma once

#include "Agents/ClaudeCLIVersion.h"
#include "Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class Preferences;

// Where the Claude Code CLI is, for the whole application, and whether an
// agent may use it. It follows the "claudePath" setting, looks at the disk
// (the setting, the well-known install paths, then the inherited PATH)
// again whenever the application becomes active, asks the user's login
// shell at most once per run and only when the disk has nothing, and runs
// `claude --version` once per executable file state. Lookups and version reads block worker threads,
// never the main thread. Main thread only.
//
// The location is found (`executable` set), searching (no executable,
// `isSearching`) or not found (neither).
class ClaudeCLI : public QObject {
    Q_OBJECT
public:
    // Blocking probes, run off the main thread; each left empty takes the
    // real one.
    struct Services {
        std::function<std::optional<QString>()> loginShellLookup;
        // The output of `executable --version`, or why there is none.
        std::function<Result<QString>(const QString &executable)> readVersion;
        // Starts held: see releaseProbes().
        bool held = false;
    };
    using ExecutableCallback = std::function<void(const std::optional<QString> &executable)>;
    using ProblemCallback = std::function<void(const std::optional<QString> &message)>;

    static constexpr double loginShellTimeoutSeconds = 4;
    static constexpr double versionTimeoutSeconds = 8;

    explicit ClaudeCLI(Preferences &preferences);
    ClaudeCLI(Preferences &preferences, Services services, QObject *parent = nullptr);
    ~ClaudeCLI() override;

    // The CLI in force, as found (no link resolution).
    const std::optional<QString> &executable() const { return m_executable; }
    bool isSearching() const { return m_isSearching; }
    // The location as the settings show it: the executable's path,
    // "Searching…" or "Not found".
    QString locationText() const;
    // What the version check of the executable in force found, as the
    // settings show it: "Version 2.1.80", that it is being checked, or why
    // it could not tell; empty while no executable is in force.
    QString versionText() const;
    // Checks the version of the executable in force, also while the probes
    // are held: the settings show it.
    void checkVersion();

    // Reads the setting again and looks for the executable: the setting's
    // path, then the well-known install paths, then the login shell's
    // answer (asked once, in the background). Starts the version read of
    // the executable found.
    void refresh();

    // The executable to launch; waits for a running login-shell lookup
    // when nothing else is known. `done` runs once on the main thread,
    // never after `context` is destroyed.
    void resolve(QObject *context, ExecutableCallback done);

    // The message that refuses a CLI older than the supported version, or
    // none: also when its version cannot be read.
    void versionProblem(const QString &executable, QObject *context, ProblemCallback done);

    static QString tooOldMessage(const ClaudeCLIVersion::Version &version);

    // While held, refresh() starts neither the login-shell lookup nor a
    // version read, which at start-up would compete with R for the cores
    // (a login shell runs the user's start-up files); a lookup it would
    // have started shows as searching. resolve() and versionProblem() start
    // what they wait for all the same. Releasing refreshes.
    void releaseProbes();
    bool isHeld() const { return m_held; }
    bool hasAskedLoginShell() const { return m_loginShellStarted; }

signals:
    void executableChanged();
    void isSearchingChanged();
    void versionTextChanged();

private:
    struct VersionRead {
        bool finished = false;
        // The version, or why it is unknown.
        Result<ClaudeCLIVersion::Version> version = Error{};
        QList<std::pair<QPointer<QObject>, std::function<void(const std::optional<ClaudeCLIVersion::Version> &)>>>
            waiters;
    };

    void setExecutable(const std::optional<QString> &executable);
    void setSearching(bool searching);
    void settingMayHaveChanged();
    void startLoginShellLookup();
    void loginShellAnswered(const std::optional<QString> &answer);
    // The version read of the file behind `executable` in its current state,
    // started when there is none.
    VersionRead &versionRead(const QString &executable);
    // Names the file behind `executable` in its current state.
    static QString versionKey(const QString &executable);
    void versionReadFinished(const QString &key, const Result<ClaudeCLIVersion::Version> &version);
    std::optional<QString> storedSetting() const;

    Preferences &m_preferences;
    Services m_services;
    std::optional<QString> m_executable;
    bool m_isSearching = false;
    std::optional<QString> m_preferredPath;
    // Absent: the login shell has not answered; present: its answer.
    std::optional<std::optional<QString>> m_loginShellResult;
    bool m_loginShellStarted = false;
    bool m_held = false;
    QList<std::pair<QPointer<QObject>, ExecutableCallback>> m_resolveWaiters;
    QHash<QString, VersionRead> m_versionReads;
    // The read of the executable in force; empty without one.
    QString m_versionKey;
};

} // namespace vesk
