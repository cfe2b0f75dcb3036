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

} // namespace vesk::RLocator
