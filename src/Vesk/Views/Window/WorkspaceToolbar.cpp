#include "Views/Window/WorkspaceToolbar.h"

#include "Views/Window/ActivityCapsule.h"
#include "Views/Window/RunControls.h"

namespace vesk {

WorkspaceToolbar::WorkspaceToolbar(Workspace &workspace, QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("workspaceToolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setVisible(false);
    setContentsMargins(8, 4, 8, 4);
    m_run = new RunControls(workspace, this);
    addWidget(m_run);
    addSeparator()->setVisible(false);
    auto *gap = new QWidget(this);
    gap->setFixedWidth(8);
    addWidget(gap);
    m_capsule = new ActivityCapsule(workspace, this);
    addWidget(m_capsule);
    auto *stretch = new QWidget(this);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(stretch);
}

void WorkspaceToolbar::addTrailing(QWidget *widget)
{
    addWidget(widget);
}

} // namespace vesk
