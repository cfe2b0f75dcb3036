#pragma once

#include "Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk::ClaudeCLIVersion {

// A version is its numbers, compared left to right: major, minor, patch.
using Version = QList<qint64>;

Version minimum();
QString minimumText();

// The first "N.N.N" anywhere in `text` (the output of `claude --version`);
// a group too large to convert is left out.
std::optional<Version> parse(const QString &text);
// Not lexicographically before minimum(); a shorter array is the smaller.
bool isSupported(const Version &version);
QString format(const Version &version);
// The output of `executable --version`, with the executable's folder first
// on PATH, or why there is none. Blocks: never call it on the main thread.
Result<QString> read(const QString &executable, double timeoutSeconds);

} // namespace vesk::ClaudeCLIVersion
