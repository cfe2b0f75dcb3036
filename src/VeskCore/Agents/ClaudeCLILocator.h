#pragma once

#include "ExecutableFile.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk::ClaudeCLILocator {

// The prefix of the line the login-shell probe prints.
inline constexpr char16_t marker[] = u"__vesk_claude__=";

// The well-known install paths, in the order they are tried.
QStringList candidates(const QString &home);

// The first executable path among `preferred` (trimmed of blanks, "~"
// expanded) and the candidates; absent when none is.
std::optional<QString> locate(const std::optional<QString> &preferred, const QString &home,
                              const std::function<bool(const QString &)> &isExecutable = vesk::isExecutableFile);

// The first executable `claude` in the folders of a PATH value, in order;
// empty and relative folders are passed over. On Linux the desktop's own
// environment already carries the user's PATH, which makes this the cheap
// stand-in for asking the login shell.
std::optional<QString> onPath(const QString &pathVariable,
                              const std::function<bool(const QString &)> &isExecutable = vesk::isExecutableFile);

// The path at which the user's login shell (the zsh or bash of SHELL, then
// /bin/zsh) finds `claude`. Each shell run gets `timeoutSeconds`. The shell
// inherits `environment`, whose SHELL and HOME are read. Blocks: never call
// it on the main thread.
std::optional<QString> loginShellLookup(
    double timeoutSeconds, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The probe's command text for `-lic`.
QString probeCommand();
// The absolute path the probe's output names, or absent.
std::optional<QString> parseShellOutput(const QString &output, const QString &home);

} // namespace vesk::ClaudeCLILocator
