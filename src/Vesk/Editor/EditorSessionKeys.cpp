// What an editor session does with keys and typed characters: pairing and
// stepping over brackets and quotes, Return, Tab, Backspace and the arrows,
// the console's submit and history keys, operators, and the Ctrl keys of
// the editor's scope in the table of key bindings.
#include "Editor/EditorSession.h"

#include "Keys/KeyBindings.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/RIndenter.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace vesk {

namespace {

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u'`';
}

bool isClosingBracket(char16_t c)
{
    return c == u')' || c == u']' || c == u'}';
}

// What may follow the caret for a pair to go in.
bool allowsPair(std::optional<char16_t> next)
{
    // The caret is at the end of the text, so nothing stands in the way of a pair.
    if (!next)
        return true;
    switch (*next) {
    case u'\n':
    case u')':
    case u',':
    case u']':
    case u'}':
    case u';': return true;
    // Anything but white space and the characters above refuses the pair: "(" typed directly
    // before "x" stays a single bracket.
    default: return RTokenizer::isSpace(*next);
    }
}

// Display editors would fall under the document scope here, but keyEquivalent() returns before
// asking for their scope.
KeyBinding::Scope scopeOf(EditorMode mode)
{
    return mode == EditorMode::console ? KeyBinding::Scope::console : KeyBinding::Scope::document;
}

// None means the command is not a find command. keyEquivalent() and handleKeyEquivalent() both go
// by this, so a case added here is offered and carried out together.
std::optional<TextFinderAction> finderAction(KeyCommand command)
{
    switch (command) {
    case KeyCommand::find: return TextFinderAction::showFindInterface;
    case KeyCommand::findNext: return TextFinderAction::nextMatch;
    case KeyCommand::findPrevious: return TextFinderAction::previousMatch;
    case KeyCommand::useSelectionForFind: return TextFinderAction::setSearchString;
    case KeyCommand::findAndReplace: return TextFinderAction::showReplaceInterface;
    default: return std::nullopt;
    }
}

// None means the command is not one for the host. The commands listed here are passed to the
// onCommand hook through emitCommand(); the editor does not carry them out itself.
std::optional<EditorCommand> editorCommand(KeyCommand command)
{
    switch (command) {
    case KeyCommand::runLineOrSelection: return EditorCommand::runLineOrSelection;
    case KeyCommand::runSection: return EditorCommand::runSection;
    case KeyCommand::runAll: return EditorCommand::runAll;
    case KeyCommand::runToCursor: return EditorCommand::runToCursor;
    case KeyCommand::sourceOrKnit: return EditorCommand::source;
    case KeyCommand::inlineAssist: return EditorCommand::inlineAssist;
    case KeyCommand::submitInput: return EditorCommand::submit;
    default: return std::nullopt;
    }
}

} // namespace

// The partner that ends a pair opened by `c`; a quote is its own partner, and closing brackets
// have none. Typing and Backspace share this table, so a pair that goes in together can also be
// deleted together.
std::optional<char16_t> EditorSession::closer(char16_t c)
{
    switch (c) {
    case u'"':
    case u'\'':
    case u'`': return c;
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    default: return std::nullopt;
    }
}

// Carries out a computed edit as a typing edit and then sets the selection the edit asks for.
// Popup notices are held from before the text changes until the caret is in its final place, then
// at most one is passed on.
void EditorSession::applyAsTyping(const RTextEdit &edit)
{
    // A pair typed after a name must be seen with the caret between its
    // brackets.
    m_holdingPopupNotice = true;
    // A notice left from earlier must not be delivered as if this edit had caused it.
    m_heldPopupNotice.reset();
    m_textView->runTypingEdit([&] {
        const qint64 length = m_text.size();
        const qint64 location = std::clamp<qint64>(edit.location, 0, length);
        QTextCursor cursor = m_textView->textCursor();
        cursor.setPosition(int(location));
        // The anchor stays at the start while the position moves to the end, so insertText()
        // replaces what lies between. Both ends are clamped: in a text of 10 units, location 8
        // with length 5 replaces 8 to 10.
        cursor.setPosition(int(location + std::clamp<qint64>(edit.length, 0, length - location)),
                           QTextCursor::KeepAnchor);
        cursor.insertText(edit.replacement);
        m_textView->setTextCursor(cursor);
    });
    // insertText() leaves the caret behind the inserted text. For "()" put in at 4 that is 6,
    // while the edit asks for 5, between the brackets.
    if (selection() != edit.selection())
        setSelection(edit.selection());
    m_holdingPopupNotice = false;
    // The outer optional says whether a notice was held at all, the inner one is the character it
    // carries, which may itself be absent. The exchange empties the store before the popups are
    // told.
    if (const std::optional<std::optional<char16_t>> notice = std::exchange(m_heldPopupNotice, std::nullopt))
        tellPopupsOfChange(*notice);
}

