#pragma once

#include "JSONValue.h"
#include "R/ExecResult.h"
#include "Result.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// Whether an install.packages() run installed what it was asked for. R
// carries on past a package it cannot install and only warns, and it warns
// of other things too (a repository whose index cannot be read while
// another has the package), so the run's success says nothing: a package
// failed when R's library does not hold it afterwards, or when a warning
// names it (a failed reinstall keeps the old copy).
namespace InstallOutcome {

// Why the installation of `names` failed, in R's words (each reason once,
// joined with "; "); none when every one is installed. `installed` is R's
// library as listed after the run; none when it could not be listed.
std::optional<QString> failure(const ExecResult &result, const QStringList &names,
                               const std::optional<QSet<QString>> &installed);
// The names in R's library, from the kernel's "packages" reply; none when
// the reply is an error or not a listing.
std::optional<QSet<QString>> installedNames(const Result<JSONValue> &reply);

} // namespace InstallOutcome

} // namespace vesk
