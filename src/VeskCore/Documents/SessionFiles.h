#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

// Names of the files that keep a project's state between runs. Session keys
// name stored files (sessions, console history, agent conversations): the
// rule that makes them must never change.
namespace SessionFiles {

inline constexpr QLatin1StringView noProjectKey{"no-project"};

// "no-project" without a path; otherwise the standardized path's last
// component with every scalar that is not a letter, mark, digit, "-" or "_"
// turned into "-", cut to 40 scalars ("project" when empty), then "-" and
// the FNV-1a 64-bit hash of the whole standardized path's UTF-8 in
// lower-case hexadecimal without leading zeros.
QString key(const std::optional<QString> &projectPath);

// "<UPPER-CASE-UUID>.txt".
QString autosaveName(const QUuid &id);
// Exactly a 36-character hyphenated UUID (either case) followed by ".txt":
// the only names read, written or deleted in the autosave folder.
bool isAutosaveName(const QString &name);

} // namespace SessionFiles
} // namespace vesk
