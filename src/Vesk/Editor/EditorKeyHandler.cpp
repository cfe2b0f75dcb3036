/*
 * Decides what a key does in an editor before the default handling gets it: typed characters,
 * Return, Tab, arrows, Escape and Ctrl shortcuts. Handlers that return a bool answer true when the
 * key is used up and false when the caller should go on with it. Decisions are read from the
 * session's text mirror, tokens and selection; the changes are mostly computed by RIndenter as an
 * RTextEdit. Edits that belong to typing go through applyAsTyping(), while commenting, shifting
 * and reindenting call the view's applyEdit() with a name. A visible completion popup comes first
 * for Return, Tab and the vertical arrows.
 */
#include "Editor/EditorKeyHandler.h"

#include "Keys/KeyBindings.h"
#include "Editor/EditorPopups.h"
#include "Editor/EditorSession.h"
#include "Editor/EditorTextMirror.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/RIndenter.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace vesk {

namespace {

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u'`';
}

// The character that closes a typed quote or opening bracket.
std::optional<char16_t> closer(char16_t c)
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

bool isClosingBracket(char16_t c)
{
    return c == u')' || c == u']' || c == u'}';
}

// What may follow the caret for a pair to go in.
bool allowsPair(std::optional<char16_t> next)
{
    // The end of the text is as good as a line end. Before other characters, such as the x in
    // "(x", a typed bracket stays single.
    if (!next)
        return true;
    switch (*next) {
    case u'\n':
    case u')':
    case u',':
    case u']':
    case u'}':
    case u';': return true;
    default: return RTokenizer::isSpace(*next);
    }
}

// Display mode would fall under the document scope, but keyEquivalent() turns it away before
// asking.
KeyBinding::Scope scopeOf(EditorMode mode)
{
    return mode == EditorMode::console ? KeyBinding::Scope::console : KeyBinding::Scope::document;
}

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

// Empty for a command the host does not carry out; keyEquivalent() and handleKeyEquivalent() then
// try the find actions and the editing commands.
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

// Replaces the edit's range through the view's typing path and then puts the selection where the
// edit wants it. The popups' text notices are held across both steps, so the release must stay
// last.
void EditorKeyHandler::applyAsTyping(const RTextEdit &edit)
{
    VeskTextView *textView = m_session.textView();
    // A pair typed after a name must be seen with the caret between its
    // brackets.
    EditorPopups &popups = m_session.popups();
    popups.holdTextNotices();
    textView->runTypingEdit([&] {
        const qint64 length = m_session.textLength();
        // Location and length are clamped to the text, as QTextCursor does not accept a position
        // outside the document.
        const qint64 location = std::clamp<qint64>(edit.location, 0, length);
        QTextCursor cursor = textView->textCursor();
        cursor.setPosition(int(location));
        cursor.setPosition(int(location + std::clamp<qint64>(edit.length, 0, length - location)),
                           QTextCursor::KeepAnchor);
        cursor.insertText(edit.replacement);
        textView->setTextCursor(cursor);
    });
    // insertText() leaves the caret behind the inserted text. For a pair "()" put in at 5 that is
    // 7, while the edit asks for 6.
    if (m_session.selection() != edit.selection())
        m_session.setSelection(edit.selection());
    popups.releaseTextNotices();
}