// True means the character has been dealt with, by an edit or by moving the caret. False means
// neither text nor caret was touched, so the character still has to be inserted. The order
// matters: stepping over a closer is tried first, then pairing, then the indenter's edit for a
// closing bracket.
bool EditorSession::handleTypedCharacter(char16_t c)
{
    if (m_language == CodeLanguage::plain)
        return false;
    const TextRange sel = selection();
    const TextContext where = context(sel.location);
    if (where == TextContext::prose)
        return false;
    // Read behind the selection's end, not its start, since a selection may be wrapped or
    // replaced; for a bare caret the two are the same.
    const std::optional<char16_t> next =
        sel.end() < m_text.size() ? std::optional<char16_t>(m_text.at(sel.end()).unicode()) : std::nullopt;
    // 0 at the start of the text.
    const char16_t previous = sel.location > 0 ? m_text.at(sel.location - 1).unicode() : 0;
    const bool pairing = m_configuration.autoCloseBrackets;

    // Stepping over the closer that is already there.
    if (pairing && sel.isEmpty() && (isQuote(c) || isClosingBracket(c)) && next == c) {
        // This comes before the check for code context below because a closing quote may be
        // stepped over in other contexts too.
        const std::optional<RToken> at = token(sel.location);
        // The quote must be the last unit of the token it closes. In "ab" with the caret at 3, the
        // token runs from 0 to 4 and 4 is 3 + 1, so the caret moves to 4. The minimum length of 2
        // keeps a lone opening quote from counting as its own closer. Identifiers are included for
        // names in backticks.
        if (isQuote(c) && at && (at->kind == RTokenKind::string || at->kind == RTokenKind::identifier) &&
            at->length >= 2 && at->end() == sel.location + 1) {
            setSelection({sel.location + 1, 0});
            return true;
        }
        // The token must itself be a bracket: a ")" that is part of a string or comment is not
        // stepped over.
        if (isClosingBracket(c) && at && at->kind == RTokenKind::bracket) {
            if (where != TextContext::code)
                return false;
            setSelection({sel.location + 1, 0});
            return true;
        }
    }

    if (pairing) {
        if (where != TextContext::code)
            return false;
        if (const std::optional<char16_t> close = closer(c)) {
            // Typing an opener over a selection wraps it instead of replacing it, whatever
            // follows. With "ab" selected at 5, "(" gives "(ab)" and the selection becomes
            // location 6, length 2, so the same words stay selected.
            if (!sel.isEmpty()) {
                const QString wrapped = QChar(c) + m_text.mid(sel.location, sel.length) + QChar(*close);
                applyAsTyping(RTextEdit(sel, wrapped, {sel.location + 1, sel.length}));
                return true;
            }
            bool pairs = allowsPair(next);
            if (pairs && isQuote(c) && previous != 0) {
                // r"(…)" and R'[…]' start raw strings.
                const bool rawPrefix =
                    (previous == u'r' || previous == u'R') &&
                    (sel.location < 2 || !RTokenizer::isIdentifierPart(m_text.at(sel.location - 2).unicode()));
                // A quote after a name is taken as plain typing, and so is one directly after the
                // same quote, which keeps a third quote from bringing a fourth. After "x" no pair
                // goes in; after a lone "r" it does; after "bar" it does not, because the "a"
                // before the "r" shows that the "r" ends a longer name.
                pairs = previous != c && (!RTokenizer::isIdentifierPart(previous) || rawPrefix);
            }
            if (pairs) {
                applyAsTyping(RTextEdit({sel.location, 0}, QString(QChar(c)) + QChar(*close), {sel.location + 1, 0}));
                return true;
            }
        }
    }

    // Reached for a closing bracket that was not stepped over, and also when automatic pairing is
    // off. RIndenter decides whether an edit is called for; without one the bracket is left to be
    // typed as usual.
    if (sel.isEmpty() && where == TextContext::code && isClosingBracket(c)) {
        if (const std::optional<RTextEdit> edit = RIndenter::closingBracket(QChar(c), *snapshot(), sel.location)) {
            applyAsTyping(*edit);
            return true;
        }
    }
    return false;
}

