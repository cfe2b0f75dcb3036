#pragma once

#include "RSyntax/RMarkdownChunk.h"
#include "RSyntax/RSection.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RTextSpan.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// Statement, completeness, bracket and section queries over snapshots.
// Lines are 0-based, offsets UTF-16.
namespace RSyntax {

// The complete statement around the line: grown up over the lines it
// continues and down until its brackets, literals and continuations close.
RTextSpan statementRange(const RSourceSnapshot &snapshot, qint64 cursorLine);
// The same for the text read as R.
RTextSpan statementRange(const QString &text, qint64 cursorLine);

// The offset of the first token that R's parser rejects whatever follows,
// for the errors recognised here: an operand right after an operand on one
// line or inside "(" or "[" (R's "unexpected symbol"), a closer without or
// not matching its opener, a comma outside "(" and "[". None when the text
// may still be or become valid R.
std::optional<qint64> firstSyntaxError(const RSourceSnapshot &snapshot);

// What R does with the text as console input.
enum class InputState { complete, incomplete, rejected };
// Rejected as firstSyntaxError() finds; otherwise incomplete while a literal
// or bracket is open or the last token continues the statement.
InputState inputState(const QString &text);
// R runs or rejects the text at once, without waiting for more lines.
bool isLikelyComplete(const QString &text);

// The offset of the partner of the bracket token at `at`.
std::optional<qint64> matchingBracket(qint64 at, const RSourceSnapshot &snapshot, qint64 lineLimit);

struct SectionMarker {
    qint64 line = 0;
    std::optional<QString> title;

    friend bool operator==(const SectionMarker &, const SectionMarker &) = default;
};

// The section holding the line: from the nearest marker line at or above it
// (or line 0) to the line before the next marker line below.
RSection currentSection(const RSourceSnapshot &snapshot, qint64 lineIndex);
RSection currentSection(const QString &text, qint64 lineIndex);
// Every marker line in order, with its title.
QList<SectionMarker> sections(const RSourceSnapshot &snapshot);
// The title of a marker comment (its whole text, "#" included).
std::optional<QString> sectionTitle(const QString &marker);

// The first chunk of an R Markdown text whose lines hold the line.
std::optional<RMarkdownChunk> chunk(qint64 at, QStringView text);

} // namespace RSyntax

} // namespace vesk
