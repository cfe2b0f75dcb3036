// The text queries of an editor session: what a position is, the token and
// word at the caret, the bracket pair and the hover request for a token.
#include "Editor/EditorSession.h"

#include "Editor/VeskTextView.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"

#include <QTextCursor>

namespace vesk {

namespace {

bool isBracket(QChar c)
{
    switch (c.unicode()) {
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}': return true;
    default: return false;
    }
}

} // namespace

// Treats a position as a gap between characters, so a token's own start lies outside it. For a
// closed string token covering 4 to 9, positions 5 to 8 are string, while 4 and 9 fall through to
// code.
TextContext EditorSession::context(qint64 at) const
{
    if (m_language == CodeLanguage::plain)
        return TextContext::prose;
    const qint64 line = m_model.lines().lineContaining(at);
    const RSourceModel::LexedLine lexed = m_model.lexLine(line, m_text);
    if (!lexed.isCode)
        return TextContext::prose;
    const qint64 lineStart = m_model.lines().startOfLine(line);
    const qint64 lineEnd = m_model.lines().rangeOfLine(line, false).end();
    for (const RToken &token : lexed.tokens) {
        if (token.kind == RTokenKind::string) {
            // A line can begin inside a literal opened on an earlier line. Its first token then
            // starts at the line start, where the strict comparison below would say code, so the
            // line's start state decides instead.
            const bool continuesLiteral = token.location == lineStart && at == lineStart &&
                                          m_model.startState(line).r.isInsideLiteral();
            // A string still open at the line's end has no closing quote to
            // stand after: its end is inside it.
            const bool open = token.end() == lineEnd && lexed.end.r.isInsideLiteral();
            if (continuesLiteral || (at > token.location && (at < token.end() || (open && at == token.end()))))
                return TextContext::string;
        } else if (isComment(token.kind)) {
            // The end is included, unlike that of a closed string: text typed right after a
            // comment's last character still belongs to the comment.
            if (at > token.location && at <= token.end())
                return TextContext::comment;
        }
    }
    return TextContext::code;
}

std::optional<RToken> EditorSession::token(qint64 at) const
{
    // With empty text the upper bound is -1, so every position is turned away before the line
    // lookup.
    if (at < 0 || at > m_text.size() - 1)
        return std::nullopt;
    const qint64 line = m_model.lines().lineContaining(at);
    for (const RToken &token : m_model.tokens(line, m_text)) {
        // Half-open test: where two tokens touch, the shared position belongs to the second one.
        if (token.location <= at && at < token.end())
            return token;
    }
    return std::nullopt;
}

// Returns only the part of the word left of the caret, with its start. In "x <- foo" with the
// caret at 7 the walk goes back to 5 and gives "fo". With no identifier character before the caret
// the word is empty and starts at the caret.
EditorSession::Word EditorSession::wordBeforeCaret() const
{
    const qint64 caret = std::clamp<qint64>(selection().location, 0, m_text.size());
    const qint64 lineStart = m_model.lines().startOfLine(m_model.lines().lineContaining(caret));
    qint64 start = caret;
    // Stopping at the line start also keeps start - 1 from going below zero.
    while (start > lineStart && RTokenizer::isIdentifierPart(m_text.at(start - 1).unicode()))
        --start;
    return {m_text.mid(start, caret - start), start};
}

// Gives the bracket beside the caret first and its partner second, not in text order: "(a)" with
// the caret at 3 gives 2, then 0. The list is empty when neither neighbour is a bracket with a
// partner.
QList<qint64> EditorSession::matchingBracketPair(qint64 caret)
{
    if (m_language == CodeLanguage::plain)
        return {};
    std::shared_ptr<RSourceSnapshot> snapshot;
    // The character before the caret is tried first and wins if it has a partner; the one after it
    // is the fallback.
    for (const qint64 at : {caret - 1, caret}) {
        if (at < 0 || at >= m_text.size() || !isBracket(m_text.at(at)))
            continue;
        // Taken only once a bracket is found, and shared by both tries, because snapshot() may
        // restyle dirty lines first.
        if (!snapshot)
            snapshot = this->snapshot();
        if (const std::optional<qint64> partner = RSyntax::matchingBracket(at, *snapshot, 1000))
            return {at, *partner};
    }
    return {};
}

HoverRequest EditorSession::hoverRequest(const RToken &token) const
{
    const qint64 line = m_model.lines().lineContaining(token.location);
    // Leaving comments out means index - 1 and index - 2 below are code tokens. Only this line's
    // tokens are gathered, so a qualifier on an earlier line is not found.
    QList<RToken> significant;
    for (const RToken &t : m_model.tokens(line, m_text)) {
        if (!isComment(t.kind))
            significant.append(t);
    }
    auto textOf = [this](const RToken &t) { return m_text.mid(t.location, t.length); };
    auto isName = [](const RToken &t) {
        return t.kind == RTokenKind::identifier || t.kind == RTokenKind::functionCall;
    };
    auto isMember = [&](const RToken &t) {
        const QString op = textOf(t);
        return op == QLatin1String("$") || op == QLatin1String("@");
    };

    QString text = textOf(token);
    // A lone backtick both starts and ends with one, hence the size check. Only the text loses its
    // quotes; the range returned below still covers them.
    if (text.size() > 1 && text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`')))
        text = text.mid(1, text.size() - 2);

    std::optional<QString> qualifier;
    // A token that is not among this line's tokens gives -1, which fails the next test and leaves
    // the qualifier unset.
    const qsizetype index = significant.indexOf(token);
    if (index >= 2) {
        const RToken &op = significant[index - 1];
        const RToken &owner = significant[index - 2];
        const QString opText = textOf(op);
        if ((opText == QLatin1String("::") || opText == QLatin1String(":::")) &&
            owner.kind == RTokenKind::identifier) {
            qualifier = textOf(owner);
        } else if (isMember(op) && isName(owner) && owner.end() == op.location && op.end() == token.location) {
            // Walks left over an unbroken chain of names and member operators, two tokens at a
            // time. For "a$b$c" with the token c, start goes from b to a and the qualifier becomes
            // "a$b". A gap or a token that is not a name ends the walk.
            qsizetype start = index - 2;
            while (start >= 2 && isMember(significant[start - 1]) && isName(significant[start - 2]) &&
                   significant[start - 2].end() == significant[start - 1].location &&
                   significant[start - 1].end() == significant[start].location)
                start -= 2;
            qualifier = m_text.mid(significant[start].location, op.location - significant[start].location);
        }
    }
    const TextRange lineRange = m_model.lines().rangeOfLine(line, false);
    return {text, token.kind, m_text.mid(lineRange.location, lineRange.length), token.range(),
            token.kind == RTokenKind::functionCall, qualifier};
}

// Restyles dirty lines before the model is captured, which is why this and matchingBracketPair are
// not const. While the view holds marked text that step is skipped and the model is captured as it
// stands.
std::shared_ptr<RSourceSnapshot> EditorSession::snapshot()
{
    if (!m_textView->hasMarkedText())
        restyleDirtyLines();
    return m_model.snapshot(m_text);
}

} // namespace vesk
