/*
 * Connects the window's hooks to the documents, agents, debugger and syntax checker of the
 * workspace passed to the call. The lambdas capture nothing, so one set of hooks serves any number
 * of workspaces. Where a call needs shared ownership of a script, owned() first exchanges the
 * window's reference for the document store's own shared pointer.
 */
#include "Shell/ScriptHooks.h"

#include "Agents/AgentHub.h"
#include "App/SyntaxChecker.h"
#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/InlineAssistBar.h"

#include <memory>

namespace vesk {

namespace {

// The window hands a script over by reference; the work that outlives the
// call (a Source's completion, a delayed check) holds it by its owner.
std::shared_ptr<EditorDocument> owned(Workspace &workspace, EditorDocument &document)
{
    // Matches by address and returns the store's pointer. Making a new shared_ptr from the
    // reference would give the script a second, separate owner count and delete it twice.
    for (const std::shared_ptr<EditorDocument> &script : workspace.documents().scripts()) {
        if (script.get() == &document)
            return script;
    }
    // A script that is not in the store yields null, and the lambdas below pass that on as it is.
    return nullptr;
}

} // namespace

void ScriptHooks::install(WorkspaceHooks &hooks)
{
    hooks.beginSession = [](Workspace &workspace) { workspace.documents().beginSession(); };
    hooks.endSession = [](Workspace &workspace) { workspace.documents().endSession(); };
    hooks.flushAutosave = [](Workspace &workspace) { workspace.documents().flushAutosave(); };
    // Makes the hub when the window has none yet.
    hooks.flushConversations = [](Workspace &workspace) { workspace.agents().flushConversations(); };

    hooks.source = [](Workspace &workspace, EditorDocument &document) { workspace.source(owned(workspace, document)); };
    hooks.perform = [](Workspace &workspace, EditorCommand command, EditorDocument &document) {
        workspace.perform(command, owned(workspace, document));
    };
    hooks.toggleBreakpoint = [](Workspace &workspace, int line, EditorDocument &document) {
        workspace.debugger().toggleBreakpoint(line, owned(workspace, document));
    };

    hooks.scheduleSyntaxCheck = [](Workspace &workspace, EditorDocument &document, int delayMs) {
        workspace.syntax().schedule(owned(workspace, document), delayMs);
    };
    hooks.editorAppeared = [](Workspace &workspace, EditorDocument &document) {
        workspace.syntax().editorAppeared(owned(workspace, document));
    };
    hooks.syntaxSettingChanged = [](Workspace &workspace) { workspace.syntax().settingChanged(); };

    // Unlike the script calls above, this passes the document by plain reference, without going
    // through owned().
    hooks.makeInlineAssistBar = [](Workspace &workspace, EditorDocument &document, QWidget *parent) -> QWidget * {
        return new InlineAssistBar(workspace, document, parent);
    };
}

} // namespace vesk
