/*
 * Shows one view under the header, a ThreadView for the selected conversation or an AgentGallery
 * without one. Both hub signals and the constructor run showSelection(), which replaces the view
 * only when the selection differs from the one shown. Each replacement, and each
 * pendingApprovalChanged from the thread view, then updates the approval shortcut. The edits live
 * in the pane and are handed to every new ThreadView, so they outlast the view in which they were
 * made.
 */
#include "Views/Assistant/AssistantPane.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AgentGallery.h"
#include "Views/Assistant/AssistantHeader.h"
#include "Views/Assistant/ThreadView.h"
#include "App/Workspace.h"
#include "Keys/KeyBindings.h"
#include "Views/Divider.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace vesk {

AssistantPane::AssistantPane(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("assistant"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new AssistantHeader(workspace, this);
    m_column->addWidget(m_header);
    m_column->addWidget(new Divider(1, this));

    m_approve = new QShortcut(this);
    m_approve->setKeys(KeyBindings::sequences(KeyCommand::approveRequest, KeyBinding::Scope::assistant));
    m_approve->setContext(KeyBindings::context(KeyBinding::Scope::assistant));
    m_approve->setEnabled(false);
    connect(m_approve, &QShortcut::activated, this, [this] {
        if (m_threadView)
            m_threadView->approveOldest();
    });

    AgentHub &hub = workspace.agents();
    connect(&hub, &AgentHub::selectedThreadIDChanged, this, &AssistantPane::showSelection);
    connect(&hub, &AgentHub::threadsChanged, this, &AssistantPane::showSelection);
    showSelection();
}

ThreadView *AssistantPane::threadView() const { return m_threadView; }
AgentGallery *AssistantPane::gallery() const { return m_gallery; }

void AssistantPane::showSelection()
{
    AgentThread *selected = m_workspace.agents().selectedThread();
    // The second test matters on the first call: with nothing selected both pointers are null and
    // equal, and without it no gallery would be built.
    if (selected == m_shown && (m_threadView || m_gallery))
        return;
    m_shown = selected;
    // Later: the old view may be the one whose click changed the selection.
    for (QWidget *old : {static_cast<QWidget *>(m_threadView.data()), static_cast<QWidget *>(m_gallery.data())}) {
        if (old) {
            m_column->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    // The old view lives on until the event loop deletes it, so the weak pointers do not clear
    // themselves yet and refreshShortcut() could still ask a retired view.
    m_threadView = nullptr;
    m_gallery = nullptr;
    if (selected) {
        m_threadView = new ThreadView(m_workspace, *selected, &m_edits, this);
        connect(m_threadView, &ThreadView::pendingApprovalChanged, this, &AssistantPane::refreshShortcut);
        m_column->addWidget(m_threadView, 1);
    } else {
        m_gallery = new AgentGallery(m_workspace, this);
        m_column->addWidget(m_gallery, 1);
    }
    refreshShortcut();
}

void AssistantPane::refreshShortcut()
{
    // Without a pending card Alt+Return is the composer's: it sends.
    m_approve->setEnabled(m_threadView && m_threadView->hasPendingApproval());
}

} // namespace vesk
