#pragma once

#include <QList>
#include <QPointer>

namespace vesk {

class Workspace;

// The open windows' workspaces, in the order they were registered, held
// weakly: quitting walks it, and a gone workspace reads as empty until the
// next add or remove drops its entry. Main thread only.
class WorkspaceRegistry {
public:
    static WorkspaceRegistry &shared();

    // Drops the gone entries; adds the workspace unless it is there.
    void add(Workspace *workspace);
    // The live workspaces in order; gone entries are skipped, not removed.
    QList<Workspace *> all() const;
    // Drops the workspace and every gone entry, keeping the others' order.
    void remove(Workspace *workspace);

private:
    QList<QPointer<Workspace>> m_items;
};

} // namespace vesk
