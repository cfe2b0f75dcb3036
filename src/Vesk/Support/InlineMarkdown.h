#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>

namespace vesk {

// Inline Markdown of short texts (hover card bodies, agent replies, table
// cells): code spans, strong emphasis, emphasis, links and backslash
// escapes. Block syntax is not interpreted, and every space and line break
// of the source stays in the result. A marker without its partner is text.
// Views give the runs their own formats.
namespace InlineMarkdown {

enum Style : quint8 {
    Code = 1,
    Strong = 2,
    Emphasis = 4,
    Link = 8,
};

// A styled stretch of the result text: UTF-16 offsets, never empty. Runs
// follow each other in order and do not overlap; text outside every run is
// plain.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
    quint8 styles = 0; // Style flags
    QString target;    // the link's destination, for Link

    friend bool operator==(const Run &, const Run &) = default;
};

struct Text {
    QString text;
    QList<Run> runs;

    friend bool operator==(const Text &, const Text &) = default;
};

// The text with its markers removed and its runs. Falls back to the source
// unchanged, with no runs, when it cannot be parsed (nesting too deep).
Text parse(QStringView markdown);

void PrintTo(const Run &run, std::ostream *os);
void PrintTo(const Text &text, std::ostream *os);

} // namespace InlineMarkdown

} // namespace vesk
