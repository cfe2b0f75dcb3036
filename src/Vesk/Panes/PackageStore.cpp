/*
 * Keeps the window's picture of R's packages in step with R along two ways through the host:
 * requests that answer with JSON, and console code that changes the library or what is attached.
 * Each look-up raises a flag before it asks and lowers it in the reply, and the raised flag drops
 * further calls of its kind. An install runs its code, asks for a new listing in a later turn of
 * the event loop and judges the outcome from both. A generation counter keeps an older install
 * from speaking for a newer one.
 */
#include "Panes/PackageStore.h"

#include "GuardedContinuation.h"
#include "Panes/InstallOutcome.h"
#include "R/RLiteral.h"
#include "Support/AssignProperty.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Takes off spaces and tabs only, unlike QString::trimmed(), so a line break at either end stays
// part of the query.
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Lower-cased and canonically composed; QString's < compares UTF-16 units,
// which orders the same as code points except above the BMP, so compare
// code points outright.
QList<uint> sortKey(const QString &name)
{
    // Composing makes an accented letter sort alike whether it is stored as one character or as a
    // letter and a combining mark.
    return name.toLower().normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

PackageStore::PackageStore(Host host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

void PackageStore::setFilter(const QString &filter) { assignProperty(this, m_filter, filter, &PackageStore::filterChanged); }
void PackageStore::setInstallPackagesRequested(bool requested)
{
    assignProperty(this, m_installPackagesRequested, requested, &PackageStore::installPackagesRequestedChanged);
}
void PackageStore::setPackages(const QList<RPackage> &packages)
{
    assignProperty(this, m_packages, packages, &PackageStore::packagesChanged);
}
void PackageStore::setIsLoading(bool loading) { assignProperty(this, m_isLoading, loading, &PackageStore::isLoadingChanged); }
void PackageStore::setIsCheckingUpdates(bool checking)
{
    assignProperty(this, m_isCheckingUpdates, checking, &PackageStore::isCheckingUpdatesChanged);
}
void PackageStore::setError(const std::optional<QString> &error) { assignProperty(this, m_error, error, &PackageStore::errorChanged); }
void PackageStore::setUpdateError(const std::optional<QString> &error)
{
    assignProperty(this, m_updateError, error, &PackageStore::updateErrorChanged);
}
void PackageStore::setOutdated(const QMap<QString, QString> &outdated)
{
    assignProperty(this, m_outdated, outdated, &PackageStore::outdatedChanged);
}
void PackageStore::setHasCheckedUpdates(bool checked)
{
    assignProperty(this, m_hasCheckedUpdates, checked, &PackageStore::hasCheckedUpdatesChanged);
}
void PackageStore::setInstallProblem(const std::optional<QString> &problem)
{
    assignProperty(this, m_installProblem, problem, &PackageStore::installProblemChanged);
}

void PackageStore::refresh()
{
    // The flag covers this function's own request only; install() asks for its listing without
    // looking at it.
    if (!m_host.request || m_isLoading)
        return;
    setIsLoading(true);
    m_host.request(QStringLiteral("packages"), this, [this](const Result<JSONValue> &reply) {
        // The listing is taken before the flag falls, so whoever hears isLoadingChanged() finds
        // the new packages or the error in place.
        takeListing(reply);
        setIsLoading(false);
    });
}

// A failed reply, or one that is not a listing, sets only the error; the packages listed before
// stay on show. A good listing clears the error of an earlier one.
void PackageStore::takeListing(const Result<JSONValue> &reply)
{
    if (!reply.has_value()) {
        setError(reply.error().message);
    } else if (Result<QList<RPackage>> list = RPackage::listFromJson(*reply); !list.has_value()) {
        setError(list.error().message);
    } else {
        setPackages(*list);
        setError(std::nullopt);
    }
}

void PackageStore::markAttached(const QStringList &names)
{
    if (m_packages.isEmpty())
        return;
    const QSet<QString> attached(names.begin(), names.end());
    // The marks go into a copy, so that the list is replaced whole through setPackages() and its
    // change signal.
    QList<RPackage> marked = m_packages;
    for (RPackage &package : marked) {
        package.attached = attached.contains(package.name);
        // An attached package is also loaded, but the reverse does not hold: detachCode() asks for
        // unload = FALSE, so a package that is no longer attached may still be loaded and its flag
        // is left alone.
        if (package.attached)
            package.loaded = true;
    }
    setPackages(marked);
}

QList<RPackage> PackageStore::visible() const
{
    const QString query = trimmedSpacesAndTabs(m_filter).toLower();
    QList<RPackage> shown;
    for (const RPackage &package : m_packages) {
        if (query.isEmpty() || package.name.toLower().contains(query)
            || (package.title && package.title->toLower().contains(query)))
            shown.append(package);
    }
    // Each key is built once instead of in every comparison. It carries the package's index in
    // `shown`, so the sort moves keys and the packages are copied out in order afterwards.
    QList<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        keys.append({sortKey(shown[i].name), i});
    // An attached "stats" comes before an unattached "abc" although its key is greater; between
    // packages with the same flag the key decides. Equal keys keep the order of the listing only
    // because the sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [&shown](const auto &a, const auto &b) {
        const bool attachedA = shown[a.second].attached;
        const bool attachedB = shown[b.second].attached;
        if (attachedA != attachedB)
            return attachedA;
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
    });
    QList<RPackage> sorted;
    sorted.reserve(shown.size());
    for (const auto &key : keys)
        sorted.append(shown[key.second]);
    return sorted;
}

