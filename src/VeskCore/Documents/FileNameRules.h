#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// Names the user types for new and renamed files and folders.
namespace FileNameRules {

// Without white space and line breaks at either end.
QString cleaned(const QString &name);

// The message to show for a proposed name, or none when it is acceptable.
// `existing` are the names in the target folder; `current` is the item's
// name when renaming (a change of case only is then allowed, unless another
// entry has the new name in some case). Names are compared ignoring case.
std::optional<QString> problem(const QString &name, const QStringList &existing,
                               const std::optional<QString> &current);

// The first of "base", "base 2", "base 3", … (each with "." + extension
// when one is given) that no existing name takes, ignoring case.
QString uniqueName(const QString &base, const std::optional<QString> &extension, const QStringList &existing);

} // namespace FileNameRules
} // namespace vesk
