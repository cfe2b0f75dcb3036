/*
 * Free functions that act on a workspace's agent hub, its view state and a script's editor
 * session, and keep nothing between calls. A question takes one path: conversationFor picks or
 * creates a thread, the hub reveals it, and then the text is sent. The text functions read the
 * live editor session, and selectionOrScript falls back on the document's own text.
 */
#include "Views/Assistant/AssistantActions.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/EditorDocument.h"

namespace vesk::AssistantActions {

void showAssistant(Workspace &workspace)
{
    // A conversation that waits for an approval is what the user opens the
    // pane to find, unless the shown one waits too.
    AgentHub &hub = workspace.agents();
    const QList<AgentThread *> waiting = hub.waitingThreads();
    // With no selection the pointer is null and not in the list, so the first waiting conversation
    // is taken then too.
    if (!waiting.isEmpty() && !waiting.contains(hub.selectedThread()))
        hub.setSelectedThreadID(waiting.first()->id());
    workspace.viewState().setSidebarMode(SidebarMode::Assistant);
    workspace.viewState().setShowSidebar(true);
    workspace.agents().setAttention(false);
}

void toggleSidebarMode(Workspace &workspace)
{
    // The mode alone decides, not whether the sidebar is visible: a hidden sidebar in assistant
    // mode opens as the navigator.
    if (workspace.viewState().sidebarMode() == SidebarMode::Assistant) {
        workspace.viewState().setSidebarMode(SidebarMode::Navigator);
        workspace.viewState().setShowSidebar(true);
        return;
    }
    showAssistant(workspace);
}

AgentThread *conversationFor(Workspace &workspace, const AgentProfile &profile)
{
    AgentHub &hub = workspace.agents();
    AgentThread *selected = hub.selectedThread();
    if (selected && selected->profile().id == profile.id && !selected->state().isBusy())
        return selected;
    return hub.newThread(profile);
}

void ask(Workspace &workspace, const AgentProfile &profile, const QString &text)
{
    AgentThread *thread = conversationFor(workspace, profile);
    workspace.agents().reveal(thread);
    thread->send(text, {});
}

AgentThread *newConversation(Workspace &workspace, const AgentProfile &profile)
{
    AgentThread *thread = workspace.agents().newThread(profile);
    workspace.agents().reveal(thread);
    return thread;
}

QString selectedText(EditorDocument &document)
{
    EditorSession *session = document.controller().session();
    if (!session)
        return {};
    // Flushed before both reads, so that the selection's location and length belong to the text
    // they cut.
    session->flushPendingChanges();
    const TextRange range = session->selection();
    return session->text().mid(range.location, range.length);
}

QString selectionOrScript(EditorDocument &document)
{
    const QString selected = selectedText(document);
    return selected.isEmpty() ? document.text() : selected;
}

} // namespace vesk::AssistantActions
