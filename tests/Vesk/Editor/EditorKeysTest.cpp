// What keys do in an editor, pressed through QTest as a user presses them.
#include "EditorTestHost.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::marked;

namespace {

// One key press, or characters typed.
struct Key {
    // Zero marks an entry that carries text instead of a key code. send() tests for it first, so
    // the text of an entry with a key code is ignored.
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};

// Leaves the key code at 0, which makes send() click each character of the text in turn. So
// typed(u"()") is two presses: the first can pair the bracket and the second then meets the closer
// just inserted.
Key typed(const char16_t *text)
{
    return {0, Qt::NoModifier, QString::fromUtf16(text)};
}

Key press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {key, modifiers, {}};
}

// Presses the entries in order on the text view and settles once, after the last. The keys of one
// call therefore reach the editor back to back, with no settling between them, and callers can
// read text, selection and recorded commands as soon as this returns.
void send(EditorHost &host, const QList<Key> &keys)
{
    host.textView().setFocus();
    for (const Key &k : keys) {
        if (k.key == 0)
            QTest::keyClicks(&host.textView(), k.text);
        else
            QTest::keyClick(&host.textView(), Qt::Key(k.key), k.modifiers);
    }
    EditorHost::settle();
}

// The text with "@" at the caret, or around the selection.
QString withCaret(EditorSession &session)
{
    // The end mark goes in before the start mark, because an insertion at the start would shift
    // the end by one. For "[abc]" with the selection {1, 3}, "@" goes in at 4 and then at 1,
    // giving "[@abc@]". An empty selection gets one mark only, so a bare caret and a selection
    // never look the same in a comparison.
    const TextRange selection = session.selection();
    QString text = session.text();
    if (!selection.isEmpty())
        text.insert(selection.end(), QLatin1Char('@'));
    text.insert(selection.location, QLatin1Char('@'));
    return text;
}

// Pairing is the one setting the rows vary; the others stay fixed so that a difference between two
// rows with the same text comes from pairing alone.
EditorConfiguration configuration(bool autoClose)
{
    return EditorConfiguration(13, 2, true, true, true, autoClose);
}

} // namespace