// Tries, in this order, to step over an existing closer, to wrap the selection or insert a pair,
// and to realign a closing bracket. The order matters: a closer that is already there must be
// stepped over before a quote could open a new pair.
bool EditorKeyHandler::handleTypedCharacter(char16_t c)
{
    const TextGapBuffer &text = m_session.mirror().units();
    if (m_session.language() == CodeLanguage::plain)
        return false;
    const TextRange sel = m_session.selection();
    const TextContext where = m_session.mirror().context(sel.location);
    if (where == TextContext::prose)
        return false;
    // Taken from the end of the selection, since that is what follows once the selection is
    // replaced.
    const std::optional<char16_t> next =
        sel.end() < text.size() ? std::optional<char16_t>(text.at(sel.end()).unicode()) : std::nullopt;
    // 0 at the start of the text.
    const char16_t previous = sel.location > 0 ? text.at(sel.location - 1).unicode() : 0;
    const bool pairing = m_session.configuration().autoCloseBrackets;

    // Stepping over the closer that is already there.
    if (pairing && sel.isEmpty() && (isQuote(c) || isClosingBracket(c)) && next == c) {
        const std::optional<RToken> at = m_session.mirror().token(sel.location);
        // The quote has to be the last character of its token, and the token must be longer than a
        // lone opening quote. In "ab" with its quotes, the token covers 0 to 4; with the caret at
        // 3, its end 4 equals 3 + 1 and the caret moves to 4.
        if (isQuote(c) && at && (at->kind == RTokenKind::string || at->kind == RTokenKind::identifier) &&
            at->length >= 2 && at->end() == sel.location + 1) {
            m_session.setSelection({sel.location + 1, 0});
            return true;
        }
        // A bracket inside a string is no bracket token, so it is typed as an ordinary character.
        if (isClosingBracket(c) && at && at->kind == RTokenKind::bracket) {
            if (where != TextContext::code)
                return false;
            m_session.setSelection({sel.location + 1, 0});
            return true;
        }
    }

    if (pairing) {
        // Inside strings and comments quotes and brackets are plain text, as with the apostrophe
        // in a comment's "don't".
        if (where != TextContext::code)
            return false;
        if (const std::optional<char16_t> close = closer(c)) {
            if (!sel.isEmpty()) {
                // The wrapped text stays selected, so a second bracket wraps it again: a selection
                // at 4 of length 3 becomes one at 5 of length 3.
                const QString wrapped = QChar(c) + text.mid(sel.location, sel.length) + QChar(*close);
                applyAsTyping(RTextEdit(sel, wrapped, {sel.location + 1, sel.length}));
                return true;
            }
            bool pairs = allowsPair(next);
            if (pairs && isQuote(c) && previous != 0) {
                // r"(…)" and R'[…]' start raw strings.
                const bool rawPrefix =
                    (previous == u'r' || previous == u'R') &&
                    (sel.location < 2 || !RTokenizer::isIdentifierPart(text.at(sel.location - 2).unicode()));
                // A quote after a name character more likely ends something than starts it, so it
                // is not paired, nor is one after the same quote. After a lone r it is paired,
                // since nothing precedes the r. After "for" the previous character is also r, but
                // the o before it makes the r part of a name and the quote stays single.
                pairs = previous != c && (!RTokenizer::isIdentifierPart(previous) || rawPrefix);
            }
            if (pairs) {
                applyAsTyping(RTextEdit({sel.location, 0}, QString(QChar(c)) + QChar(*close), {sel.location + 1, 0}));
                return true;
            }
        }
    }

    // The context is tested again because with pairing switched off the block above, which turns
    // strings and comments away, was skipped.
    if (sel.isEmpty() && where == TextContext::code && isClosingBracket(c)) {
        const std::optional<RTextEdit> edit = RIndenter::closingBracket(QChar(c), *m_session.snapshot(), sel.location);
        if (edit) {
            applyAsTyping(*edit);
            return true;
        }
    }
    return false;
}

// The range Backspace should remove when that is more than one character; nothing means an
// ordinary deletion. It covers an empty pair around the caret and a soft tab in the leading
// spaces.
std::optional<TextRange> EditorKeyHandler::backwardDeletionRange() const
{
    const TextGapBuffer &text = m_session.mirror().units();
    const RLineIndex &lines = m_session.mirror().model().lines();
    const TextRange sel = m_session.selection();
    if (!sel.isEmpty() || sel.location == 0 || m_session.language() == CodeLanguage::plain)
        return std::nullopt;
    const qint64 caret = sel.location;
    const char16_t previous = text.at(caret - 1).unicode();
    if (m_session.configuration().autoCloseBrackets && caret < text.size()) {
        const std::optional<char16_t> close = closer(previous);
        if (close && text.at(caret).unicode() == *close) {
            const std::optional<RToken> pair = m_session.mirror().token(caret - 1);
            // The two quotes must form one empty string. Between the strings in "a""b" two quotes
            // also meet, but the token found there starts further left, so only one quote goes.
            if (pair && isQuote(previous) && pair->location == caret - 1 && pair->length == 2)
                return TextRange{caret - 1, 2};
            // Brackets need the bracket kind, so "()" inside a string loses one character at a
            // time.
            if (pair && !isQuote(previous) && pair->kind == RTokenKind::bracket)
                return TextRange{caret - 1, 2};
        }
    }
    // A soft tab: spaces back to the previous tab stop.
    const qint64 lineStart = lines.startOfLine(lines.lineContaining(caret));
    const qint64 column = caret - lineStart;
    if (column < 2)
        return std::nullopt;
    // A tab or any other character before the caret ends the soft-tab case; only pure leading
    // spaces are removed in steps.
    for (qint64 i = lineStart; i < caret; ++i) {
        if (text.at(i) != QLatin1Char(' '))
            return std::nullopt;
    }
    const qint64 tabWidth = m_session.theme().tabWidth();
    // With a tab width of 4, column 6 gives 2 and the caret goes back to column 4, while column 8
    // gives 0, which stands for a full step of 4. Column 5 gives 1, which the ordinary deletion
    // handles.
    qint64 width = column % tabWidth;
    if (width == 0)
        width = tabWidth;
    width = std::min(width, column);
    if (width < 2)
        return std::nullopt;
    return TextRange{caret - width, width};
}

