#pragma once

#include <QString>

namespace vesk {

class AgentThread;
class EditorDocument;
class Workspace;
struct AgentProfile;

// The window's ways of bringing the assistant forward or handing it a
// question, shared by the menus, the palette and the toolbar. Main thread
// only.
namespace AssistantActions {

// The left column shows the assistant, with a conversation that waits for
// an approval when the selected one does not; the attention flag clears,
// since the user now looks at the conversations.
void showAssistant(Workspace &workspace);
// The assistant when the navigator shows, else the navigator with the tab
// it had; the mode is read when this runs.
void toggleSidebarMode(Workspace &workspace);
// The selected conversation when it has the profile and is idle or failed;
// otherwise a new one of that profile.
AgentThread *conversationFor(Workspace &workspace, const AgentProfile &profile);
// Sends `text` to conversationFor(profile), revealed, without attachments.
void ask(Workspace &workspace, const AgentProfile &profile, const QString &text);
// A new empty conversation, selected and revealed; nothing is sent.
AgentThread *newConversation(Workspace &workspace, const AgentProfile &profile);
// The text selected in the script's editor as it stands, untrimmed; empty
// when nothing is selected or the script has no editor on screen.
QString selectedText(EditorDocument &document);
// The selection, else the whole script when nothing is selected.
QString selectionOrScript(EditorDocument &document);

} // namespace AssistantActions
} // namespace vesk
