/*
 * Checks the table in KeyBindings for keys that get in each other's way, then its texts, its
 * matching of key events and the filter LineEditShortcuts. For the first, the keys of each scope
 * and of each text field are gathered into a Layer, and conflicts() compares the layers that are
 * in play for a given focus, from the focused widget out to the window. The list of X11 line edit
 * keys serves twice: as a layer in that check and as the behaviour of the line edit on which the
 * filter is tried.
 */
#include "Views/Assistant/ComposerField.h"
#include "Keys/KeyBindings.h"
#include "Keys/LineEditShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace vesk;
using Scope = KeyBinding::Scope;

namespace {

// Makes a sequence of a single key press, the only form the table may hold, so that the two can be
// compared with ==.
QKeySequence key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// The event carries no text, so a match can rest only on the key and its modifiers.
QKeyEvent press(QKeyCombination combination, QEvent::Type type = QEvent::KeyPress)
{
    return QKeyEvent(type, combination.key(), combination.keyboardModifiers());
}

// What a focused QLineEdit claims through ShortcutOverride under the X11
// key scheme (Qt's key binding table for X11, and QLineEdit's own list of
// the keys it overrides). Offscreen tests run another scheme, so the list
// stands in for it. A command marks the keys that only do what the Edit
// menu would do.
const QList<std::pair<QKeySequence, std::optional<KeyCommand>>> &x11LineEditKeys()
{
    // Built once and handed out by reference. lineEditLayer() and X11LineEdit both read it, so the
    // clash check and the live widget cannot drift apart.
    static const QList<std::pair<QKeySequence, std::optional<KeyCommand>>> keys = {
        {key(Qt::CTRL | Qt::Key_E), std::nullopt},         // end of line
        {key(Qt::CTRL | Qt::Key_U), std::nullopt},         // delete the line
        {key(Qt::CTRL | Qt::Key_A), KeyCommand::selectAll},
        {key(Qt::CTRL | Qt::Key_C), KeyCommand::copy},
        {key(Qt::CTRL | Qt::Key_Insert), KeyCommand::copy},
        {key(Qt::Key_F16), KeyCommand::copy},
        {key(Qt::CTRL | Qt::Key_V), KeyCommand::paste},
        {key(Qt::SHIFT | Qt::Key_Insert), KeyCommand::paste},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert), KeyCommand::paste},
        {key(Qt::Key_F18), KeyCommand::paste},
        {key(Qt::CTRL | Qt::Key_X), KeyCommand::cut},
        {key(Qt::SHIFT | Qt::Key_Delete), KeyCommand::cut},
        {key(Qt::Key_F20), KeyCommand::cut},
        {key(Qt::CTRL | Qt::Key_Z), KeyCommand::undo},
        {key(Qt::Key_F14), KeyCommand::undo},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), KeyCommand::redo},
        {key(Qt::Key_Home), std::nullopt},
        {key(Qt::Key_End), std::nullopt},
        {key(Qt::SHIFT | Qt::Key_Home), std::nullopt},
        {key(Qt::SHIFT | Qt::Key_End), std::nullopt},
        {key(Qt::CTRL | Qt::Key_Left), std::nullopt},
        {key(Qt::CTRL | Qt::Key_Right), std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), std::nullopt},
        {key(Qt::CTRL | Qt::Key_Home), std::nullopt},
        {key(Qt::CTRL | Qt::Key_End), std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Home), std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_End), std::nullopt},
        {key(Qt::Key_Backspace), std::nullopt},
        {key(Qt::Key_Delete), std::nullopt},
        {key(Qt::Key_Left), std::nullopt},
        {key(Qt::Key_Right), std::nullopt},
    };
    return keys;
}

// One layer of keys as the focused widget or the window sees them; a
// command absent means a key the widget uses for something of its own.
struct Layer {
    // Used in the messages of conflicts() only, never to compare layers.
    QString name;
    QList<std::pair<QKeySequence, std::optional<KeyCommand>>> keys;
};

// Makes one entry for each key, not for each command: a command on both Ctrl+Return and Ctrl+Enter
// gives two entries, and each can clash by itself.
Layer scopeLayer(Scope scope, const QString &name)
{
    Layer layer{name, {}};
    for (const KeyBinding &binding : KeyBindings::table()) {
        if (binding.scope == scope) {
            for (const QKeySequence &keys : binding.keys)
                layer.keys.append({keys, binding.command});
        }
    }
    return layer;
}