// Each row builds its own host, so no text, selection or undo state passes from one row to the
// next. Text and caret are compared as one marked string: a row fails when the text is right but
// the caret ends up in the wrong place.
TEST(EditorKeys, WhatTheEditorDecides)
{
    struct Case {
        const char *name;
        // One "@" stands for the caret and two enclose the selection, in the same notation that
        // withCaret() writes. A literal "@" in a row's text would be read as a mark.
        const char16_t *before;
        QList<Key> keys;
        const char16_t *after;
        // A row that stops after the expected text runs as R with pairing on. Rows for another
        // language or with pairing off have to say so, and a row that turns pairing off must name
        // the language too, since the members are filled in order.
        CodeLanguage language = CodeLanguage::r;
        bool autoClose = true;
    };
    // The space rows follow tab stops two columns apart. Backspace after four spaces returns to
    // column 2 and removes two; after three it also returns to column 2 and removes one. Tab after
    // "x" stands at column 1 and adds one space. After "\tx" one space is expected as well: if the
    // tab counted as a single column, the caret would already be on stop 2 and two spaces would be
    // needed. Tab over "bc" in "abcd" replaces the selection with the one space that leads from
    // column 1 to 2.
    const Case cases[] = {
        // Pairing, and what the next character allows.
        {"a bracket pairs after a name", u"foo@", {typed(u"(")}, u"foo(@)"},
        {"a letter next forbids the pair", u"@x", {typed(u"(")}, u"(@x"},
        {"a comma next allows it", u"@,", {typed(u"[")}, u"[@],"},
        {"a semicolon next allows it", u"@;", {typed(u"{")}, u"{@};"},
        {"a quote pairs after a space", u"x <- @", {typed(u"'")}, u"x <- '@'"},
        {"not after a letter", u"a@", {typed(u"\"")}, u"a\"@"},
        {"not after the same quote", u"x <- \"\"@", {typed(u"\"")}, u"x <- \"\"\"@"},
        {"after r at the start: a raw string", u"r@", {typed(u"\"")}, u"r\"@\""},
        {"after r following a space", u"x <- r@", {typed(u"\"")}, u"x <- r\"@\""},
        {"not after for", u"for@", {typed(u"\"")}, u"for\"@"},
        {"nothing pairs in a comment", u"# see@", {typed(u"(")}, u"# see(@"},
        {"nothing pairs in a string", u"x <- \"a@ b\"", {typed(u"(")}, u"x <- \"a(@ b\""},
        {"plain text never pairs", u"foo@", {typed(u"(")}, u"foo(@", CodeLanguage::plain},
        {"R Markdown prose never pairs", u"Text@\n", {typed(u"(")}, u"Text(@\n", CodeLanguage::rMarkdown},
        {"off, a bracket goes in alone", u"foo@", {typed(u"(")}, u"foo(@", CodeLanguage::r, false},
        // Stepping over.
        {"over the closer just paired", u"foo@", {typed(u"()")}, u"foo()@"},
        {"over a string's closing quote", u"x <- \"ab@\"", {typed(u"\"")}, u"x <- \"ab\"@"},
        {"over a backtick name's closer", u"`a b@`", {typed(u"`")}, u"`a b`@"},
        {"no step over a bracket in a comment", u"# (a@)", {typed(u")")}, u"# (a)@)"},
        // Wrapping a selection.
        {"a selection is wrapped", u"@abc@", {typed(u"[")}, u"[@abc@]"},
        {"quotes wrap too", u"x <- @abc@", {typed(u"\"")}, u"x <- \"@abc@\""},
        {"off, the bracket replaces it", u"@abc@", {typed(u"[")}, u"[@", CodeLanguage::r, false},
        // Backspace.
        {"over an empty pair", u"foo(@)", {press(Qt::Key_Backspace)}, u"foo@"},
        {"over empty quotes", u"x <- \"@\"", {press(Qt::Key_Backspace)}, u"x <- @"},
        {"a pair around text stays", u"(a@)", {press(Qt::Key_Backspace)}, u"(@)"},
        {"a soft tab", u"    @", {press(Qt::Key_Backspace)}, u"  @"},
        {"three spaces lose one", u"   @", {press(Qt::Key_Backspace)}, u"  @"},
        {"after a tab one character", u"\t@", {press(Qt::Key_Backspace)}, u"@"},
        {"plain text: one character", u"(@)", {press(Qt::Key_Backspace)}, u"@)", CodeLanguage::plain},
        // Tab without a completion provider, and Shift-Tab.
        {"a soft tab to the next stop", u"x@", {press(Qt::Key_Tab)}, u"x @"},
        {"after a tab character", u"\tx@", {press(Qt::Key_Tab)}, u"\tx @"},
        {"a selection within a line", u"a@bc@d", {press(Qt::Key_Tab)}, u"a @d"},
        {"lines of a selection shift", u"@a\nb@", {press(Qt::Key_Tab)}, u"@  a\n  b@"},
        {"Shift-Tab shifts back", u"  a@", {press(Qt::Key_Backtab, Qt::ShiftModifier)}, u"a@"},
        // One row for each of the indenter's entry points.
        {"Return indents inside braces", u"f <- function() {@}", {press(Qt::Key_Return)}, u"f <- function() {\n  @\n}"},
        {"a closing brace re-indents its line", u"if (x) {\n    @", {typed(u"}")}, u"if (x) {\n}@"},
        {"that too with pairing off", u"if (x) {\n    @", {typed(u"}")}, u"if (x) {\n}@", CodeLanguage::r, false},
        {"Alt+- inserts an assignment", u"x@", {press(Qt::Key_Minus, Qt::AltModifier)}, u"x <- @"},
        {"with Shift it is no assignment", u"x@", {press(Qt::Key_Underscore, Qt::AltModifier | Qt::ShiftModifier)},
         u"x_@"},
        {"Ctrl+Shift+M inserts a pipe", u"x@", {press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier)}, u"x |> @"},
        {"Ctrl+/ comments the line", u"x <- 1@", {press(Qt::Key_Slash, Qt::ControlModifier)}, u"# x <- 1@"},
        {"Ctrl+] shifts right", u"x@", {press(Qt::Key_BracketRight, Qt::ControlModifier)}, u"  x@"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Splits the row into the bare text the host is built with and the selection that is set
        // before any key is sent.
        const auto m = marked(QString::fromUtf16(c.before));
        EditorHost host(m.text, c.language, EditorMode::document, configuration(c.autoClose));
        host.select(m.selection);
        send(host, c.keys);
        EXPECT_EQ(withCaret(host.session()), QString::fromUtf16(c.after));
    }
}

