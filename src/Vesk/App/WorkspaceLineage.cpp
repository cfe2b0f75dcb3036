#include "App/Workspace.h"

#include "Support/AssignProperty.h"

namespace vesk {

void Workspace::setWorkspaceShowsMap(bool map)
{
    assignProperty(this, m_workspaceShowsMap, map, &Workspace::workspaceShowsMapChanged);
}

} // namespace vesk
