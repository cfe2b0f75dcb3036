#pragma once

#include "R/REnvObject.h"
#include "R/RFrame.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// R's debugger (its browser) while it is active. Compared only so that an
// observed property can tell a change from a repeat.
struct DebugState {
    // The number R shows after "Browse[", 1 for the first level.
    qint64 level = 1;
    // Outermost first; each names the line where that frame is paused.
    QList<RFrame> frames;
    // The objects of the frame being inspected.
    QList<REnvObject> variables;
    std::optional<QString> file;
    // 1-based, in `file`.
    std::optional<qint64> line;
    // The index in `frames` of the frame the user chose to inspect; none
    // for the frame R's browser is in.
    std::optional<qsizetype> selectedFrame;

    // The index of the frame whose variables show: the chosen one, else the
    // innermost; -1 without frames.
    qsizetype inspectedFrame() const { return selectedFrame.value_or(frames.size() - 1); }

    friend bool operator==(const DebugState &, const DebugState &) = default;
};

} // namespace vesk