// The range one Backspace should remove when that is more than a single unit: an empty pair around
// the caret, or spaces back to a tab stop. None in all other cases, including a selection, the
// start of the text and plain text.
std::optional<TextRange> EditorSession::backwardDeletionRange() const
{
    const TextRange sel = selection();
    if (!sel.isEmpty() || sel.location == 0 || m_language == CodeLanguage::plain)
        return std::nullopt;
    const qint64 caret = sel.location;
    const char16_t previous = m_text.at(caret - 1).unicode();
    if (m_configuration.autoCloseBrackets && caret < m_text.size()) {
        const std::optional<char16_t> close = closer(previous);
        if (close && m_text.at(caret).unicode() == *close) {
            const std::optional<RToken> pair = token(caret - 1);
            // The token must start at the opening quote and be just the two quotes. Between 'x'
            // and 'y' written without a gap, the token before the caret starts earlier, so the two
            // touching quotes are not taken for an empty pair.
            if (pair && isQuote(previous) && pair->location == caret - 1 && pair->length == 2)
                return TextRange{caret - 1, 2};
            if (pair && !isQuote(previous) && pair->kind == RTokenKind::bracket)
                return TextRange{caret - 1, 2};
        }
    }
    // A soft tab: spaces back to the previous tab stop.
    const qint64 lineStart = m_model.lines().startOfLine(m_model.lines().lineContaining(caret));
    const qint64 column = caret - lineStart;
    if (column < 2)
        return std::nullopt;
    // Only an indent made wholly of spaces counts; one tab or other character between the line
    // start and the caret ends the attempt.
    for (qint64 i = lineStart; i < caret; ++i) {
        if (m_text.at(i) != QLatin1Char(' '))
            return std::nullopt;
    }
    const qint64 tabWidth = m_theme.tabWidth();
    // With a tab width of 4, column 6 removes 2 spaces and column 8, already on a stop, removes a
    // full 4. Column 5 would remove 1, which needs no range of its own, so none is returned.
    qint64 width = column % tabWidth;
    if (width == 0)
        width = tabWidth;
    width = std::min(width, column);
    if (width < 2)
        return std::nullopt;
    return TextRange{caret - width, width};
}

void EditorSession::insertNewlineWithIndent()
{
    applyAsTyping(RIndenter::newline(*snapshot(), selection(), m_theme.tabWidth()));
}

// True means the key was used. A visible completion list takes Return first, then a console
// submits if it may, and what remains inserts an indented line break. Display editors leave the
// key alone.
bool EditorSession::handleReturn(bool shift)
{
    if (m_mode == EditorMode::display)
        return false;
    EditorPopup *completion = popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->accept();
        return true;
    }
    if (m_mode == EditorMode::console && !shift) {
        flushPendingChanges();
        // Only R input is asked whether it is complete: a question to an
        // agent ("what is in df?") is sent as typed, and Shift+Return is
        // how it gets a second line.
        const bool atOnce = m_language != CodeLanguage::r
            || (m_hooks.returnSubmitsAtOnce && m_hooks.returnSubmitsAtOnce());
        // Between a brace and its closing partner (the pair typing "{" makes)
        // the user is opening a body, not finishing the input: "function(x) {}"
        // parses, but sending it would define an empty function. Input R
        // rejects goes at once, so R's own error shows.
        const TextRange caret = selection();
        const bool opensBody = caret.isEmpty() && caret.location > 0 && caret.location < m_text.size()
            && m_text.at(caret.location - 1) == u'{' && m_text.at(caret.location) == u'}';
        const RSyntax::InputState input = atOnce ? RSyntax::InputState::complete : RSyntax::inputState(m_text);
        // Submitting at once skips the parse and also overrides the open-body test. A body being
        // opened only holds back complete input, not rejected input. Input that is neither
        // complete nor rejected, or a console without an onCommand hook, goes on to the line
        // break.
        if (m_hooks.onCommand
            && (atOnce || input == RSyntax::InputState::rejected
                || (!opensBody && input == RSyntax::InputState::complete))) {
            emitCommand(EditorCommand::submit);
            return true;
        }
    }
    insertNewlineWithIndent();
    return true;
}

