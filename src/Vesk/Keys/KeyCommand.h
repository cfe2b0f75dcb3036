#pragma once

#include "EnumeratorCheck.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// Every command that has a key binding: the menu items, the keys of the
// code editor and the console input, and the proposal bar's two buttons.
// KeyBindings holds their keys.
enum class KeyCommand : quint8 {
    // File
    newScript,
    newWindow,
    open,
    openFolder,
    closeTab,
    closeWindow,
    save,
    saveAs,
    saveAll,
    settings,
    quit,
    // Edit: performed by the focused widget.
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    // Find
    find,
    findAndReplace,
    findNext,
    findPrevious,
    useSelectionForFind,
    findInFiles,
    findAndReplaceInFiles,
    // Code
    runLineOrSelection,
    runSection,
    runToCursor,
    runAll,
    sourceOrKnit,
    toggleComment,
    shiftRight,
    shiftLeft,
    reindentLines,
    insertChunk,
    goToLine,
    inlineAssist,
    // Session
    interruptR,
    restartR,
    clearConsole,
    // Debugger
    debugNext,
    debugStepInto,
    debugFinish,
    debugContinue,
    debugStop,
    // Assistant
    askAnalyst,
    // View
    commandPalette,
    toggleInspector,
    toggleSidebar,
    showFiles,
    showWorkspace,
    showPackages,
    showHistory,
    showDebugger,
    showFind,
    showPlots,
    showHelp,
    showViewer,
    focusEditor,
    focusConsole,
    nextTab,
    previousTab,
    // The proposal bar over a script
    acceptProposal,
    discardProposal,
    // Keys of the code editor and the console input
    insertAssignment,
    insertPipe,
    complete,
    dismiss,
    submitInput,
    newLine,
    historyPrevious,
    historyNext,
    // The assistant pane's pending approval card
    approveRequest,
};

inline constexpr int keyCommandCount = int(KeyCommand::approveRequest) + 1;
static_assert(isEnumeratorCount<KeyCommand, keyCommandCount>(), "keyCommandCount is the last command + 1");

// The command's name in the code, for test output.
const char *keyCommandName(KeyCommand command);

inline size_t qHash(KeyCommand command, size_t seed = 0) noexcept
{
    return ::qHash(int(command), seed);
}
inline void PrintTo(KeyCommand command, std::ostream *os)
{
    *os << keyCommandName(command);
}

} // namespace vesk
