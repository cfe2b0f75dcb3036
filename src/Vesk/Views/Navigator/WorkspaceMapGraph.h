#pragma once

#include "R/REnvObject.h"

#include <QList>
#include <QString>

namespace vesk {

// The object map's arrangement of the objects shown: those made from or
// used for another shown object, grouped by derivation step (an object
// one step below the deepest of its inputs), and the rest. Inputs that are
// not shown are ignored. Objects keep their listing order throughout.
// Pure; built anew for every look at the map.
struct WorkspaceMapGraph {
    // The connected objects by level, lowest first, without empty levels.
    QList<QList<REnvObject>> layers;
    QList<REnvObject> connected;
    QList<REnvObject> unconnected;

    explicit WorkspaceMapGraph(const QList<REnvObject> &objects);

    // The objects whose lower-cased name contains the lower-cased filter,
    // which is not trimmed; all of them for an empty filter.
    static QList<REnvObject> visibleObjects(const QList<REnvObject> &environment, const QString &filter);
};

} // namespace vesk