// The X11 line edit with the keys it gives back taken out.
Layer lineEditLayer()
{
    Layer layer{QStringLiteral("line edit"), {}};
    for (const auto &[keys, command] : x11LineEditKeys()) {
        // The decision is left to isGivenBackByTextFields(), so a change to the keys given back
        // also changes this layer. A key that is no longer given back then shows up as a clash
        // with the window.
        const QKeyEvent event = press(keys[0], QEvent::ShortcutOverride);
        if (!KeyBindings::isGivenBackByTextFields(event))
            layer.keys.append({keys, command});
    }
    return layer;
}

// Writes one side of a clash for a failure message; a key without a command is shown as "(its
// own)".
QString describe(const QKeySequence &keys, const std::optional<KeyCommand> &command)
{
    return keys.toString() + u' ' + QString::fromLatin1(command ? keyCommandName(*command) : "(its own)");
}

// A shadow the design wants: a key the focused widget takes for another
// command than the window's.
struct Shadow {
    QKeySequence keys;
    // The command of the outer layer, which does not run.
    std::optional<KeyCommand> over;
    // What the inner layer does with the key instead; nullopt means a use of the widget's own.
    std::optional<KeyCommand> by;
};

// Layers from the focused widget outwards: the first that has a key gets
// it. Two commands on one key in one layer would both be candidates (Qt
// fires neither); a key taken by an inner layer for another command than an
// outer one's must be a wanted shadow.
QStringList conflicts(const QList<Layer> &layers, const QList<Shadow> &wanted)
{
    QStringList problems;
    for (const Layer &layer : layers) {
        // First the keys within one layer. Starting j after i looks at each pair once. The same
        // key listed twice for the same command is harmless and passes.
        for (qsizetype i = 0; i < layer.keys.size(); ++i) {
            for (qsizetype j = i + 1; j < layer.keys.size(); ++j) {
                if (layer.keys[i].first == layer.keys[j].first && layer.keys[i].second != layer.keys[j].second)
                    problems << layer.name + QStringLiteral(": ") + describe(layer.keys[i].first, layer.keys[i].second)
                                    + QStringLiteral(" and ") + describe(layer.keys[j].first, layer.keys[j].second);
            }
        }
    }
    // Then each layer against all those outside it, not just the next one: with {document, host,
    // window}, the document is compared with the host and with the window, and the host with the
    // window.
    for (qsizetype inner = 0; inner < layers.size(); ++inner) {
        for (qsizetype outer = inner + 1; outer < layers.size(); ++outer) {
            for (const auto &[keys, by] : layers[inner].keys) {
                for (const auto &[outerKeys, over] : layers[outer].keys) {
                    // Equal commands are no shadow: if both layers copy on Ctrl+C, it does not
                    // matter which one gets the key. Two uses without a command compare equal as
                    // well and are passed over.
                    if (keys != outerKeys || by == over)
                        continue;
                    // All three parts must agree. Leave for submitInput to take Ctrl+Return from
                    // runLineOrSelection does not cover another command on that key. A wanted
                    // shadow that never occurs is not reported.
                    const bool isWanted = std::any_of(wanted.cbegin(), wanted.cend(), [&](const Shadow &s) {
                        return s.keys == keys && s.over == over && s.by == by;
                    });
                    if (!isWanted)
                        problems << layers[inner].name + QStringLiteral(" takes ") + describe(keys, by)
                                        + QStringLiteral(" from ") + layers[outer].name + QStringLiteral("'s ")
                                        + describe(outerKeys, over);
                }
            }
        }
    }
    return problems;
}

} // namespace

// The assistant's message field as it answers ShortcutOverride: the Return
// presses it keeps for itself.
Layer composerFieldLayer()
{
    // A real field is asked instead of a list, so the layer follows whatever ComposerField does
    // with these keys.
    ComposerField field;
    Layer layer{QStringLiteral("assistant message field"), {}};
    // All eight ways to hold Ctrl, Alt and Shift: none, each alone, three pairs and all together.
    const Qt::KeyboardModifiers held[] = {
        Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier,
        Qt::ControlModifier | Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier,
        Qt::AltModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
    };
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) {
        for (Qt::KeyboardModifiers modifiers : held) {
            QKeyEvent event(QEvent::ShortcutOverride, k, modifiers);
            // A QEvent starts out accepted. Without ignore(), a press that the field leaves alone
            // would count as one it keeps.
            event.ignore();
            QCoreApplication::sendEvent(&field, &event);
            // Accepted means the field wants the press for itself, so it is entered without a
            // command.
            if (event.isAccepted())
                layer.keys.append({QKeySequence(QKeyCombination(modifiers, k)), std::nullopt});
        }
    }
    return layer;
}