// Moves through a visible completion list, else through the console's history. False leaves the
// arrow to move the caret, which includes the case where the history has no entry to give.
bool EditorSession::handleVerticalArrow(bool up)
{
    EditorPopup *completion = popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->move(up ? -1 : 1);
        return true;
    }
    if (m_mode != EditorMode::console || !m_hooks.onHistory || !selection().isEmpty())
        return false;
    // Only from the first or the last visual row.
    const qint64 caret = selection().location;
    const std::optional<qreal> row = m_textView->fragmentMinY(caret);
    const std::optional<qreal> edge = m_textView->fragmentMinY(up ? 0 : m_text.size());
    // The rows are compared by their top edges, with half a unit of tolerance for rounding, so a
    // wrapped line counts as several rows. With the first row at 0 and the caret's at 18, Up stays
    // a caret movement. If either position is unknown, the history is asked.
    if (row && edge && (up ? *row > *edge + 0.5 : *row < *edge - 0.5))
        return false;
    flushPendingChanges();
    const std::optional<QString> entry = m_hooks.onHistory(up ? HistoryDirection::previous : HistoryDirection::next);
    if (!entry)
        return false;
    // The entry replaces the whole input, and the caret goes to its end.
    m_textView->applyEdit({0, m_text.size()}, *entry, TextRange{qint64(entry->size()), 0});
    m_textView->ensureCursorVisible();
    return true;
}

// Answers, without changing anything, whether handleEscape() would use the key; both must look at
// the same kinds of popup.
bool EditorSession::takesEscape() const
{
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature, EditorPopupKind::hover}) {
        if (EditorPopup *p = popup(kind); p && p->isVisible())
            return true;
    }
    return false;
}

bool EditorSession::handleEscape()
{
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature, EditorPopupKind::hover}) {
        if (EditorPopup *p = popup(kind); p && p->isVisible()) {
            p->hide();
            // One press hides one popup, in the order of the list, so with several showing the
            // completion list goes first.
            return true;
        }
    }
    return false;
}

// The single place that decides whether a Ctrl key belongs to this editor. takesKeyEquivalent()
// and handleKeyEquivalent() both ask it, so a key is not claimed by one and turned down by the
// other for want of a hook or a scroll view.
std::optional<KeyCommand> EditorSession::keyEquivalent(const QKeyEvent &event) const
{
    if (!(event.modifiers() & Qt::ControlModifier) || m_mode == EditorMode::display)
        return std::nullopt;
    const std::optional<KeyCommand> command = KeyBindings::command(event, scopeOf(m_mode));
    if (!command)
        return std::nullopt;
    if (editorCommand(*command))
        return m_hooks.onCommand ? command : std::nullopt;
    if (finderAction(*command))
        return hasScrollView() ? command : std::nullopt;
    switch (*command) {
    case KeyCommand::toggleComment:
    case KeyCommand::shiftRight:
    case KeyCommand::shiftLeft: return command;
    // A read-only view does not claim the pipe key at all, whereas the comment and shift keys are
    // claimed and checked for read-only when they run.
    case KeyCommand::insertPipe: return m_textView->isReadOnly() ? std::nullopt : command;
    default: return std::nullopt;
    }
}

bool EditorSession::takesKeyEquivalent(const QKeyEvent &event) const
{
    return keyEquivalent(event).has_value();
}