void EditorKeyHandler::insertNewlineWithIndent()
{
    applyAsTyping(RIndenter::newline(*m_session.snapshot(), m_session.selection(), m_session.theme().tabWidth()));
}

// An open completion list takes the key first, then a console may submit, and otherwise a line
// break with indentation goes in. Shift skips the submit step but not the completion list.
bool EditorKeyHandler::handleReturn(bool shift)
{
    const TextGapBuffer &text = m_session.mirror().units();
    const EditorHooks &hooks = m_session.hooks();
    if (m_session.mode() == EditorMode::display)
        return false;
    // popup() may give null, unlike a request through ensure(), so its result is tested before use
    // here and in the other handlers.
    EditorPopup *completion = m_session.popups().popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->accept();
        return true;
    }
    if (m_session.mode() == EditorMode::console && !shift) {
        m_session.flushPendingChanges();
        // Only R input is asked whether it is complete: a question to an
        // agent ("what is in df?") is sent as typed, and Shift+Return is
        // how it gets a second line.
        const bool atOnce = m_session.language() != CodeLanguage::r
            || (hooks.returnSubmitsAtOnce && hooks.returnSubmitsAtOnce());
        // Between a brace and its closing partner (the pair typing "{" makes)
        // the user is opening a body, not finishing the input: "function(x) {}"
        // parses, but sending it would define an empty function. Input R
        // rejects goes at once, so R's own error shows.
        const TextRange caret = m_session.selection();
        const bool opensBody = caret.isEmpty() && caret.location > 0 && caret.location < text.size()
            && text.at(caret.location - 1) == u'{' && text.at(caret.location) == u'}';
        // When the input goes at once it counts as complete without being parsed.
        const RSyntax::InputState input = atOnce ? RSyntax::InputState::complete : RSyntax::inputState(m_session.text());
        // Rejected input is sent even between braces, while complete input is held back there:
        // "function(x) {}" with the caret inside the braces gets a new line. Incomplete input such
        // as "f(" also gets one, and so does everything when the host set no command hook.
        if (hooks.onCommand
            && (atOnce || input == RSyntax::InputState::rejected
                || (!opensBody && input == RSyntax::InputState::complete))) {
            emitCommand(EditorCommand::submit);
            return true;
        }
    }
    insertNewlineWithIndent();
    return true;
}

// Moves the completion selection, or in a console walks the history. An arrow that does neither
// returns false and moves the caret as usual.
bool EditorKeyHandler::handleVerticalArrow(bool up)
{
    VeskTextView *textView = m_session.textView();
    const EditorHooks &hooks = m_session.hooks();
    EditorPopup *completion = m_session.popups().popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->move(up ? -1 : 1);
        return true;
    }
    if (m_session.mode() != EditorMode::console || !hooks.onHistory || !m_session.selection().isEmpty())
        return false;
    // Only from the first or the last visual row.
    const qint64 caret = m_session.selection().location;
    const std::optional<qreal> row = textView->fragmentMinY(caret);
    const std::optional<qreal> edge = textView->fragmentMinY(up ? 0 : m_session.textLength());
    // The rows are compared by their vertical position, so a wrapped line counts as several; half
    // a unit absorbs rounding. For Up with the caret's row at 40 and the first at 0, 40 exceeds
    // 0.5 and the key is left alone. If either position is unknown, the history is used.
    if (row && edge && (up ? *row > *edge + 0.5 : *row < *edge - 0.5))
        return false;
    m_session.flushPendingChanges();
    const std::optional<QString> entry = hooks.onHistory(up ? HistoryDirection::previous : HistoryDirection::next);
    if (!entry)
        return false;
    // The entry replaces the whole input and the caret goes to its end.
    textView->applyEdit({0, m_session.textLength()}, *entry, TextRange{qint64(entry->size()), 0});
    textView->ensureCursorVisible();
    return true;
}

