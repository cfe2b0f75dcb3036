/*
 * Puts an item at the head of a recent list and makes menu titles for paths. Both compare strings
 * in decomposed form but return them as they were given.
 */
#include "Documents/RecentList.h"

#include "PathText.h"

#include <QHash>

namespace vesk::RecentList {

namespace {

QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_D);
}

} // namespace

QStringList adding(const QString &item, const QStringList &list, qsizetype limit)
{
    if (limit <= 0)
        return {};
    const QString key = canonical(item);
    QStringList result{item};
    for (const QString &entry : list) {
        // The new item already counts toward the limit, so a limit of 1 returns it alone.
        if (result.size() >= limit)
            break;
        if (canonical(entry) != key)
            result.append(entry);
    }
    return result;
}

QStringList titles(const QStringList &paths)
{
    QStringList names;
    QHash<QString, int> counts;
    for (const QString &path : paths) {
        names.append(PathText::lastComponent(path));
        ++counts[canonical(names.last())];
    }
    QStringList result;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &name = names[i];
        const QString parent = PathText::lastComponent(PathText::deletingLastComponent(paths[i]));
        // Names are counted in a first pass, so the first of two equal names gets its folder too.
        // A path without a parent name keeps the bare file name.
        if (counts.value(canonical(name)) > 1 && !parent.isEmpty())
            result.append(name + QStringLiteral(" \u2014 ") + parent);
        else
            result.append(name);
    }
    return result;
}

} // namespace vesk::RecentList
