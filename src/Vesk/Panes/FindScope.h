#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// Where find in files looks: the project's files (open scripts standing in
// for theirs), the open scripts, or the selected script. The raw values are
// stable names.
enum class FindScope { project, openDocuments, currentFile };

namespace FindScopes {
QList<FindScope> all();
QString rawValue(FindScope scope);
// "Project", "Open Documents", "Current File".
QString title(FindScope scope);
std::optional<FindScope> fromRawValue(const QString &raw);
} // namespace FindScopes

} // namespace vesk