// Only asks, without hiding anything; it tests the same condition on which handleEscape() acts.
bool EditorKeyHandler::takesEscape() const
{
    return m_session.popups().shown() != nullptr;
}

bool EditorKeyHandler::handleEscape()
{
    EditorPopup *shown = m_session.popups().shown();
    if (shown)
        shown->hide();
    return shown != nullptr;
}

// The one place that decides whether a shortcut belongs to this editor. takesKeyEquivalent() and
// handleKeyEquivalent() both rely on it, so a key is claimed and carried out under the same
// conditions.
std::optional<KeyCommand> EditorKeyHandler::keyEquivalent(const QKeyEvent &event) const
{
    if (!(event.modifiers() & Qt::ControlModifier) || m_session.mode() == EditorMode::display)
        return std::nullopt;
    const std::optional<KeyCommand> command = KeyBindings::command(event, scopeOf(m_session.mode()));
    if (!command)
        return std::nullopt;
    // Without a command hook the key is not claimed, which leaves it free for others.
    if (editorCommand(*command))
        return m_session.hooks().onCommand ? command : std::nullopt;
    if (finderAction(*command))
        return m_session.hasScrollView() ? command : std::nullopt;
    switch (*command) {
    // Claimed in a read-only editor too: toggleComment() then beeps and shiftLines() does nothing.
    // The pipe is not claimed there.
    case KeyCommand::toggleComment:
    case KeyCommand::shiftRight:
    case KeyCommand::shiftLeft: return command;
    case KeyCommand::insertPipe: return m_session.textView()->isReadOnly() ? std::nullopt : command;
    default: return std::nullopt;
    }
}

bool EditorKeyHandler::takesKeyEquivalent(const QKeyEvent &event) const
{
    return keyEquivalent(event).has_value();
}

bool EditorKeyHandler::handleKeyEquivalent(const QKeyEvent &event)
{
    const std::optional<KeyCommand> command = keyEquivalent(event);
    if (!command)
        return false;
    if (const std::optional<EditorCommand> emitted = editorCommand(*command)) {
        emitCommand(*emitted);
        return true;
    }
    if (const std::optional<TextFinderAction> action = finderAction(*command)) {
        m_session.textView()->performTextFinderAction(*action);
        return true;
    }
    switch (*command) {
    case KeyCommand::toggleComment: toggleComment(); return true;
    case KeyCommand::shiftRight: shiftLines(true); return true;
    case KeyCommand::shiftLeft: shiftLines(false); return true;
    // This can still return false after the key was claimed, when RIndenter finds no edit for the
    // selection.
    case KeyCommand::insertPipe: return insertOperator(QStringLiteral("|>"));
    default: return false;
    }
}

void EditorKeyHandler::emitCommand(EditorCommand command)
{
    // Pending changes are flushed and popups closed before the host's hook runs, because the hook
    // may read the text or act on the editor.
    m_session.flushPendingChanges();
    m_session.popups().hideAll();
    if (m_session.hooks().onCommand)
        m_session.hooks().onCommand(command);
}

// The cases run from the most specific to the plain one: accept a completion, outdent, treat a
// selection, ask for completions after a name, insert spaces. An open completion list is accepted
// even when Tab goes backwards.
void EditorKeyHandler::handleTab(bool backwards)
{
    EditorPopup *completion = m_session.popups().popup(EditorPopupKind::completion);
    if (completion && completion->isVisible()) {
        completion->accept();
        return;
    }
    const TextRange sel = m_session.selection();
    if (backwards) {
        shiftLines(false);
        return;
    }
    if (!sel.isEmpty()) {
        // A selection across lines shifts those lines; one within a line is replaced by spaces.
        if (m_session.mirror().units().mid(sel.location, sel.length).contains(QLatin1Char('\n')))
            shiftLines(true);
        else
            insertSoftTab();
        return;
    }
    const EditorTextMirror::Word word = m_session.mirror().wordBefore(sel.location);
    // Completion needs a word that starts like a name, so Tab after a number or in leading space
    // indents. Comments and plain text also leave the key to indentation.
    if (m_session.language() != CodeLanguage::plain && m_session.hooks().completionProvider &&
        m_session.mirror().context(sel.location) != TextContext::comment && !word.text.isEmpty() &&
        RTokenizer::isIdentifierStart(word.text.at(0).unicode())) {
        requestCompletion(false, true);
        return;
    }
    if (m_session.mode() == EditorMode::display)
        return;
    insertSoftTab();
}