bool EditorSession::handleKeyEquivalent(const QKeyEvent &event)
{
    const std::optional<KeyCommand> command = keyEquivalent(event);
    if (!command)
        return false;
    if (const std::optional<EditorCommand> emitted = editorCommand(*command)) {
        emitCommand(*emitted);
        return true;
    }
    if (const std::optional<TextFinderAction> action = finderAction(*command)) {
        m_textView->performTextFinderAction(*action);
        return true;
    }
    switch (*command) {
    case KeyCommand::toggleComment: toggleComment(); return true;
    case KeyCommand::shiftRight: shiftLines(true); return true;
    case KeyCommand::shiftLeft: shiftLines(false); return true;
    case KeyCommand::insertPipe: return insertOperator(QStringLiteral("|>"));
    default: return false;
    }
}

// The pending text is written out and the popups are hidden before the hook runs, so the host acts
// on the current text and no popup is left over the result.
void EditorSession::emitCommand(EditorCommand command)
{
    flushPendingChanges();
    hideTransientUI();
    if (m_hooks.onCommand)
        m_hooks.onCommand(command);
}

// The cases are tried in order: accept a visible completion, outdent, handle a selection, ask for
// completion after a name, and last insert spaces.
void EditorSession::handleTab(bool backwards)
{
    EditorPopup *completion = popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->accept();
        return;
    }
    const TextRange sel = selection();
    if (backwards) {
        shiftLines(false);
        return;
    }
    if (!sel.isEmpty()) {
        // A selection reaching over a line break shifts its lines; one within a line is replaced
        // by the spaces.
        if (m_text.mid(sel.location, sel.length).contains(QLatin1Char('\n')))
            shiftLines(true);
        else
            insertSoftTab();
        return;
    }
    const Word word = wordBeforeCaret();
    if (m_language != CodeLanguage::plain && m_hooks.completionProvider &&
        context(sel.location) != TextContext::comment && !word.text.isEmpty() &&
        RTokenizer::isIdentifierStart(word.text.at(0).unicode())) {
        // The second argument marks a request made by Tab, so the key can still insert spaces
        // where completion is not available.
        requestCompletion(false, true);
        return;
    }
    if (m_mode == EditorMode::display)
        return;
    insertSoftTab();
}

// Replaces the selection with as many spaces as lead to the next tab stop, from one up to a full
// tab width.
void EditorSession::insertSoftTab()
{
    const TextRange sel = selection();
    const qint64 lineStart = m_model.lines().startOfLine(m_model.lines().lineContaining(sel.location));
    const qint64 tabWidth = m_theme.tabWidth();
    qint64 column = 0;
    // Columns are counted as displayed, so a tab jumps to the next stop. With a width of 4, "ab"
    // and a tab end at (2 / 4 + 1) * 4 = 4, and 4 spaces follow; after "abc" the column is 3 and 1
    // space is enough. The tab width is the divisor and must not be zero.
    for (qint64 i = lineStart; i < sel.location; ++i)
        column = m_text.at(i) == QLatin1Char('\t') ? (column / tabWidth + 1) * tabWidth : column + 1;
    const qint64 spaces = tabWidth - column % tabWidth;
    applyAsTyping(RTextEdit(sel, QString(spaces, QLatin1Char(' ')), {sel.location + spaces, 0}));
}

void EditorSession::requestCompletion(bool explicitRequest, bool tabFallback)
{
    if (m_mode == EditorMode::display)
        return;
    // Without a completion popup a request made by Tab becomes a soft tab, so the key press is not
    // lost; other requests end here.
    if (EditorPopup *completion = ensurePopup(EditorPopupKind::completion))
        completion->request(explicitRequest, tabFallback);
    else if (tabFallback)
        insertSoftTab();
}

// The popups are hidden only once RIndenter has given an edit, so a refused operator returns false
// and leaves them as they were.
bool EditorSession::insertOperator(const QString &op)
{
    if (m_textView->isReadOnly())
        return false;
    const std::optional<RTextEdit> edit = RIndenter::insertOperator(op, *snapshot(), selection());
    if (!edit)
        return false;
    hideTransientUI();
    applyAsTyping(*edit);
    return true;
}

} // namespace vesk
