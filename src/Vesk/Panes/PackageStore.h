#pragma once

#include "JSONValue.h"
#include "R/ExecResult.h"
#include "R/RPackage.h"
#include "Result.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk {

// The window's view of R's packages: the installed ones as R last listed
// them, the repository's package names, the installed packages with a newer
// version, and the flags and messages of those three look-ups. R's library
// changes only through console code, so every change shows in the console
// and the history; the store never reads that output but lists again after
// an install or a removal. Main thread only.
class PackageStore : public QObject {
    Q_OBJECT
public:
    // What came of a console run, and a call that marks that run failed
    // where the window shows the last run's outcome (the toolbar), for a
    // run that R reports fine but that did not do its job; the mark may
    // come later and does nothing once another run has finished.
    using RunDone = std::function<void(const ExecResult &result, const std::function<void()> &markFailed)>;

    // How the store reaches R; the workspace hands in its own.
    struct Host {
        // A kernel request without arguments; `done` runs once, never after
        // `context` is gone.
        std::function<void(const QString &name, QObject *context, std::function<void(const Result<JSONValue> &)> done)>
            request;
        // Console code (origin console, no file, line 1); `done` runs once
        // with whatever came of it, cancelled runs included.
        std::function<void(const QString &code, RunDone done)> run;
    };

    explicit PackageStore(Host host, QObject *parent = nullptr);

    const QList<RPackage> &packages() const { return m_packages; }
    const QStringList &available() const { return m_available; }
    // While the repository's index is being read.
    bool isLoadingAvailable() const { return m_loadingAvailable; }
    // Why the last read of the index failed ("Couldn’t load the CRAN
    // index: …"); none after a success and while a new read runs.
    const std::optional<QString> &availableError() const { return m_availableError; }
    // Installed name to the newer version, from the last successful check.
    const QMap<QString, QString> &outdated() const { return m_outdated; }
    bool isLoading() const { return m_isLoading; }
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // Why the last refresh failed; none after a successful one.
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &updateError() const { return m_updateError; }
    bool hasCheckedUpdates() const { return m_hasCheckedUpdates; }
    // A request, from the command palette, that the packages pane opens its
    // install sheet; the pane sets it back once it has.
    bool installPackagesRequested() const { return m_installPackagesRequested; }
    void setInstallPackagesRequested(bool requested);

    // Lists the installed packages anew; nothing while a listing is in
    // flight (the call is dropped, not queued).
    void refresh();
    // Takes a listing of the installed packages that another part asked R
    // for (the kernel's "packages" reply), as refresh() takes its own.
    void takeListing(const Result<JSONValue> &reply);
    // Marks exactly the named listed packages attached (and those loaded);
    // nothing before the first listing. `loaded` is never cleared here.
    void markAttached(const QStringList &names);
    // `packages` filtered by `filter` (spaces and tabs trimmed, name or
    // title, case-insensitive), attached first, then by lower-cased name in
    // code-point order; equal names keep R's order.
    QList<RPackage> visible() const;
    // Console code; the attached flags follow R's next state.
    void setAttached(const RPackage &package, bool attached);
    // Installs in one console run, then lists again; nothing without names.
    // A package that R's library does not hold afterwards, or that R warned
    // it could not install, makes the install failed: installProblem() says
    // why and the run is marked failed.
    void install(const QStringList &names);
    // Why the last install failed ("The installation failed: package ‘x’
    // is not available for this version of R"); none while one runs and
    // after one that installed everything.
    const std::optional<QString> &installProblem() const { return m_installProblem; }
    void remove(const RPackage &package);
    // Installs every outdated package and forgets the check at once.
    void updateAll();
    // Loads the repository's names once for the window's life; after a
    // failure, told in availableError(), the next call tries again. Nothing
    // while a read runs.
    void loadAvailable();
    // Asks for newer versions; nothing while a check is in flight.
    void checkUpdates();

    // The console code of each operation.
    static QString attachCode(const QString &name);
    static QString detachCode(const QString &name);
    // None without names.
    static std::optional<QString> installCode(const QStringList &names);
    static QString removeCode(const QString &name);
    // The "outdated" reply as a map: not an array reads as empty, an
    // element without a string name is skipped, a later name wins.
    static QMap<QString, QString> outdatedFromJson(const JSONValue &reply);
    // The string elements of the reply's `names` array; none without one.
    static std::optional<QStringList> availableFromJson(const JSONValue &reply);

signals:
    void packagesChanged();
    void availableChanged();
    // isLoadingAvailable() or availableError() changed.
    void availableStateChanged();
    void outdatedChanged();
    void isLoadingChanged();
    void isCheckingUpdatesChanged();
    void filterChanged();
    void errorChanged();
    void updateErrorChanged();
    void hasCheckedUpdatesChanged();
    void installPackagesRequestedChanged();
    void installProblemChanged();

private:
    void setPackages(const QList<RPackage> &packages);
    void setIsLoading(bool loading);
    void setIsCheckingUpdates(bool checking);
    void setError(const std::optional<QString> &error);
    void setUpdateError(const std::optional<QString> &error);
    void setOutdated(const QMap<QString, QString> &outdated);
    void setHasCheckedUpdates(bool checked);
    void setInstallProblem(const std::optional<QString> &problem);
    void runThenRefresh(const QString &code);

    Host m_host;
    QList<RPackage> m_packages;
    QStringList m_available;
    bool m_loadingAvailable = false;
    std::optional<QString> m_availableError;
    QMap<QString, QString> m_outdated;
    bool m_isLoading = false;
    bool m_isCheckingUpdates = false;
    QString m_filter;
    std::optional<QString> m_error;
    std::optional<QString> m_updateError;
    bool m_hasCheckedUpdates = false;
    bool m_installPackagesRequested = false;
    std::optional<QString> m_installProblem;
    // Raised by each install, so that only the newest says how it went.
    qint64 m_installGeneration = 0;
};

} // namespace vesk
