#include "Keys/KeyBindings.h"

#include "Check.h"
#include "Keys/InspectorTab.h"
#include "Keys/NavigatorTab.h"

namespace vesk {

namespace {

using Scope = KeyBinding::Scope;
using K = QKeySequence;

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;

// The keys of a shifted symbol on a US keyboard, for events that carry the
// symbol (Shift+0 arrives as ")") where a binding names the key.
std::optional<Qt::Key> unshifted(int key)
{
    switch (key) {
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Colon: return Qt::Key_Semicolon;
    case Qt::Key_QuoteDbl: return Qt::Key_Apostrophe;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_AsciiTilde: return Qt::Key_QuoteLeft;
    case Qt::Key_Backtab: return Qt::Key_Tab;
    default: return std::nullopt;
    }
}

QList<QKeyCombination> combinations(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    QList<QKeyCombination> result{QKeyCombination(modifiers, Qt::Key(event.key()))};
    if (modifiers & Qt::ShiftModifier) {
        if (const std::optional<Qt::Key> key = unshifted(event.key()))
            result.append(QKeyCombination(modifiers, *key));
    }
    return result;
}

bool bindingMatches(const KeyBinding &binding, const QList<QKeyCombination> &pressed)
{
    for (const QKeySequence &keys : binding.keys) {
        if (keys.count() == 1 && pressed.contains(keys[0]))
            return true;
    }
    return false;
}

// Desktops keep Super, Ctrl+Alt+L (lock), T (terminal), D (desktop),
// Delete, the arrows and the function keys with Ctrl+Alt for themselves, so
// no binding here uses them. A command whose Ctrl key is taken by another
// moves to Alt, which neither the desktops nor text fields use with letters
// and digits.
// The keys a script editor and the console input both handle themselves.
QList<KeyBinding> editorKeys(Scope scope)
{
    return {
        {KeyCommand::inlineAssist, scope, {K(Ctrl | Qt::Key_I)}},
        {KeyCommand::find, scope, {K(Ctrl | Qt::Key_F)}},
        {KeyCommand::findNext, scope, {K(Ctrl | Qt::Key_G)}},
        {KeyCommand::findPrevious, scope, {K(Ctrl | Shift | Qt::Key_G)}},
        {KeyCommand::useSelectionForFind, scope, {K(Ctrl | Qt::Key_E)}},
        {KeyCommand::findAndReplace, scope, {K(Ctrl | Alt | Qt::Key_F)}},
        // Shift with "/" for keyboards that type "/" with Shift.
        {KeyCommand::toggleComment, scope,
         {K(Ctrl | Qt::Key_Slash), K(Ctrl | Shift | Qt::Key_Slash), K(Ctrl | Shift | Qt::Key_C)}},
        {KeyCommand::insertPipe, scope, {K(Ctrl | Shift | Qt::Key_M)}},
        // With Shift the brackets are Next and Previous Tab.
        {KeyCommand::shiftRight, scope, {K(Ctrl | Qt::Key_BracketRight), K(Ctrl | Alt | Qt::Key_BracketRight)}},
        {KeyCommand::shiftLeft, scope, {K(Ctrl | Qt::Key_BracketLeft), K(Ctrl | Alt | Qt::Key_BracketLeft)}},
        {KeyCommand::insertAssignment, scope, {K(Alt | Qt::Key_Minus)}},
        // Input methods often take Ctrl+Space, so Alt+/ does the same.
        {KeyCommand::complete, scope, {K(Ctrl | Qt::Key_Space), K(Alt | Qt::Key_Slash)}, 2},
        // Only while there is a popup or hover card to close.
        {KeyCommand::dismiss, scope, {K(Qt::Key_Escape)}},
    };
}

QList<KeyBinding> makeTable()
{
    QList<KeyBinding> table = {
        // File
        {KeyCommand::newScript, Scope::window, {K(Ctrl | Qt::Key_N)}},
        {KeyCommand::newWindow, Scope::window, {K(Ctrl | Alt | Qt::Key_N)}},
        {KeyCommand::open, Scope::window, {K(Ctrl | Qt::Key_O)}},
        {KeyCommand::openFolder, Scope::window, {K(Ctrl | Shift | Qt::Key_O)}},
        {KeyCommand::closeTab, Scope::window, {K(Ctrl | Qt::Key_W)}},
        {KeyCommand::closeWindow, Scope::window, {K(Ctrl | Shift | Qt::Key_W)}},
        {KeyCommand::save, Scope::window, {K(Ctrl | Qt::Key_S)}},
        // Ctrl+Shift+S, Save As elsewhere on Linux, sources the script here.
        {KeyCommand::saveAs, Scope::window, {K(Ctrl | Alt | Qt::Key_S)}},
        {KeyCommand::saveAll, Scope::window, {K(Ctrl | Alt | Shift | Qt::Key_S)}},
        {KeyCommand::settings, Scope::window, {K(Ctrl | Qt::Key_Comma)}},
        // In the File menu, which holds Quit and Settings on Linux.
        {KeyCommand::quit, Scope::window, {K(Ctrl | Qt::Key_Q)}},
        // Edit: passed on to the focused widget.
        {KeyCommand::undo, Scope::window, {K(Ctrl | Qt::Key_Z)}},
        {KeyCommand::redo, Scope::window, {K(Ctrl | Shift | Qt::Key_Z)}},
        {KeyCommand::cut, Scope::window, {K(Ctrl | Qt::Key_X)}},
        {KeyCommand::copy, Scope::window, {K(Ctrl | Qt::Key_C)}},
        {KeyCommand::paste, Scope::window, {K(Ctrl | Qt::Key_V)}},
        {KeyCommand::selectAll, Scope::window, {K(Ctrl | Qt::Key_A)}},
        // Find
        {KeyCommand::find, Scope::window, {K(Ctrl | Qt::Key_F)}},
        {KeyCommand::findAndReplace, Scope::window, {K(Ctrl | Alt | Qt::Key_F)}},
        {KeyCommand::findNext, Scope::window, {K(Ctrl | Qt::Key_G)}},
        {KeyCommand::findPrevious, Scope::window, {K(Ctrl | Shift | Qt::Key_G)}},
        // A focused line edit gives it back (LineEditShortcuts): under X11
        // QLineEdit takes Ctrl+E for the end of the line.
        {KeyCommand::useSelectionForFind, Scope::window, {K(Ctrl | Qt::Key_E)}},
        {KeyCommand::findInFiles, Scope::window, {K(Ctrl | Shift | Qt::Key_F)}},
        {KeyCommand::findAndReplaceInFiles, Scope::window, {K(Ctrl | Alt | Shift | Qt::Key_F)}},
        // Code
        {KeyCommand::runLineOrSelection, Scope::window, {K(Ctrl | Qt::Key_Return), K(Ctrl | Qt::Key_Enter)}},
        {KeyCommand::runSection, Scope::window, {K(Ctrl | Alt | Qt::Key_Return), K(Ctrl | Alt | Qt::Key_Enter)}},
        {KeyCommand::runToCursor, Scope::window, {K(Ctrl | Alt | Qt::Key_B)}},
        {KeyCommand::runAll, Scope::window, {K(Ctrl | Shift | Qt::Key_Return), K(Ctrl | Shift | Qt::Key_Enter)}},
        {KeyCommand::sourceOrKnit, Scope::window, {K(Ctrl | Shift | Qt::Key_S)}},
        {KeyCommand::toggleComment, Scope::window, {K(Ctrl | Qt::Key_Slash)}},
        {KeyCommand::shiftRight, Scope::window, {K(Ctrl | Qt::Key_BracketRight)}},
        {KeyCommand::shiftLeft, Scope::window, {K(Ctrl | Qt::Key_BracketLeft)}},
        // Alt: Ctrl+I is Write or Change Code.
        {KeyCommand::reindentLines, Scope::window, {K(Alt | Qt::Key_I)}},
        {KeyCommand::insertChunk, Scope::window, {K(Ctrl | Alt | Qt::Key_I)}},
        {KeyCommand::goToLine, Scope::window, {K(Ctrl | Qt::Key_L)}},
        {KeyCommand::inlineAssist, Scope::window, {K(Ctrl | Qt::Key_I)}},
        // Session
        {KeyCommand::interruptR, Scope::window, {K(Ctrl | Qt::Key_Period)}},
        {KeyCommand::restartR, Scope::window, {K(Ctrl | Shift | Qt::Key_0)}},
        // Alt: Ctrl+L is Go to Line, Ctrl+Shift+L Ask the Analyst and
        // Ctrl+Alt+L locks the screen.
        {KeyCommand::clearConsole, Scope::window, {K(Alt | Qt::Key_L)}},
        // Debugger: plain and shifted function keys; the desktops take
        // Ctrl+Alt with them only.
        {KeyCommand::debugNext, Scope::window, {K(Qt::Key_F10)}},
        {KeyCommand::debugStepInto, Scope::window, {K(Qt::Key_F11)}},
        {KeyCommand::debugFinish, Scope::window, {K(Shift | Qt::Key_F11)}},
        {KeyCommand::debugContinue, Scope::window, {K(Shift | Qt::Key_F5)}},
        {KeyCommand::debugStop, Scope::window, {K(Ctrl | Shift | Qt::Key_F5)}},
        // Assistant
        {KeyCommand::askAnalyst, Scope::window, {K(Ctrl | Shift | Qt::Key_L)}},
        // View
        {KeyCommand::commandPalette, Scope::window, {K(Ctrl | Qt::Key_K)}},
        {KeyCommand::toggleInspector, Scope::window, {K(Ctrl | Alt | Qt::Key_0)}},
        {KeyCommand::toggleSidebar, Scope::window, {K(Ctrl | Qt::Key_0)}},
        // The items that select a tab are made from the tabs' tables below.
        // Alt: Ctrl+1 and Ctrl+2 show the Files and Workspace tabs,
        // Ctrl+Alt+1 and Ctrl+Alt+2 the Plots and Help tabs.
        {KeyCommand::focusEditor, Scope::window, {K(Alt | Qt::Key_1)}},
        {KeyCommand::focusConsole, Scope::window, {K(Alt | Qt::Key_2)}},
        {KeyCommand::nextTab, Scope::window, {K(Ctrl | Shift | Qt::Key_BracketRight)}},
        {KeyCommand::previousTab, Scope::window, {K(Ctrl | Shift | Qt::Key_BracketLeft)}},

        // The proposal bar over a script editor.
        {KeyCommand::acceptProposal, Scope::editorHost,
         {K(Ctrl | Alt | Shift | Qt::Key_Return), K(Ctrl | Alt | Shift | Qt::Key_Enter)}},
        {KeyCommand::discardProposal, Scope::editorHost, {K(Qt::Key_Escape)}},

        // The console input's own keys; the keys both editors share follow.
        {KeyCommand::submitInput, Scope::console,
         {K(Qt::Key_Return), K(Qt::Key_Enter), K(Ctrl | Qt::Key_Return), K(Ctrl | Qt::Key_Enter)}},
        {KeyCommand::newLine, Scope::console, {K(Shift | Qt::Key_Return), K(Shift | Qt::Key_Enter)}},
        {KeyCommand::historyPrevious, Scope::console, {K(Qt::Key_Up)}},
        {KeyCommand::historyNext, Scope::console, {K(Qt::Key_Down)}},

        // A script editor's own keys: the run commands, which the console
        // input leaves to the menus.
        {KeyCommand::runSection, Scope::document, {K(Ctrl | Alt | Qt::Key_Return), K(Ctrl | Alt | Qt::Key_Enter)}},
        {KeyCommand::runAll, Scope::document, {K(Ctrl | Shift | Qt::Key_Return), K(Ctrl | Shift | Qt::Key_Enter)}},
        {KeyCommand::runLineOrSelection, Scope::document, {K(Ctrl | Qt::Key_Return), K(Ctrl | Qt::Key_Enter)}},
        {KeyCommand::runToCursor, Scope::document, {K(Ctrl | Alt | Qt::Key_B)}},
        {KeyCommand::sourceOrKnit, Scope::document, {K(Ctrl | Shift | Qt::Key_S)}},

        // The oldest pending approval card of the shown conversation. Alt:
        // Return with Ctrl is the run commands', and Meta the desktop's.
        {KeyCommand::approveRequest, Scope::assistant, {K(Alt | Qt::Key_Return), K(Alt | Qt::Key_Enter)}},
    };
    // The View menu's items that select a tab: their keys are the tabs' own.
    for (NavigatorTab tab : NavigatorTabs::all())
        table.append({NavigatorTabs::command(tab), Scope::window, {K(NavigatorTabs::descriptor(tab).key)}});
    for (InspectorTab tab : InspectorTabs::all())
        table.append({InspectorTabs::command(tab), Scope::window, {K(InspectorTabs::descriptor(tab).key)}});
    table += editorKeys(Scope::document);
    table += editorKeys(Scope::console);
    return table;
}

} // namespace

const char *keyCommandName(KeyCommand command)
{
    static const char *const names[] = {
        "newScript", "newWindow", "open", "openFolder", "closeTab", "closeWindow", "save", "saveAs", "saveAll",
        "settings", "quit", "undo", "redo", "cut", "copy", "paste", "selectAll", "find", "findAndReplace",
        "findNext", "findPrevious", "useSelectionForFind", "findInFiles", "findAndReplaceInFiles",
        "runLineOrSelection", "runSection", "runToCursor", "runAll", "sourceOrKnit", "toggleComment",
        "shiftRight", "shiftLeft", "reindentLines", "insertChunk", "goToLine", "inlineAssist", "interruptR",
        "restartR", "clearConsole", "debugNext", "debugStepInto", "debugFinish", "debugContinue", "debugStop",
        "askAnalyst", "commandPalette", "toggleInspector", "toggleSidebar", "showFiles", "showWorkspace",
        "showPackages", "showHistory", "showDebugger", "showFind", "showPlots", "showHelp", "showViewer",
        "focusEditor", "focusConsole", "nextTab", "previousTab", "acceptProposal", "discardProposal",
        "insertAssignment", "insertPipe", "complete", "dismiss", "submitInput", "newLine", "historyPrevious",
        "historyNext", "approveRequest",
    };
    static_assert(std::size(names) == keyCommandCount);
    VESK_CHECK(std::size_t(command) < std::size(names), return "?");
    return names[int(command)];
}

const QList<KeyBinding> &KeyBindings::table()
{
    static const QList<KeyBinding> bindings = makeTable();
    return bindings;
}

const KeyBinding *KeyBindings::binding(KeyCommand command)
{
    for (const KeyBinding &b : table()) {
        if (b.command == command)
            return &b;
    }
    return nullptr;
}

const KeyBinding *KeyBindings::binding(KeyCommand command, KeyBinding::Scope scope)
{
    for (const KeyBinding &b : table()) {
        if (b.command == command && b.scope == scope)
            return &b;
    }
    return nullptr;
}

QList<QKeySequence> KeyBindings::sequences(KeyCommand command)
{
    const KeyBinding *b = binding(command);
    return b ? b->keys : QList<QKeySequence>();
}

QList<QKeySequence> KeyBindings::sequences(KeyCommand command, KeyBinding::Scope scope)
{
    const KeyBinding *b = binding(command, scope);
    return b ? b->keys : QList<QKeySequence>();
}

QStringList KeyBindings::keyCaps(KeyCommand command)
{
    QStringList caps;
    if (const KeyBinding *b = binding(command)) {
        for (const QKeySequence &keys : b->shownKeys())
            caps.append(nativeText(keys));
    }
    return caps;
}

QString KeyBindings::text(KeyCommand command)
{
    const QStringList caps = keyCaps(command);
    return caps.isEmpty() ? QString() : caps.first();
}

QString KeyBindings::withShortcut(const QString &text, KeyCommand command)
{
    const QString keys = KeyBindings::text(command);
    return keys.isEmpty() ? text : text + QStringLiteral(" (") + keys + u')';
}

QString KeyBindings::nativeText(const QKeySequence &keys)
{
    return keys.toString(QKeySequence::NativeText);
}

bool KeyBindings::matches(const QKeyEvent &event, KeyCommand command)
{
    const QList<QKeyCombination> pressed = combinations(event);
    for (const KeyBinding &b : table()) {
        if (b.command == command && bindingMatches(b, pressed))
            return true;
    }
    return false;
}

bool KeyBindings::matches(const QKeyEvent &event, KeyCommand command, KeyBinding::Scope scope)
{
    const KeyBinding *b = binding(command, scope);
    return b && bindingMatches(*b, combinations(event));
}

std::optional<KeyCommand> KeyBindings::command(const QKeyEvent &event, KeyBinding::Scope scope)
{
    const QList<QKeyCombination> pressed = combinations(event);
    for (const KeyBinding &b : table()) {
        if (b.scope == scope && bindingMatches(b, pressed))
            return b.command;
    }
    return std::nullopt;
}

Qt::ShortcutContext KeyBindings::context(KeyBinding::Scope scope)
{
    switch (scope) {
    case KeyBinding::Scope::window: return Qt::WindowShortcut;
    case KeyBinding::Scope::editorHost:
    case KeyBinding::Scope::assistant: return Qt::WidgetWithChildrenShortcut;
    case KeyBinding::Scope::document:
    case KeyBinding::Scope::console: return Qt::WidgetShortcut;
    }
    return Qt::WindowShortcut;
}

bool KeyBindings::isTextEditing(KeyCommand command)
{
    switch (command) {
    case KeyCommand::undo:
    case KeyCommand::redo:
    case KeyCommand::cut:
    case KeyCommand::copy:
    case KeyCommand::paste:
    case KeyCommand::selectAll: return true;
    default: return false;
    }
}

bool KeyBindings::isGivenBackByTextFields(const QKeyEvent &event)
{
    const std::optional<KeyCommand> bound = command(event, KeyBinding::Scope::window);
    return bound && !isTextEditing(*bound);
}

} // namespace vesk
