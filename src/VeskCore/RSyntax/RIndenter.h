#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/RSourceLanguage.h"
#include "RSyntax/RTextEdit.h"
#include "RSyntax/TextRange.h"

#include <QString>

#include <optional>

namespace vesk {

class RSourceSnapshot;

// The typing aids for R code: each reads a snapshot and returns the edit
// to apply (replacement and new selection) or none, and never changes text
// itself. Offsets are UTF-16 code units, lines 0-based; a blank is a space
// or a tab. The indent unit is `tabWidth` spaces: tabs appear only where
// an existing line's indentation is copied.
namespace RIndenter {

// Return: the line break of the text with the indentation the new line
// should have.
RTextEdit newline(const RSourceSnapshot &snapshot, TextRange selection, qint64 tabWidth);
// A closer typed at the start of a line moves to its opener line's
// indentation.
std::optional<RTextEdit> closingBracket(QChar closer, const RSourceSnapshot &snapshot, qint64 caret);
std::optional<RTextEdit> toggleComment(const RSourceSnapshot &snapshot, TextRange selection);
// The operator with a space on each side where there is none.
std::optional<RTextEdit> insertOperator(const QString &op, const RSourceSnapshot &snapshot, TextRange selection);
RTextEdit shiftLines(const RSourceSnapshot &snapshot, TextRange selection, bool indent, qint64 tabWidth);

// The indentation of a new line started at `caret` on `afterLine`.
QString indentation(qint64 afterLine, qint64 caret, const RSourceSnapshot &snapshot, qint64 tabWidth);
// The first line of the statement the line belongs to.
qint64 statementStart(qint64 line, const RSourceSnapshot &snapshot);
// The leading blanks of the line, or of the line where the literal it
// starts inside begins: blanks inside a string are no indentation.
QString lineIndentation(qint64 line, const RSourceSnapshot &snapshot);
// A selection ending exactly at a later line's start leaves that line out.
RLineRange selectedLines(TextRange selection, const RSourceSnapshot &snapshot);

// The indentation the line should have, or none when it is left alone
// (not code, blank, or starting inside a literal).
std::optional<QString> targetIndentation(qint64 line, const RSourceSnapshot &snapshot, qint64 tabWidth);
// Every selected line re-indented as if typed with Return, each judged
// against the lines above as they stand after their own re-indentation;
// none when no line changes.
std::optional<RTextEdit> reindentLines(const QString &text, RSourceLanguage language, TextRange selection,
                                       qint64 tabWidth);

} // namespace RIndenter

} // namespace vesk
