/*
 * Divides a list of objects into connected and unconnected ones, and sorts the connected by
 * derivation depth. Names are turned into positions once; from these come each object's inputs and
 * whether another uses it, and then a depth-first search that remembers its results finds the
 * levels. Every pass runs in list order, which is how the groups keep it.
 */
#include "Views/Navigator/WorkspaceMapGraph.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace vesk {

WorkspaceMapGraph::WorkspaceMapGraph(const QList<REnvObject> &objects)
{
    // By position, not by name: one lookup per name of `from`, and none
    // while the levels are worked out.
    const qsizetype count = objects.size();
    QHash<QString, int> position;
    position.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        position.insert(objects[i].name, int(i));
    std::vector<std::vector<int>> inputs(static_cast<size_t>(count));
    std::vector<bool> used(static_cast<size_t>(count), false);
    for (qsizetype i = 0; i < count; ++i) {
        if (!objects[i].from)
            continue;
        for (const QString &name : *objects[i].from) {
            const auto found = position.constFind(name);
            // A name not in the list makes no connection, so an object with only such inputs ends
            // up unconnected.
            if (found == position.constEnd())
                continue;
            inputs[size_t(i)].push_back(*found);
            used[size_t(*found)] = true;
        }
    }
    std::vector<int> connectedAt;
    connectedAt.reserve(size_t(count));
    unconnected.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (!inputs[size_t(i)].empty() || used[size_t(i)])
            connectedAt.push_back(int(i));
        else
            unconnected.append(objects[i]);
    }
    // The layers stay empty, which the canvas takes as its sign to show the message.
    if (connectedAt.empty())
        return;
    connected.reserve(qsizetype(connectedAt.size()));
    for (int i : connectedAt)
        connected.append(objects[i]);

    // An object on the path of the search counts 0 there, which ends
    // cycles; that 0 is not remembered.
    constexpr int unknown = -1;
    std::vector<int> memo(static_cast<size_t>(count), unknown);
    std::vector<bool> onPath(static_cast<size_t>(count), false);
    // With b made from a, and c from a and b, a gets 0, b gets 1 and c gets max(0 + 1, 1 + 1) = 2.
    const auto level = [&](auto &&self, int at) -> int {
        if (memo[size_t(at)] != unknown)
            return memo[size_t(at)];
        if (onPath[size_t(at)])
            return 0;
        onPath[size_t(at)] = true;
        int deepest = 0;
        for (int input : inputs[size_t(at)])
            deepest = std::max(deepest, self(self, input) + 1);
        onPath[size_t(at)] = false;
        memo[size_t(at)] = deepest;
        return deepest;
    };
    int largest = 0;
    for (int i : connectedAt)
        largest = std::max(largest, level(level, i));
    QList<QList<REnvObject>> byLevel(largest + 1);
    for (int i : connectedAt)
        byLevel[memo[size_t(i)]].append(objects[i]);
    // A cycle can leave a level empty: if a and b are made from each other and a is asked first, b
    // gets 1 and a gets 2. Level 0 is then dropped and b leads.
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