// The closer that pairing adds must not cost the user an extra undo. Typing "f(a" at offset 5, the
// end of "x <- ", also produces ")", and the whole must carry the name of ordinary typing.
TEST(EditorKeys, PairsUndoLikeTyping)
{
    EditorHost host(QStringLiteral("x <- "));
    host.select({5, 0});
    send(host, {typed(u"f(a")});
    EXPECT_EQ(host.session().text(), QStringLiteral("x <- f(a)"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Typing"));
    // Allows at most one undo for each of the three typed characters and stops sooner if nothing
    // is left to undo. How the typing is grouped into steps stays open, but if the inserted ")"
    // needed a fourth step, the text would not be back at "x <- " after the loop.
    for (int i = 0; i < 3 && host.textView().document()->isUndoAvailable(); ++i)
        host.textView().undo();
    EXPECT_EQ(host.session().text(), QStringLiteral("x <- "));
}

// In a console, Return either sends the input or breaks the line, depending on whether R could
// still take more. Each row checks both sides of that choice: the command that was reported and
// whether the text changed.
TEST(EditorKeys, ConsoleReturnSubmitsInputRRunsOrRejects)
{
    struct Case {
        const char *name;
        const char16_t *text;
        Key key;
        // What the hook set through setReturnSubmitsAtOnce answers for this row. "1 +" appears
        // with both values: with false Return adds a line, with true it submits the unfinished
        // text.
        bool waitsForInput;
        bool submits;
    };
    // The rejected rows hold brackets or quotes still open, yet are submitted because no later
    // line could repair them. In the dbDriver row the first string runs from before PostgreSQL to
    // the quote in front of x, so the name x follows a string directly, which is a syntax error.
    // In "f(a\n  b" the line break inside the parentheses ends nothing, so b follows a directly.
    // The last row has two names side by side too, but inside an open string, where they are only
    // characters.
    const Case cases[] = {
        {"a complete line", u"1 + 1@", press(Qt::Key_Return), false, true},
        {"keypad Enter", u"1 + 1@", press(Qt::Key_Enter, Qt::KeypadModifier), false, true},
        {"an open operator", u"1 +@", press(Qt::Key_Return), false, false},
        {"the shorthand's backslash", u"f <- \\@", press(Qt::Key_Return), false, false},
        {"completed on the next line", u"f <- \\\n(x) x + 1@", press(Qt::Key_Return), false, true},
        {"Shift-Return breaks the line", u"1 + 1@", press(Qt::Key_Return, Qt::ShiftModifier), false, false},
        {"between a typed brace pair", u"f <- function(x) {@}", press(Qt::Key_Return), false, false},
        {"after a closed body", u"f <- function(x) {}@", press(Qt::Key_Return), false, true},
        {"while R waits for input", u"1 +@", press(Qt::Key_Return), true, true},
        {"Ctrl-Return submits anything", u"1 +@", press(Qt::Key_Return, Qt::ControlModifier), false, true},
        // R rejects these at once, whatever follows: sent, so R says so.
        {"C in a typed brace pair", u"int fibonacci(const int x) {@}", press(Qt::Key_Return), false, true},
        {"an unclosed quote then a line", u"dbDriver(\"PostgreSQL)\ncon <- dbConnect(drv, \"x\")@",
         press(Qt::Key_Return), false, true},
        {"two names inside a call", u"f(a\n  b@", press(Qt::Key_Return), false, true},
        {"a name inside an open string still waits", u"x <- \"int fibonacci {@", press(Qt::Key_Return), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = marked(QString::fromUtf16(c.text));
        EditorHost host(m.text, CodeLanguage::r, EditorMode::console);
        QList<EditorCommand> commands;
        host.view->setOnCommand([&](EditorCommand command) { commands.append(command); });
        host.view->setReturnSubmitsAtOnce([&] { return c.waitsForInput; });
        host.select(m.selection);
        send(host, {c.key});
        // The list must match exactly, so a submit reported twice fails just as a missing one
        // does.
        EXPECT_EQ(commands, c.submits ? QList<EditorCommand>{EditorCommand::submit} : QList<EditorCommand>());
        // Works in both directions. A submitted row must keep its text, since the editor reports
        // the command and does not clear the input itself; a row that was not submitted must have
        // changed, because Return went into the text.
        EXPECT_EQ(host.session().text() == m.text, c.submits) << "a new line when not submitted";
    }
}

// Up and Down have two meanings in a console: they move the caret while there is a row to move to
// and ask for history at the edge. The hook records each direction asked for, so an empty list
// proves that a key only moved the caret.
TEST(EditorKeys, HistoryKeysOnlyOnTheFirstAndLastRow)
{
    EditorHost host(QStringLiteral("a <- 1\nb <- 2\nc <- 3"), CodeLanguage::r, EditorMode::console);
    QList<HistoryDirection> asked;
    // Captured by reference, so changing it later changes what the hook answers: first an entry to
    // show, then, after the reset, nothing.
    std::optional<QString> entry = QStringLiteral("old()");
    host.view->setOnHistory([&](HistoryDirection direction) {
        asked.append(direction);
        return entry;
    });

    // From the middle line Up and Down only move the caret.
    host.select({9, 0});
    send(host, {press(Qt::Key_Up)});
    EXPECT_TRUE(asked.isEmpty());
    // The second line starts at offset 7, so offset 9 is its column 2. Up keeps that column and
    // lands on offset 2 of the first line, from where the next Up has no row left and asks for
    // history.
    EXPECT_EQ(host.session().selection().location, 2);
    send(host, {press(Qt::Key_Up)});
    EXPECT_EQ(asked, (QList<HistoryDirection>{HistoryDirection::previous}));
    // The entry replaces all three lines, and the caret goes to its end.
    EXPECT_EQ(withCaret(host.session()), QStringLiteral("old()@"));

    // Down on the last (only) row asks for the next entry.
    entry.reset();
    send(host, {press(Qt::Key_Down)});
    EXPECT_EQ(asked.last(), HistoryDirection::next);
    EXPECT_EQ(host.session().text(), QStringLiteral("old()")) << "nothing answered: the text stays";

    // A script editor has no history keys.
    EditorHost script(QStringLiteral("a\nb"));
    script.view->setOnHistory([&](HistoryDirection direction) {
        asked.append(direction);
        return entry;
    });
    // The list still holds the console's requests, so the check compares sizes instead of
    // expecting it to be empty. The caret stands on the first row, where a console would have
    // asked for the previous entry.
    const qsizetype before = asked.size();
    script.select({0, 0});
    send(script, {press(Qt::Key_Up)});
    EXPECT_EQ(asked.size(), before);
}

// Walks the shortcuts through document, console and display mode. Commands arrive through a hook
// and find actions through a signal; both write to one variable, so a row checks the kind of the
// action as well as its value.
TEST(EditorKeys, KeyEquivalentsPerMode)
{
    using Action = std::variant<std::monostate, EditorCommand, TextFinderAction>;
    struct Case {
        const char *name;
        EditorMode mode;
        Key key;
        // Empty braces give the monostate alternative, which means that the key must trigger
        // neither a command nor a find action in that mode.
        Action action;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {"run line", EditorMode::document, press(Qt::Key_Return, ctrl), EditorCommand::runLineOrSelection},
        {"run line, keypad Enter", EditorMode::document, press(Qt::Key_Enter, ctrl | Qt::KeypadModifier),
         EditorCommand::runLineOrSelection},
        {"run section", EditorMode::document, press(Qt::Key_Return, ctrlAlt), EditorCommand::runSection},
        {"run all", EditorMode::document, press(Qt::Key_Return, ctrlShift), EditorCommand::runAll},
        {"run to the caret", EditorMode::document, press(Qt::Key_B, ctrlAlt), EditorCommand::runToCursor},
        {"source", EditorMode::document, press(Qt::Key_S, ctrlShift), EditorCommand::source},
        {"inline assist", EditorMode::document, press(Qt::Key_I, ctrl), EditorCommand::inlineAssist},
        {"find", EditorMode::document, press(Qt::Key_F, ctrl), TextFinderAction::showFindInterface},
        {"find next", EditorMode::document, press(Qt::Key_G, ctrl), TextFinderAction::nextMatch},
        {"find previous", EditorMode::document, press(Qt::Key_G, ctrlShift), TextFinderAction::previousMatch},
        {"use the selection", EditorMode::document, press(Qt::Key_E, ctrl), TextFinderAction::setSearchString},
        {"replace", EditorMode::document, press(Qt::Key_F, ctrlAlt), TextFinderAction::showReplaceInterface},
        {"console submit", EditorMode::console, press(Qt::Key_Return, ctrl), EditorCommand::submit},
        {"no run section in the console", EditorMode::console, press(Qt::Key_Return, ctrlAlt), {}},
        {"no run to the caret in the console", EditorMode::console, press(Qt::Key_B, ctrlAlt), {}},
        {"no source in the console", EditorMode::console, press(Qt::Key_S, ctrlShift), {}},
        {"console inline assist", EditorMode::console, press(Qt::Key_I, ctrl), EditorCommand::inlineAssist},
        {"console find", EditorMode::console, press(Qt::Key_F, ctrl), TextFinderAction::showFindInterface},
        {"no find in display code", EditorMode::display, press(Qt::Key_F, ctrl), {}},
        {"no run in display code", EditorMode::display, press(Qt::Key_Return, ctrl), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorHost host(QStringLiteral("x <- 1"), CodeLanguage::r, c.mode);
        // Starts as monostate and stays so unless one of the two callbacks runs, which is what the
        // rows without an action compare against.
        Action seen;
        host.view->setOnCommand([&](EditorCommand command) { seen = command; });
        QObject::connect(&host.textView(), &VeskTextView::findActionRequested,
                         [&](TextFinderAction action) { seen = action; });
        host.select({6, 0});
        send(host, {c.key});
        EXPECT_EQ(seen, c.action);
        // Index 0 is the monostate alternative. The text is checked only where an action is
        // expected: a shortcut that was taken must not also edit. What an untaken key does to the
        // text is left open.
        if (c.action.index() != 0) {
            EXPECT_EQ(host.session().text(), QStringLiteral("x <- 1")) << "the key typed nothing";
        }
    }

    // Without a command hook the run keys are not the editor's.
    EditorHost host(QStringLiteral("x"));
    // The table above maps the same chord to runLineOrSelection, but with a hook set. Here the
    // session is asked directly, and false leaves the key to whoever handles it next.
    QKeyEvent run(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(host.session().keys().takesKeyEquivalent(run));
}

// Checks two precedences inside a real window: the editor over a window action with the same
// shortcut, and a window action over the editing key built into the text edit.
TEST(EditorKeys, TheEditorsKeysWinOverTheWindowsAndTheWindowsOverTheTextEdits)
{
    QMainWindow window;
    EditorHost host(QStringLiteral("x <- 1"));
    // setCentralWidget takes ownership, so the host must let go of the view first, or both would
    // own it. From here on host.view is null, and the test reaches the editor through the pointer
    // it gets back from the window.
    window.setCentralWidget(host.view.release());
    CodeEditorView *view = qobject_cast<CodeEditorView *>(window.centralWidget());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QList<EditorCommand> commands;
    view->setOnCommand([&](EditorCommand command) { commands.append(command); });
    auto *run = new QAction(&window);
    // The same chord the editor uses to run a line, so both compete for one key press. Ctrl+K
    // below is bound by the window alone.
    run->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Return));
    auto *palette = new QAction(&window);
    palette->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_K));
    window.addAction(run);
    window.addAction(palette);
    QSignalSpy ranFromMenu(run, &QAction::triggered);
    QSignalSpy paletteOpened(palette, &QAction::triggered);

    VeskTextView *text = view->session()->textView();
    text->setFocus();
    // Qt offers a key to the focused widget as a shortcut override before it matches shortcuts,
    // and a widget that accepts it receives the key press itself. That is how the editor can come
    // before the action, whose spy must stay at zero.
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(commands, QList<EditorCommand>{EditorCommand::runLineOrSelection});
    EXPECT_EQ(ranFromMenu.count(), 0);
    // Ctrl+K would delete to the line's end in a text edit.
    QTest::keyClick(text, Qt::Key_K, Qt::ControlModifier);
    // One trigger and an unchanged text together show that the key went to the window's action and
    // did not reach the text as well.
    EXPECT_EQ(paletteOpened.count(), 1);
    EXPECT_EQ(view->session()->text(), QStringLiteral("x <- 1"));
    // The view now belongs to the window.
    host.view.reset(view);
    // Taking the widget out passes ownership back, so the host alone deletes the view again, as in
    // the other tests. This has to follow the reset above, which gives host.view the pointer.
    window.takeCentralWidget();
}
