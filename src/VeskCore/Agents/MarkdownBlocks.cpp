#include "Agents/MarkdownBlocks.h"

#include "CharacterClasses.h"

#include <QRegularExpression>

#include <ostream>

namespace vesk::MarkdownBlocks {

namespace {

// All four patterns use PCRE's ASCII classes: \s and \d never match
// non-ASCII white space or digits.
const QRegularExpression &headingPattern()
{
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
    static const QRegularExpression pattern(QStringLiteral("^\\d+[.)]\\s+(.*)$"));
    return pattern;
}
const QRegularExpression &separatorPattern()
{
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

QList<Block> parse(const QString &text)
{
    QList<Block> out;
    QStringList paragraph;
    QStringList items;
    bool ordered = false;
    QStringList table;
    QStringList code;
    QStringList quote;
    bool inCode = false;
    QString language;

    auto flushParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        out.append(Paragraph{paragraph.join(u'\n')});
        paragraph.clear();
    };
    auto flushList = [&] {
        if (items.isEmpty())
            return;
        out.append(List{items, ordered});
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

    for (const QString &raw : text.split(u'\n')) {
        const QString trimmed = trimHorizontal(raw);
        if (inCode) {
            if (trimmed.startsWith(QStringLiteral("```"))) {
                out.append(Code{language, code.join(u'\n')});
                code.clear();
                inCode = false;
            } else {
                code.append(raw);
            }
            continue;
        }
        if (trimmed.startsWith(u'>')) {
            flushParagraph();
            flushList();
            flushTable();
            QString line = trimmed.mid(1);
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
        if (trimmed.startsWith(QStringLiteral("```"))) {
            flushParagraph();
            flushList();
            language = trimHorizontal(trimmed.mid(3));
            inCode = true;
            continue;
        }
        if (trimmed.isEmpty()) {
            flushParagraph();
            flushList();
            continue;
        }
        if (const QRegularExpressionMatch heading = matchOf(headingPattern(), trimmed); heading.hasMatch()) {
            flushParagraph();
            flushList();
            out.append(Heading{int(heading.capturedLength(1)), heading.captured(2)});
            continue;
        }
        if (const QRegularExpressionMatch bullet = matchOf(bulletPattern(), trimmed); bullet.hasMatch()) {
            flushParagraph();
            if (!items.isEmpty() && ordered)
                flushList();
            items.append(bullet.captured(1));
            ordered = false;
            continue;
        }
        if (const QRegularExpressionMatch number = matchOf(numberPattern(), trimmed); number.hasMatch()) {
            flushParagraph();
            if (!items.isEmpty() && !ordered)
                flushList();
            items.append(number.captured(1));
            ordered = true;
            continue;
        }
        if (!items.isEmpty() && raw.startsWith(QStringLiteral("  "))) {
            items.last() += u' ' + trimmed;
            continue;
        }
        flushList();
        paragraph.append(raw);
    }
    if (inCode)
        out.append(Code{language, code.join(u'\n')});
    flushQuote();
    flushTable();
    flushParagraph();
    flushList();
    return out;
}

void PrintTo(const Block &block, std::ostream *os)
{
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
            else if constexpr (std::is_same_v<T, List>)
                *os << (b.ordered ? "ordered" : "bullets") << joined(b.items);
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