TEST(KeyBindings, NoTwoCommandsShareAKeyWhereBothCanFire)
{
    const Layer window = scopeLayer(Scope::window, "window");
    const Layer host = scopeLayer(Scope::editorHost, "editor host");
    const Layer document = scopeLayer(Scope::document, "script editor");
    const Layer console = scopeLayer(Scope::console, "console input");
    const Layer assistant = scopeLayer(Scope::assistant, "assistant pane");
    const Layer composer = composerFieldLayer();
    // Alt+Return is the approval card's, so the field leaves it.
    EXPECT_EQ(std::count_if(composer.keys.cbegin(), composer.keys.cend(),
                            [](const auto &k) { return k.first == key(Qt::ALT | Qt::Key_Return); }),
              0);
    // Return and Enter under eight sets of modifiers make 16 presses; the field leaves two of
    // them, Alt+Return being one.
    EXPECT_EQ(composer.keys.size(), 14);
    // The inline assist field counts as a line edit with one more key. It gets its own name so
    // that messages tell the two apart.
    Layer barField = lineEditLayer();
    barField.name = "inline assist field";
    barField.keys.append({key(Qt::Key_Escape), std::nullopt}); // closes the bar it is typed in

    // One key can need several entries, since the winner differs with the focus: Escape is taken
    // from discardProposal by dismiss in one layer and by a widget's own use in another. The list
    // serves all contexts, so an entry made for one also allows the same shadow in the others.
    const QList<Shadow> wanted = {
        // In the console input Ctrl+Return runs the input, not the script's line.
        {key(Qt::CTRL | Qt::Key_Return), KeyCommand::runLineOrSelection, KeyCommand::submitInput},
        {key(Qt::CTRL | Qt::Key_Enter), KeyCommand::runLineOrSelection, KeyCommand::submitInput},
        // Escape closes a popup or a bar before it discards a proposal.
        {key(Qt::Key_Escape), KeyCommand::discardProposal, KeyCommand::dismiss},
        {key(Qt::Key_Escape), KeyCommand::discardProposal, std::nullopt},
        // The assistant's message field sends on Return with Ctrl, Alt or
        // both; the script's run commands never fire from it.
        {key(Qt::CTRL | Qt::Key_Return), KeyCommand::runLineOrSelection, std::nullopt},
        {key(Qt::CTRL | Qt::Key_Enter), KeyCommand::runLineOrSelection, std::nullopt},
        {key(Qt::CTRL | Qt::ALT | Qt::Key_Return), KeyCommand::runSection, std::nullopt},
        {key(Qt::CTRL | Qt::ALT | Qt::Key_Enter), KeyCommand::runSection, std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), KeyCommand::runAll, std::nullopt},
        {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter), KeyCommand::runAll, std::nullopt},
    };
    // The layers run from the focused widget outwards, and conflicts() relies on that order to
    // tell which side gets the key. A scope that cannot be reached from a focus is left out: the
    // console input never meets the script editor's keys, so Ctrl+Return may mean something else
    // in each.
    const struct {
        const char *focus;
        QList<Layer> layers;
    } contexts[] = {
        {"a script editor", {document, host, window}},
        {"the console input", {console, window}},
        {"read-only code, a list or a button", {window}},
        {"a line edit", {lineEditLayer(), window}},
        {"the inline assist field", {barField, host, window}},
        {"the assistant's message field", {composer, assistant, window}},
        {"an approval card or another view of the assistant", {assistant, window}},
    };
    for (const auto &context : contexts) {
        SCOPED_TRACE(context.focus);
        // The messages are collected and joined, so one run shows every clash of a context and not
        // just the first.
        const QStringList problems = conflicts(context.layers, wanted);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }

    // The check itself catches Clear Console on Ctrl+L, where Go to Line is.
    Layer plain = window;
    plain.keys.append({key(Qt::CTRL | Qt::Key_L), KeyCommand::clearConsole});
    // A check that found nothing would pass all the contexts above, so here it gets a clash it
    // must report, exactly once.
    EXPECT_EQ(conflicts({plain}, wanted).size(), 1);
    // …and a line edit that kept Ctrl+E.
    Layer keeping{"line edit", {{key(Qt::CTRL | Qt::Key_E), std::nullopt}}};
    // This one is caught by the second pass: the line edit's own use of Ctrl+E hides
    // useSelectionForFind in the window, and no wanted entry allows that.
    EXPECT_EQ(conflicts({keeping, window}, wanted).size(), 1);
}

