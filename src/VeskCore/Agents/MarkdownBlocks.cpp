/*
 * Turns Markdown text into a list of blocks in one pass over its lines. parse() gathers lines in a
 * buffer for the paragraph, list, table, quote or code under way, and moves the buffer to the
 * output when a line of another kind arrives, so blocks come out in source order. Code and text
 * indented under a list item go into that item instead. The tests on a line run in a fixed order:
 * open code, quote, table, fence, blank line, heading, bullet, number, item continuation and last
 * plain paragraph. PrintTo() writes a block as short readable text.
 */
#include "Agents/MarkdownBlocks.h"

#include "CharacterClasses.h"

#include <QRegularExpression>

#include <limits>
#include <ostream>

namespace vesk::MarkdownBlocks {

namespace {

// All four patterns use PCRE's ASCII classes: \s and \d never match
// non-ASCII white space or digits.
const QRegularExpression &headingPattern()
{
    // White space must follow the hashes, so "#tag" and a line with seven hashes are not headings.
    static const QRegularExpression pattern(QStringLiteral("^(#{1,6})\\s+(.*)$"));
    return pattern;
}
const QRegularExpression &bulletPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[-*+]\\s+(.*)$"));
    return pattern;
}
const QRegularExpression &numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)[.)]\\s+(.*)$"));
    return pattern;
}
const QRegularExpression &separatorPattern()
{
    // A column needs at least two dashes, with optional colons: "|---|:--:|" fits and "|-|" does
    // not.
    static const QRegularExpression pattern(
        QStringLiteral("^\\|?\\s*:?-{2,}:?\\s*(\\|\\s*:?-{2,}:?\\s*)*\\|?$"));
    return pattern;
}

// A failed evaluation counts as no match.
QRegularExpressionMatch matchOf(const QRegularExpression &pattern, const QString &line)
{
    return pattern.isValid() ? pattern.match(line) : QRegularExpressionMatch();
}

QStringList cells(const QString &line)
{
    // One outer pipe per side is removed, so an empty first cell survives: "|| b |" gives "" and
    // "b".
    QString body = trimHorizontal(line);
    if (body.startsWith(u'|'))
        body.remove(0, 1);
    if (body.endsWith(u'|'))
        body.chop(1);
    QStringList out;
    for (const QString &piece : body.split(u'|'))
        out.append(trimHorizontal(piece));
    return out;
}

} // namespace

QString trimHorizontal(const QString &text)
{
    return CharacterClasses::trimmedHorizontally(text).toString();
}

namespace {

// Leading spaces of a raw line; a tab is no indentation of an item's.
qsizetype indentOf(const QString &raw)
{
    qsizetype n = 0;
    while (n < raw.size() && raw[n] == u' ')
        ++n;
    return n;
}

// The line's first `indent` spaces removed, or as many as it has.
QString unindented(const QString &raw, qsizetype indent)
{
    // With an indent of 2, a line with four leading spaces keeps two, and a line with one space
    // loses just that one.
    return raw.mid(std::min(indent, indentOf(raw)));
}

} // namespace

