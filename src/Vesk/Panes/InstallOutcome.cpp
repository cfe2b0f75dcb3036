/*
 * Works out why an install failed from R's result and the packages present afterwards. In
 * failure() an error or interruption outranks the warnings, which are then gathered for each
 * requested name; no reason found returns none. installedNames() reduces a package listing to the
 * set failure() checks names against, and without that set absence is not reported.
 */
#include "Panes/InstallOutcome.h"

#include "R/RPackage.h"

namespace vesk::InstallOutcome {

namespace {

// Whether R's words name the package `name` as R quotes it.
bool namesPackage(const QString &text, const QString &name)
{
    // The quotes are part of the match, so a warning about 'ggplot2' is not taken for one about
    // "ggplot".
    return text.contains(u'\u2018' + name + u'\u2019') || text.contains(u'\'' + name + u'\'')
        || text.contains(u'"' + name + u'"');
}

} // namespace

std::optional<QString> failure(const ExecResult &result, const QStringList &names,
                               const std::optional<QSet<QString>> &installed)
{
    if (result.error)
        return result.error->message;
    if (result.interrupted || !result.ok)
        return QStringLiteral("The run was interrupted.");
    QStringList reasons;
    for (const QString &name : names) {
        QStringList said;
        for (const QString &warning : result.warnings) {
            const QString line = warning.section(u'\n', 0, 0).trimmed();
            if (namesPackage(line, name) && !said.contains(line))
                said << line;
        }
        const bool missing = installed && !installed->contains(name);
        // Absence is reported just when no warning names the package, since R's own words say
        // more.
        if (said.isEmpty() && missing)
            said << QStringLiteral("package \u2018") + name + QStringLiteral("\u2019 is not installed");
        for (const QString &line : std::as_const(said)) {
            // One warning can name several packages and is listed once.
            if (!reasons.contains(line))
                reasons << line;
        }
    }
    return reasons.isEmpty() ? std::nullopt : std::optional<QString>(reasons.join(QStringLiteral("; ")));
}

std::optional<QSet<QString>> installedNames(const Result<JSONValue> &reply)
{
    if (!reply)
        return std::nullopt;
    const Result<QList<RPackage>> packages = RPackage::listFromJson(*reply);
    if (!packages)
        return std::nullopt;
    QSet<QString> names;
    for (const RPackage &package : *packages)
        names.insert(package.name);
    return names;
}

} // namespace vesk::InstallOutcome