TEST(KeyBindings, LeavesTheDesktopItsKeys)
{
    // Holds command and scope together: a command may be bound in several scopes, as long as each
    // scope has one entry that lists all its keys.
    std::set<std::pair<int, int>> seen;
    for (const KeyBinding &binding : KeyBindings::table()) {
        SCOPED_TRACE(keyCommandName(binding.command));
        EXPECT_TRUE(seen.insert({int(binding.command), int(binding.scope)}).second) << "one binding per scope";
        ASSERT_FALSE(binding.keys.isEmpty());
        // These bounds keep shown from being zero or reaching past the end of keys.
        EXPECT_GE(binding.shown, 1);
        EXPECT_LE(binding.shown, binding.keys.size());
        for (const QKeySequence &keys : binding.keys) {
            // Only single presses are allowed. The checks here read keys[0] and would miss a
            // second press of a longer sequence.
            ASSERT_EQ(keys.count(), 1);
            const QKeyCombination c = keys[0];
            // Desktops commonly keep the Meta key, often labelled Super, for their own shortcuts.
            EXPECT_FALSE(c.keyboardModifiers() & Qt::MetaModifier) << keys.toString().toStdString();
            // Masking with both modifiers and comparing with both finds Ctrl+Alt with or without
            // Shift. Testing the mask for non-zero would also catch plain Ctrl or plain Alt.
            if ((c.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier))
                == (Qt::ControlModifier | Qt::AltModifier)) {
                const Qt::Key k = c.key();
                // Linux desktops commonly use these with Ctrl+Alt: the function keys switch
                // virtual terminals, for example, and the arrows switch workspaces. A binding on
                // one of them might never reach the window.
                EXPECT_FALSE(k == Qt::Key_L || k == Qt::Key_T || k == Qt::Key_D || k == Qt::Key_Delete
                             || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down
                             || (k >= Qt::Key_F1 && k <= Qt::Key_F35))
                    << keys.toString().toStdString();
            }
        }
    }
    // Every command has a key somewhere.
    for (int i = 0; i < keyCommandCount; ++i)
        EXPECT_NE(KeyBindings::binding(KeyCommand(i)), nullptr) << keyCommandName(KeyCommand(i));
}