QString PackageStore::attachCode(const QString &name)
{
    // A syntactic name goes in bare, as in library(stats); any other is written as a string, which
    // library() accepts too.
    return QStringLiteral("library(") + (RLiteral::isSyntacticName(name) ? name : RLiteral::string(name))
        + QLatin1Char(')');
}

QString PackageStore::detachCode(const QString &name)
{
    // R's search path holds an attached package as package:name, so the prefix belongs inside the
    // string.
    return QStringLiteral("detach(") + RLiteral::string(QStringLiteral("package:") + name)
        + QStringLiteral(", unload = FALSE)");
}

std::optional<QString> PackageStore::installCode(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(RLiteral::string(name));
    const QString joined = quoted.join(QStringLiteral(", "));
    if (joined.isEmpty())
        return std::nullopt;
    // A single name is passed without c(), while two or more go as one vector into one call, so
    // that they make one console run.
    if (names.size() == 1)
        return QStringLiteral("install.packages(") + joined + QLatin1Char(')');
    return QStringLiteral("install.packages(c(") + joined + QStringLiteral("))");
}

QString PackageStore::removeCode(const QString &name)
{
    return QStringLiteral("remove.packages(") + RLiteral::string(name) + QLatin1Char(')');
}

void PackageStore::setAttached(const RPackage &package, bool attached)
{
    if (!m_host.run)
        return;
    // No completion is passed, so the package's flag stays as it is until markAttached() or a new
    // listing changes it.
    m_host.run(attached ? attachCode(package.name) : detachCode(package.name), {});
}

void PackageStore::runThenRefresh(const QString &code)
{
    if (!m_host.run)
        return;
    // The listing starts as a task of its own, whatever came of the run.
    m_host.run(code, guarded(this, [this](const ExecResult &, const std::function<void()> &) {
        QTimer::singleShot(0, this, [this] { refresh(); });
    }));
}

void PackageStore::install(const QStringList &names)
{
    const std::optional<QString> code = installCode(names);
    if (!code || !m_host.run)
        return;
    setInstallProblem(std::nullopt);
    // Each completion compares its own number with the newest. When two installs start in a row in
    // a fresh store, the first holds 1 while the counter stands at 2, so its reply still renews
    // the listing but neither sets a message nor marks its run failed.
    const qint64 generation = ++m_installGeneration;
    m_host.run(*code, guarded(this, [this, names, generation](const ExecResult &result,
                                                              const std::function<void()> &markFailed) {
        QTimer::singleShot(0, this, [this, names, generation, result, markFailed] {
            // R's library after the run decides; a refresh already in flight
            // may have been asked for before it.
            const auto judge = guarded(this, [this, names, generation, result,
                                              markFailed](const Result<JSONValue> &reply) {
                takeListing(reply);
                if (generation != m_installGeneration)
                    return;
                // A stopped run gets its own message before any name is looked up in the listing,
                // and it is not marked failed from here.
                if (result.interrupted) {
                    setInstallProblem(QStringLiteral("The installation was stopped before its end."));
                    return;
                }
                // When the listing could not be had, installedNames() gives none, and failure() is
                // left with the run's own result.
                const std::optional<QString> failure =
                    InstallOutcome::failure(result, names, InstallOutcome::installedNames(reply));
                if (!failure)
                    return;
                QString text = QStringLiteral("The installation failed: ") + *failure;
                // The reason may already end with a full stop, which must not be doubled.
                if (!text.endsWith(QLatin1Char('.')))
                    text += QLatin1Char('.');
                setInstallProblem(text);
                // An R error shows in the toolbar already.
                if (result.ok && markFailed)
                    markFailed();
            });
            if (m_host.request)
                m_host.request(QStringLiteral("packages"), this, judge);
        });
    }));
}

