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

// The file name a name proposed by someone other than the user (an agent)
// comes down to: its last path component, without control characters,
// hidden characters (PathText::hiddenCharacters), colons and leading dots,
// so that it names a plain file in the folder it is saved in; none when
// nothing is left.
std::optional<QString> fileNameFrom(const QString &proposed);

// The first of "base", "base 2", "base 3", … (each with "." + extension
// when one is given) that no existing name takes, ignoring case.
QString uniqueName(const QString &base, const std::optional<QString> &extension, const QStringList &existing);

} // namespace FileNameRules
} // namespace vesk