// The key caps of the keyboard-shortcuts window, group by group.
TEST(KeyBindings, KeyCapsOfTheShortcutsWindow)
{
    using C = KeyCommand;
    // A row can hold a pair of commands, such as shiftRight and shiftLeft; caps then lists the
    // keys of the first command before those of the second.
    struct Row {
        QList<C> commands;
        QStringList caps;
    };
    // The caps are written out here and not taken from the table, so a binding that changes fails
    // until its row is changed as well. Most commands show one cap; complete shows two,
    // "Ctrl+Space" and "Alt+/".
    const QList<Row> rows = {
        // Run
        {{C::runLineOrSelection}, {"Ctrl+Return"}},
        {{C::runSection}, {"Ctrl+Alt+Return"}},
        {{C::runToCursor}, {"Ctrl+Alt+B"}},
        {{C::runAll}, {"Ctrl+Shift+Return"}},
        {{C::sourceOrKnit}, {"Ctrl+Shift+S"}},
        {{C::interruptR}, {"Ctrl+."}},
        {{C::restartR}, {"Ctrl+Shift+0"}},
        {{C::clearConsole}, {"Alt+L"}},
        // Editing
        {{C::insertAssignment}, {"Alt+-"}},
        {{C::insertPipe}, {"Ctrl+Shift+M"}},
        {{C::complete}, {"Ctrl+Space", "Alt+/"}},
        {{C::toggleComment}, {"Ctrl+/"}},
        {{C::shiftRight, C::shiftLeft}, {"Ctrl+]", "Ctrl+["}},
        {{C::reindentLines}, {"Alt+I"}},
        {{C::insertChunk}, {"Ctrl+Alt+I"}},
        {{C::goToLine}, {"Ctrl+L"}},
        {{C::inlineAssist}, {"Ctrl+I"}},
        // Console
        {{C::submitInput}, {"Return"}},
        {{C::newLine}, {"Shift+Return"}},
        {{C::historyPrevious, C::historyNext}, {"Up", "Down"}},
        // Find
        {{C::find}, {"Ctrl+F"}},
        {{C::findAndReplace}, {"Ctrl+Alt+F"}},
        {{C::findNext, C::findPrevious}, {"Ctrl+G", "Ctrl+Shift+G"}},
        {{C::useSelectionForFind}, {"Ctrl+E"}},
        {{C::findInFiles}, {"Ctrl+Shift+F"}},
        {{C::findAndReplaceInFiles}, {"Ctrl+Alt+Shift+F"}},
        // View
        {{C::commandPalette}, {"Ctrl+K"}},
        {{C::toggleSidebar}, {"Ctrl+0"}},
        {{C::toggleInspector}, {"Ctrl+Alt+0"}},
        {{C::showFiles}, {"Ctrl+1"}},
        {{C::showWorkspace}, {"Ctrl+2"}},
        {{C::showPackages}, {"Ctrl+3"}},
        {{C::showHistory}, {"Ctrl+4"}},
        {{C::showDebugger}, {"Ctrl+5"}},
        {{C::showFind}, {"Ctrl+6"}},
        {{C::showPlots}, {"Ctrl+Alt+1"}},
        {{C::showHelp}, {"Ctrl+Alt+2"}},
        {{C::showViewer}, {"Ctrl+Alt+3"}},
        {{C::focusEditor}, {"Alt+1"}},
        {{C::focusConsole}, {"Alt+2"}},
        {{C::nextTab, C::previousTab}, {"Ctrl+Shift+]", "Ctrl+Shift+["}},
        // Debugger
        {{C::debugNext}, {"F10"}},
        {{C::debugStepInto}, {"F11"}},
        {{C::debugFinish}, {"Shift+F11"}},
        {{C::debugContinue}, {"Shift+F5"}},
        {{C::debugStop}, {"Ctrl+Shift+F5"}},
        // Assistant
        {{C::askAnalyst}, {"Ctrl+Shift+L"}},
        // Files and windows
        {{C::newScript}, {"Ctrl+N"}},
        {{C::newWindow}, {"Ctrl+Alt+N"}},
        {{C::open}, {"Ctrl+O"}},
        {{C::openFolder}, {"Ctrl+Shift+O"}},
        {{C::save}, {"Ctrl+S"}},
        {{C::saveAs}, {"Ctrl+Alt+S"}},
        {{C::saveAll}, {"Ctrl+Alt+Shift+S"}},
        {{C::closeTab}, {"Ctrl+W"}},
        {{C::closeWindow}, {"Ctrl+Shift+W"}},
        {{C::settings}, {"Ctrl+,"}},
    };
    // The loop below can check only rows that are there; the count notices one that was dropped.
    EXPECT_EQ(rows.size(), 57);
    for (const Row &row : rows) {
        // The caps of all the row's commands are joined before comparing, so their order is
        // checked too.
        QStringList caps;
        for (C command : row.commands)
            caps += KeyBindings::keyCaps(command);
        EXPECT_EQ(caps, row.caps) << keyCommandName(row.commands.first());
        // Keys have to be spelled out, as in "Ctrl+Shift+S"; a cap with one of these key symbols
        // fails.
        for (const QString &cap : std::as_const(caps)) {
            for (QChar glyph : {u'\u2318', u'\u2325', u'\u21e7', u'\u2303', u'\u21a9'})
                EXPECT_FALSE(cap.contains(glyph)) << cap.toStdString();
        }
    }
}

