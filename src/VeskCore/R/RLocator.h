#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::RLocator {

// Where R is looked for, in order. /usr/local/bin and /usr/bin also cover
// the usual Linux installs.
QStringList candidates();

// The preferred path when it names an executable file (taken as given: no
// tilde expansion, no link resolution), else the first candidate that does,
// else nothing. `root` prefixes the candidates, for tests.
std::optional<QString> find(const QString &preferred = QString(), const QString &root = QString());

// The R path setting as typed, made into the path that is used: spaces and
// tabs trimmed, then a leading "~" or "~/" expanded to `home`. Empty means
// "find R automatically". The warning under the setting and the start of R
// both go through this, so the path that shows no warning is the one that
// starts.
QString preferredPath(const QString &setting, const QString &home);

// Whether the setting names a path (after preferredPath) where no
// executable file is.
bool isMissing(const QString &setting, const QString &home);

} // namespace vesk::RLocator