void EditorKeyHandler::insertSoftTab()
{
    const TextGapBuffer &text = m_session.mirror().units();
    const RLineIndex &lines = m_session.mirror().model().lines();
    const TextRange sel = m_session.selection();
    const qint64 lineStart = lines.startOfLine(lines.lineContaining(sel.location));
    const qint64 tabWidth = m_session.theme().tabWidth();
    qint64 column = 0;
    // A tab character jumps to the next stop instead of counting as one column. With a width of 4,
    // a tab and one letter give column 5.
    for (qint64 i = lineStart; i < sel.location; ++i)
        column = text.at(i) == QLatin1Char('\t') ? (column / tabWidth + 1) * tabWidth : column + 1;
    // Between 1 and the tab width, never 0: column 5 with a width of 4 gives 3 spaces, and column
    // 4 gives 4.
    const qint64 spaces = tabWidth - column % tabWidth;
    applyAsTyping(RTextEdit(sel, QString(spaces, QLatin1Char(' ')), {sel.location + spaces, 0}));
}

void EditorKeyHandler::requestCompletion(bool explicitRequest, bool tabFallback)
{
    if (m_session.mode() == EditorMode::display)
        return;
    // ensure() may give no popup. A request that came from Tab then inserts spaces, so the key
    // still has an effect; other requests end silently.
    if (EditorPopup *completion = m_session.popups().ensure(EditorPopupKind::completion))
        completion->request(explicitRequest, tabFallback);
    else if (tabFallback)
        insertSoftTab();
}

bool EditorKeyHandler::insertOperator(const QString &op)
{
    if (m_session.textView()->isReadOnly())
        return false;
    const std::optional<RTextEdit> edit = RIndenter::insertOperator(op, *m_session.snapshot(), m_session.selection());
    // The popups are hidden only once there is an edit, so a refused operator leaves them as they
    // were.
    if (!edit)
        return false;
    m_session.popups().hideAll();
    applyAsTyping(*edit);
    return true;
}

// ---- editing commands ----

void EditorKeyHandler::toggleComment()
{
    // Plain text has no comment syntax to toggle, so it is refused like a read-only editor, with a
    // beep.
    if (m_session.textView()->isReadOnly() || m_session.language() == CodeLanguage::plain) {
        QApplication::beep();
        return;
    }
    const std::optional<RTextEdit> edit = RIndenter::toggleComment(*m_session.snapshot(), m_session.selection());
    if (!edit) {
        QApplication::beep();
        return;
    }
    m_session.textView()->applyEdit(*edit, QStringLiteral("Comment"));
}

// Unlike commenting and reindenting, this also works in plain text, as shifting needs no knowledge
// of the language.
void EditorKeyHandler::shiftLines(bool indent)
{
    if (m_session.textView()->isReadOnly())
        return;
    const RTextEdit edit =
        RIndenter::shiftLines(*m_session.snapshot(), m_session.selection(), indent, m_session.theme().tabWidth());
    // Outdenting lines that have no indentation yields the text already there; stopping here
    // avoids applying an edit that changes nothing.
    if (m_session.mirror().units().view(edit.location, edit.length) == edit.replacement)
        return;
    m_session.textView()->applyEdit(edit, indent ? QStringLiteral("Indent") : QStringLiteral("Outdent"));
}

void EditorKeyHandler::reindentLines()
{
    if (m_session.textView()->isReadOnly() || m_session.language() == CodeLanguage::plain) {
        QApplication::beep();
        return;
    }
    // Flushed before the text and the selection are read, since the edit is computed from the
    // session's full text here and not from a snapshot.
    m_session.flushPendingChanges();
    const std::optional<RTextEdit> edit =
        RIndenter::reindentLines(m_session.text(), toSourceLanguage(m_session.language()), m_session.selection(),
                                 m_session.theme().tabWidth());
    if (edit)
        m_session.textView()->applyEdit(*edit, QStringLiteral("Reindent"));
}

} // namespace vesk