TEST(KeyBindings, TextsForMenusAndHelp)
{
    EXPECT_EQ(KeyBindings::withShortcut("New script", KeyCommand::newScript), QStringLiteral("New script (Ctrl+N)"));
    EXPECT_EQ(KeyBindings::withShortcut("Run the next line", KeyCommand::debugNext),
              QStringLiteral("Run the next line (F10)"));
    // The text shown is the short "Esc", not the full name of the key.
    EXPECT_EQ(KeyBindings::text(KeyCommand::discardProposal), QStringLiteral("Esc"));
    // A QAction takes every variant: the keypad's Enter runs a line too.
    EXPECT_EQ(KeyBindings::sequences(KeyCommand::runLineOrSelection),
              (QList<QKeySequence>{key(Qt::CTRL | Qt::Key_Return), key(Qt::CTRL | Qt::Key_Enter)}));
    // submitInput is bound in the console. Asked for in the window scope it gives an empty list,
    // not the console's keys.
    EXPECT_EQ(KeyBindings::sequences(KeyCommand::submitInput, Scope::window), QList<QKeySequence>());
    EXPECT_EQ(KeyBindings::context(Scope::window), Qt::WindowShortcut);
    // Such a shortcut fires only while the focus is in the host widget or one of its children,
    // whereas a window shortcut works wherever the focus is in the window.
    EXPECT_EQ(KeyBindings::context(Scope::editorHost), Qt::WidgetWithChildrenShortcut);
}

TEST(KeyBindings, MatchesKeyEvents)
{
    struct Case {
        const char *name;
        QKeyEvent event;
        Scope scope;
        std::optional<KeyCommand> expected;
    };
    // A keypad press carries KeypadModifier besides Ctrl. The match must look past it, though it
    // is exact about Ctrl, Alt and Shift.
    const Qt::KeyboardModifiers keypadCtrl = Qt::ControlModifier | Qt::KeypadModifier;
    // With Shift held, a key can arrive as the symbol it then types. Where Shift+0 types ")",
    // Ctrl+Shift+0 comes in as Ctrl+Shift+")" and still has to restart R. Likewise "}" stands for
    // Shift+], so in the window it is nextTab, but in the script editor it must not be taken for
    // Ctrl+], which shifts lines. "/" is the other way round: layouts that need Shift to type it
    // must still get toggleComment from Ctrl+/.
    const Case cases[] = {
        {"Ctrl+Return runs a line", press(Qt::CTRL | Qt::Key_Return), Scope::document,
         KeyCommand::runLineOrSelection},
        {"with the keypad's Enter too", QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, keypadCtrl), Scope::document,
         KeyCommand::runLineOrSelection},
        {"in the console it runs the input", press(Qt::CTRL | Qt::Key_Return), Scope::console,
         KeyCommand::submitInput},
        {"Ctrl+Alt+Return is no console key", press(Qt::CTRL | Qt::ALT | Qt::Key_Return), Scope::console,
         std::nullopt},
        {"exact modifiers: Ctrl+Alt+Shift+Return is not a section",
         press(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Return), Scope::document, std::nullopt},
        {"…but the proposal's Accept", press(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Return), Scope::editorHost,
         KeyCommand::acceptProposal},
        {"Shift+0 arrives as \")\"", press(Qt::CTRL | Qt::SHIFT | Qt::Key_ParenRight), Scope::window,
         KeyCommand::restartR},
        {"Shift+] arrives as \"}\"", press(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight), Scope::window,
         KeyCommand::nextTab},
        {"…and is no line shift in the editor", press(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight), Scope::document,
         std::nullopt},
        {"Ctrl+Alt+] shifts lines", press(Qt::CTRL | Qt::ALT | Qt::Key_BracketRight), Scope::document,
         KeyCommand::shiftRight},
        {"\"/\" typed with Shift comments", press(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash), Scope::document,
         KeyCommand::toggleComment},
        {"\"?\" is Shift+/", press(Qt::CTRL | Qt::SHIFT | Qt::Key_Question), Scope::console,
         KeyCommand::toggleComment},
        {"Alt+/ completes", press(Qt::ALT | Qt::Key_Slash), Scope::document, KeyCommand::complete},
        {"Alt+- is the arrow", press(Qt::ALT | Qt::Key_Minus), Scope::console, KeyCommand::insertAssignment},
        {"Alt+L clears the console", press(Qt::ALT | Qt::Key_L), Scope::window, KeyCommand::clearConsole},
        {"Ctrl+L goes to a line", press(Qt::CTRL | Qt::Key_L), Scope::window, KeyCommand::goToLine},
        {"a plain letter is nothing", press(QKeyCombination(Qt::Key_L)), Scope::window, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The scope decides between equal presses: Ctrl+Return is runLineOrSelection in the
        // document and submitInput in the console.
        EXPECT_EQ(KeyBindings::command(c.event, c.scope), c.expected);
        if (c.expected) {
            EXPECT_TRUE(KeyBindings::matches(c.event, *c.expected, c.scope));
            // Without a scope the same press must match too. Cases that expect nothing have no
            // command to pass, so command() alone covers them.
            EXPECT_TRUE(KeyBindings::matches(c.event, *c.expected));
        }
    }
    // runSection is on Ctrl+Alt+Return; a press without Alt must not be enough.
    EXPECT_FALSE(KeyBindings::matches(press(Qt::CTRL | Qt::Key_Return), KeyCommand::runSection));
}

