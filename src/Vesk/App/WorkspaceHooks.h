#pragma once

#include "Editor/EditorCommand.h"
#include "Editor/EditorHooks.h"

#include <functional>
#include <memory>

class QUrl;
class QWidget;

namespace vesk {

class DataDocument;
class EditorDocument;
class Workspace;

// The calls a window makes into work that is not part of the window
// itself: the document session, autosave, the agents' conversations,
// find in files, running scripts, the syntax checker, the hover cards and
// the inline assist bar.
// Each hook left empty does nothing, and a control whose hook is empty is
// not shown. The application fills them once for all its windows.
struct WorkspaceHooks {
    using Action = std::function<void(Workspace &)>;

    // The project's document session: claims its key and restores its tabs.
    Action beginSession;
    // Saves the agents' conversations, flushes the autosaves and the session
    // file and gives the key back. Called again when the window has gone.
    Action endSession;
    // When the application stops being the active one.
    Action flushAutosave;
    Action flushConversations;
    // Find in files runs its query again, after the project changed.
    Action searchAgain;

    // The toolbar's Run: sources the script, or knits an R Markdown one.
    std::function<void(Workspace &, EditorDocument &)> source;
    // An editor command of a script (run line, section, all, inline assist).
    std::function<void(Workspace &, EditorCommand, EditorDocument &)> perform;
    std::function<void(Workspace &, int line, EditorDocument &)> toggleBreakpoint;

    // The syntax checker: after an edit (0.7 s), when a script's editor
    // appears, and when the "showSyntaxErrors" setting changes.
    std::function<void(Workspace &, EditorDocument &, int delayMs)> scheduleSyntaxCheck;
    std::function<void(Workspace &, EditorDocument &)> editorAppeared;
    Action syntaxSettingChanged;

    // Hover cards over a script's names, and Ctrl-click to a definition.
    std::function<void(Workspace &, const HoverRequest &, QObject *context, EditorHooks::Reply<HoverContent>)>
        hoverContent;
    std::function<void(Workspace &, const HoverRequest &)> jumpToDefinition;


    // Views of later work, made for a window: the inline assist bar over a
    // script (shown while ProposalReview::showInlineAssist() holds) and the
    // screen of a data tab.
    std::function<QWidget *(Workspace &, EditorDocument &, QWidget *parent)> makeInlineAssistBar;
    std::function<QWidget *(Workspace &, const std::shared_ptr<DataDocument> &, QWidget *parent)> makeDataScreen;
    // A new window on the project folder; an empty URL: without a project.
    std::function<void(const QUrl &project)> openWindow;
    // The window's menu bar, built by the application's menus.
    std::function<void(QWidget &window, Workspace &)> installMenuBar;
};

} // namespace vesk
