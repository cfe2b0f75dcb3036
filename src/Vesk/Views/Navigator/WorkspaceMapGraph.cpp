#include "Views/Navigator/WorkspaceMapGraph.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace vesk {

WorkspaceMapGraph::WorkspaceMapGraph(const QList<REnvObject> &objects)
{
    QSet<QString> shown;
    shown.reserve(objects.size());
    for (const REnvObject &object : objects)
        shown.insert(object.name);
    QHash<QString, QStringList> inputs;
    QSet<QString> used;
    for (const REnvObject &object : objects) {
        QStringList mine;
        for (const QString &name : object.from.value_or(QStringList())) {
            if (shown.contains(name)) {
                mine.append(name);
                used.insert(name);
            }
        }
        inputs.insert(object.name, mine);
    }
    for (const REnvObject &object : objects) {
        if (!inputs.value(object.name).isEmpty() || used.contains(object.name))
            connected.append(object);
        else
            unconnected.append(object);
    }
    if (connected.isEmpty())
        return;

    // A name on the path of the search counts 0 there, which ends cycles;
    // that 0 is not remembered.
    QHash<QString, int> memo;
    QSet<QString> path;
    std::function<int(const QString &)> level = [&](const QString &name) -> int {
        if (const auto found = memo.constFind(name); found != memo.constEnd())
            return *found;
        if (path.contains(name))
            return 0;
        path.insert(name);
        int deepest = 0;
        for (const QString &input : inputs.value(name))
            deepest = std::max(deepest, level(input) + 1);
        path.remove(name);
        memo.insert(name, deepest);
        return deepest;
    };
    int largest = 0;
    for (const REnvObject &object : std::as_const(connected))
        largest = std::max(largest, level(object.name));
    QList<QList<REnvObject>> byLevel(largest + 1);
    for (const REnvObject &object : std::as_const(connected))
        byLevel[level(object.name)].append(object);
    for (QList<REnvObject> &group : byLevel) {
        if (!group.isEmpty())
            layers.append(std::move(group));
    }
}

QList<REnvObject> WorkspaceMapGraph::visibleObjects(const QList<REnvObject> &environment, const QString &filter)
{
    const QString needle = filter.toLower();
    if (needle.isEmpty())
        return environment;
    QList<REnvObject> out;
    for (const REnvObject &object : environment) {
        if (object.name.toLower().contains(needle))
            out.append(object);
    }
    return out;
}

} // namespace vesk