namespace {

// A line edit that claims keys as QLineEdit does under the X11 key scheme.
class X11LineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Settles ShortcutOverride before QLineEdit sees it, so the widget claims the X11 keys
    // whatever key scheme the test runs under.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeyCombination pressed = static_cast<QKeyEvent *>(event)->keyCombination();
            for (const auto &[keys, command] : x11LineEditKeys()) {
                if (keys[0] == pressed) {
                    // Accepting the override tells Qt that the widget wants the key: no shortcut
                    // is tried, and the ordinary key press follows.
                    event->accept();
                    return true;
                }
            }
        }
        // Keys outside the list and the key presses themselves get QLineEdit's own handling, so
        // typing and editing work as usual.
        return QLineEdit::event(event);
    }
};

} // namespace

TEST(LineEditShortcuts, GivesWindowKeysBackButKeepsTextEditing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new X11LineEdit(&window);
    layout->addWidget(field);
    auto *useSelection = new QAction(QStringLiteral("Use Selection for Find"), &window);
    useSelection->setShortcuts(KeyBindings::sequences(KeyCommand::useSelectionForFind));
    auto *copy = new QAction(QStringLiteral("Copy"), &window);
    copy->setShortcuts(KeyBindings::sequences(KeyCommand::copy));
    // An action's shortcut works only once the action has been added to a widget; having the
    // window as its parent is not enough.
    window.addActions({useSelection, copy});
    QSignalSpy used(useSelection, &QAction::triggered);
    QSignalSpy copied(copy, &QAction::triggered);
    window.show();
    QApplication::setActiveWindow(&window);
    // Window shortcuts fire only in the active window. Without this wait a count of 0 below could
    // mean that no shortcut was able to fire at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->setText(QStringLiteral("abc"));

    // Sends the override alone, with no key press after it, so asking neither edits the text nor
    // triggers an action. The event is ignored first, so that accepted afterwards means the field
    // claimed it.
    const auto claimed = [&](QKeyCombination pressed) {
        QKeyEvent event(QEvent::ShortcutOverride, pressed.key(), pressed.keyboardModifiers());
        event.ignore();
        QCoreApplication::sendEvent(field, &event);
        return event.isAccepted();
    };

    // Without the filter the line edit swallows Ctrl+E.
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    // This shows that the X11 behaviour is in place; otherwise the count of 1 further down would
    // prove nothing about the filter.
    EXPECT_EQ(used.count(), 0);
    EXPECT_TRUE(claimed(Qt::CTRL | Qt::Key_E));

    LineEditShortcuts filter;
    // A filter on the application sees events before the widget's own event() does, which lets it
    // act before X11LineEdit can accept the override.
    qApp->installEventFilter(&filter);
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    // The spy still holds its earlier count of 0, so this one trigger comes from the press after
    // the filter was installed.
    EXPECT_EQ(used.count(), 1);
    EXPECT_FALSE(claimed(Qt::CTRL | Qt::Key_E));
    // Copy stays the line edit's own.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    // The window has an action on Ctrl+C as well, but the field still claims the key, so the
    // action is not triggered.
    EXPECT_EQ(copied.count(), 0);
    EXPECT_TRUE(claimed(Qt::CTRL | Qt::Key_C));
    // A disabled command leaves the key to the line edit.
    useSelection->setEnabled(false);
    EXPECT_TRUE(claimed(Qt::CTRL | Qt::Key_E));
    // The filter is a local object while the application goes on; taking it out here leaves later
    // tests without it.
    qApp->removeEventFilter(&filter);
}
