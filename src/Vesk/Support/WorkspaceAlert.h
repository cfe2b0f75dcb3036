#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vesk {

// An alert of a workspace: a message, an explanation and its buttons in
// order. The answer is the index of the chosen button, -1 when dismissed.
struct WorkspaceAlert {
    QString message;
    QString informativeText;
    QStringList buttons;

    using Answer = std::function<void(int)>;

    friend bool operator==(const WorkspaceAlert &, const WorkspaceAlert &) = default;
};

} // namespace vesk
