/*
 * Holds one list of workspaces for the whole process. Entries turn null when their workspace is
 * destroyed, so the reader skips them and the writers sweep them out.
 */
#include "App/WorkspaceRegistry.h"

#include "App/Workspace.h"

namespace vesk {

WorkspaceRegistry &WorkspaceRegistry::shared()
{
    static WorkspaceRegistry registry;
    return registry;
}

void WorkspaceRegistry::add(Workspace *workspace)
{
    m_items.removeIf([](const QPointer<Workspace> &item) { return item.isNull(); });
    if (!workspace || m_items.contains(workspace))
        return;
    m_items.append(workspace);
}

QList<Workspace *> WorkspaceRegistry::all() const
{
    QList<Workspace *> live;
    for (const QPointer<Workspace> &item : m_items) {
        if (item)
            live.append(item.data());
    }
    return live;
}

void WorkspaceRegistry::remove(Workspace *workspace)
{
    // A null argument still sweeps out the dead entries.
    m_items.removeIf([workspace](const QPointer<Workspace> &item) { return item.isNull() || item.data() == workspace; });
}

} // namespace vesk
