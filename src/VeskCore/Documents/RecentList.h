#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// Order and menu titles of recent items. Strings are equal when they are
// canonically equivalent (the same text in composed or decomposed form).
namespace RecentList {

// `item` first, every other copy of it removed, at most `limit` entries
// (none for a limit of zero or less).
QStringList adding(const QString &item, const QStringList &list, qsizetype limit);

// One title per path: the file name, with " — " and the parent folder's
// name added where the same file name occurs more than once.
QStringList titles(const QStringList &paths);

} // namespace RecentList
} // namespace vesk