void PackageStore::remove(const RPackage &package) { runThenRefresh(removeCode(package.name)); }

void PackageStore::updateAll()
{
    QStringList names = m_outdated.keys();
    if (names.isEmpty())
        return;
    // The map's keys come in UTF-16 order, which differs from code-point order above the BMP:
    // U+1F600 begins with the unit 0xD83D and so comes before U+FF21 there, but after it here.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const QList<uint> ka = a.toUcs4();
        const QList<uint> kb = b.toUcs4();
        return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
    });
    install(names);
    // The names were copied out above, so the map can go while the install still runs. It goes
    // whatever comes of the run: a package that failed to update shows as outdated again only
    // after a new check.
    setOutdated({});
    setHasCheckedUpdates(false);
}

std::optional<QStringList> PackageStore::availableFromJson(const JSONValue &reply)
{
    const JSONValue *names = reply.find(u"names");
    if (!names || !names->array())
        return std::nullopt;
    QStringList out;
    for (const JSONValue &element : *names->array()) {
        // Elements that are not strings are passed over, so an array without strings gives an
        // empty list, which still counts as an answer.
        if (std::optional<QString> name = element.string())
            out.append(*name);
    }
    return out;
}

void PackageStore::loadAvailable()
{
    // An index that came back empty does not count as loaded, so the next call asks again.
    if (!m_available.isEmpty() || !m_host.request || m_loadingAvailable)
        return;
    m_loadingAvailable = true;
    m_availableError.reset();
    emit availableStateChanged();
    m_host.request(QStringLiteral("available"), this, [this](const Result<JSONValue> &reply) {
        // Lowered first, so that listeners of both signals below find the read finished.
        // availableStateChanged() comes last, when the names or the error are in place.
        m_loadingAvailable = false;
        std::optional<QStringList> names = reply.has_value() ? availableFromJson(*reply) : std::nullopt;
        if (names) {
            assignProperty(this, m_available, *names, &PackageStore::availableChanged);
        } else {
            m_availableError = QStringLiteral("Couldn\u2019t load the CRAN index: ")
                               + (reply.has_value() ? QStringLiteral("the answer was not an index.") : reply.error().message);
        }
        emit availableStateChanged();
    });
}

QMap<QString, QString> PackageStore::outdatedFromJson(const JSONValue &reply)
{
    QMap<QString, QString> out;
    const JSONValue::Array *elements = reply.array();
    if (!elements)
        return out;
    for (const JSONValue &element : *elements) {
        const std::optional<QString> name = element["name"].string();
        if (!name)
            continue;
        // A missing version is kept as an empty string, so the package still counts as outdated
        // and updateAll() includes it.
        out.insert(*name, element["available"].string().value_or(QString()));
    }
    return out;
}

void PackageStore::checkUpdates()
{
    if (!m_host.request || m_isCheckingUpdates)
        return;
    setIsCheckingUpdates(true);
    m_host.request(QStringLiteral("outdated"), this, [this](const Result<JSONValue> &reply) {
        if (reply.has_value()) {
            setUpdateError(std::nullopt);
            setHasCheckedUpdates(true);
            setOutdated(outdatedFromJson(*reply));
        } else {
            // The map and the checked flag stay as they were, so a failed check does not wipe out
            // the result of an earlier one.
            setUpdateError(QStringLiteral("Couldn\u2019t check for updates: ") + reply.error().message);
        }
        setIsCheckingUpdates(false);
    });
}

} // namespace vesk