QList<Block> parse(const QString &text)
{
    QList<Block> out;
    // Between two lines at most one of `paragraph`, `items`, `table` and `quote` holds anything,
    // so the order of their flushes after the loop does not affect the result.
    QStringList paragraph;
    QList<ListItem> items;
    bool ordered = false;
    qint64 start = 1;
    // A blank line came after the pending items: the list goes on only at
    // its next item or at a line indented under the last one.
    bool blankInList = false;
    QStringList table;
    QStringList code;
    QStringList quote;
    bool inCode = false;
    // The open code is the last item's, its lines losing the fence's
    // indentation.
    bool codeInItem = false;
    qsizetype codeIndent = 0;
    QString language;

    auto flushParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        out.append(Paragraph{paragraph.join(u'\n')});
        paragraph.clear();
    };
    auto flushList = [&] {
        blankInList = false;
        if (items.isEmpty())
            return;
        // `start` may still hold the number of an earlier numbered list, so bullets get a plain 1.
        out.append(List{items, ordered, ordered ? start : 1});
        items.clear();
    };
    auto flushQuote = [&] {
        if (quote.isEmpty())
            return;
        out.append(Quote{quote.join(u'\n')});
        quote.clear();
    };
    auto flushTable = [&] {
        if (table.isEmpty())
            return;
        // Pipe lines form a table when the second one is a separator; otherwise they come out as a
        // paragraph. Under a two-column header, "| 1 |" becomes "1" and "", and a third cell is
        // dropped.
        if (table.size() >= 2 && matchOf(separatorPattern(), table[1]).hasMatch()) {
            const QStringList header = cells(table[0]);
            QList<QStringList> rows;
            for (qsizetype i = 2; i < table.size(); ++i) {
                QStringList row = cells(table[i]);
                while (row.size() < header.size())
                    row.append(QString());
                if (row.size() > header.size())
                    row = row.mid(0, header.size());
                rows.append(row);
            }
            out.append(Table{header, rows});
        } else {
            out.append(Paragraph{table.join(u'\n')});
        }
        table.clear();
    };
    auto closeCode = [&] {
        const Code block{language, code.join(u'\n')};
        // The item is still pending here, because a fence indented under it leaves the list open.
        // `language` needs no reset, as the next opening fence overwrites it.
        if (codeInItem && !items.isEmpty())
            items.last().blocks.append(block);
        else
            out.append(block);
        code.clear();
        inCode = false;
        codeInItem = false;
    };

    for (const QString &raw : text.split(u'\n')) {
        const QString trimmed = trimHorizontal(raw);
        // Tested before the other kinds, so that pipes, hashes and blank lines inside a fence stay
        // code.
        if (inCode) {
            if (trimmed.startsWith(QStringLiteral("```")))
                closeCode();
            else
                code.append(codeInItem ? unindented(raw, codeIndent) : raw);
            continue;
        }
        if (trimmed.startsWith(u'>')) {
            flushParagraph();
            flushList();
            flushTable();
            QString line = trimmed.mid(1);
            // One marker level goes: ">> a" leaves "> a", which is again a quote when this text is
            // parsed.
            if (line.startsWith(u' '))
                line.remove(0, 1);
            quote.append(line);
            continue;
        }
        flushQuote();
        if (trimmed.startsWith(u'|')) {
            flushParagraph();
            flushList();
            table.append(trimmed);
            continue;
        }
        flushTable();
        // Indented under an item, whether a blank line came between or not.
        const bool underItem = !items.isEmpty() && raw.startsWith(QStringLiteral("  "));
        if (trimmed.startsWith(QStringLiteral("```"))) {
            flushParagraph();
            if (underItem) {
                codeInItem = true;
                codeIndent = indentOf(raw);
                blankInList = false;
            } else {
                flushList();
            }
            language = trimHorizontal(trimmed.mid(3));
            inCode = true;
            continue;
        }
        // The flushes above have already ended a quote or table. A list stays pending, since the
        // next line decides whether it goes on.
        if (trimmed.isEmpty()) {
            flushParagraph();
            if (!items.isEmpty())
                blankInList = true;
            continue;
        }
        if (const QRegularExpressionMatch heading = matchOf(headingPattern(), trimmed); heading.hasMatch()) {
            flushParagraph();
            flushList();
            out.append(Heading{int(heading.capturedLength(1)), heading.captured(2)});
            continue;
        }
        // `trimmed` has lost its indentation, so a bullet nested under a bullet becomes the next
        // item of the same flat list.
        if (const QRegularExpressionMatch bullet = matchOf(bulletPattern(), trimmed); bullet.hasMatch()) {
            flushParagraph();
            if (!items.isEmpty() && ordered)
                flushList();
            items.append(ListItem{bullet.captured(1)});
            ordered = false;
            blankInList = false;
            continue;
        }
        if (const QRegularExpressionMatch number = matchOf(numberPattern(), trimmed); number.hasMatch()) {
            flushParagraph();
            if (!items.isEmpty() && !ordered)
                flushList();
            // The number is read for the first item alone: "3." followed by "7." is a list from 3.
            // Stopping at half the maximum leaves room to count on from `start`.
            if (items.isEmpty()) {
                // More digits than a count holds start the list at 1.
                bool ok = false;
                const qint64 first = number.captured(1).toLongLong(&ok);
                start = ok && first <= std::numeric_limits<qint64>::max() / 2 ? first : 1;
            }
            items.append(ListItem{number.captured(2)});
            ordered = true;
            blankInList = false;
            continue;
        }
        if (underItem) {
            ListItem &item = items.last();
            // The lines "- a", "  b", a blank one, "  c" and "  d" give the text "a b" and one
            // paragraph "c\nd". Text that follows the item's code also starts a new paragraph,
            // even without a blank line.
            auto *last = item.blocks.isEmpty() ? nullptr : std::get_if<Paragraph>(&item.blocks.last());
            if (blankInList || (!item.blocks.isEmpty() && !last))
                item.blocks.append(Paragraph{trimmed});
            else if (last)
                last->text += u'\n' + trimmed;
            else
                item.text += u' ' + trimmed;
            blankInList = false;
            continue;
        }
        // A plain line without two leading spaces ends the list, even directly after an item.
        flushList();
        paragraph.append(raw);
    }
    // The text may end inside a fence. This has to come before flushList(), which empties `items`
    // and would leave the code without its item.
    if (inCode)
        closeCode();
    flushQuote();
    flushTable();
    flushParagraph();
    flushList();
    return out;
}

void PrintTo(const Block &block, std::ostream *os)
{
    // Nothing inside the quotes is escaped: the output is for reading and cannot be parsed back
    // reliably.
    auto quoted = [](const QString &s) { return '"' + s.toStdString() + '"'; };
    auto joined = [&](const QStringList &list) {
        std::string s = "[";
        for (const QString &item : list)
            s += quoted(item) + ",";
        return s + "]";
    };
    std::visit(
        [&](const auto &b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, Paragraph>)
                *os << "paragraph(" << quoted(b.text) << ")";
            else if constexpr (std::is_same_v<T, Heading>)
                *os << "heading(" << b.level << ", " << quoted(b.text) << ")";
            else if constexpr (std::is_same_v<T, Code>)
                *os << "code(" << quoted(b.language) << ", " << quoted(b.text) << ")";
            else if constexpr (std::is_same_v<T, List>) {
                *os << (b.ordered ? "ordered from " + std::to_string(b.start) : std::string("bullets")) << "[";
                for (const ListItem &item : b.items) {
                    *os << quoted(item.text);
                    // An item's blocks are of a narrower variant, so each part is wrapped in a
                    // Block and printed by this same function.
                    for (const ItemBlock &inner : item.blocks)
                        std::visit([&](const auto &part) { PrintTo(Block(part), os); }, inner);
                    *os << ",";
                }
                *os << "]";
            }
            else if constexpr (std::is_same_v<T, Quote>)
                *os << "quote(" << quoted(b.text) << ")";
            else {
                *os << "table(" << joined(b.header);
                for (const QStringList &row : b.rows)
                    *os << ", " << joined(row);
                *os << ")";
            }
        },
        block);
}

} // namespace vesk::MarkdownBlocks
