#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <variant>

namespace vesk {

// The blocks of an agent's reply, cut line by line: fenced code, ATX
// headings, flat bullet and numbered lists, pipe tables, quotes and
// paragraphs. Everything else (rules, nested lists, HTML) is paragraph or
// list text; inline syntax is left for the views. A list goes on over
// blank lines to its next item, and keeps the paragraphs and fenced code
// indented under an item as that item's own.
namespace MarkdownBlocks {

struct Paragraph {
    QString text; // the source lines, unchanged, joined with "\n"
    friend bool operator==(const Paragraph &, const Paragraph &) = default;
};
struct Heading {
    int level = 1; // 1 to 6
    QString text;
    friend bool operator==(const Heading &, const Heading &) = default;
};
struct Code {
    QString language; // the fence's info string, trimmed
    QString text;     // the lines between the fences, joined with "\n"
    friend bool operator==(const Code &, const Code &) = default;
};
// What an item holds below its first paragraph.
using ItemBlock = std::variant<Paragraph, Code>;
struct ListItem {
    // The first paragraph, marker removed, its lines joined with spaces.
    QString text;
    // Paragraphs (their lines trimmed) and code (its lines without the
    // fence's indentation) indented under the item.
    QList<ItemBlock> blocks = {};
    friend bool operator==(const ListItem &, const ListItem &) = default;
};
struct List {
    QList<ListItem> items;
    bool ordered = false;
    // The number the first item carries, which the list counts on from;
    // 1 for bullets.
    qint64 start = 1;
    friend bool operator==(const List &, const List &) = default;
};
struct Table {
    QStringList header;
    // Every row has as many cells as the header.
    QList<QStringList> rows;
    friend bool operator==(const Table &, const Table &) = default;
};

// Consecutive lines that start with ">": their text with that marker and
// one space after it removed, itself Markdown (a quote may hold a list or
// another quote).
struct Quote {
    QString text;
    friend bool operator==(const Quote &, const Quote &) = default;
};

using Block = std::variant<Paragraph, Heading, Code, List, Table, Quote>;

// Pure: the same text always gives the same blocks; an empty text none.
QList<Block> parse(const QString &text);

// The text without horizontal white space (tabs and Unicode space
// separators) at either end; line terminators stay.
QString trimHorizontal(const QString &text);

void PrintTo(const Block &block, std::ostream *os);

} // namespace MarkdownBlocks

} // namespace vesk
