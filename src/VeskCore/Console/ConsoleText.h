#pragma once

#include <QString>
#include <QStringView>

#include <iosfwd>

// Terminal line emulation over stored output text: carriage returns,
// backspaces and erase-in-line sequences rewrite the live line (the text
// after the last line feed), so the stored text holds each line in its final
// state; the control characters a terminal does not draw (a bell, a form
// feed, DEL, C1) take no place in it. Styles stay in the text as
// self-contained SGR sequences. Positions in a line count characters
// (extended grapheme clusters; CR LF is one).
namespace vesk::ConsoleText {

// The state of one output stream between chunks.
struct Cursor {
    // Characters between the write position and the end of the live line;
    // 0 when writing appends.
    qsizetype fromEnd = 0;
    // An escape sequence cut off by the end of the previous chunk, written
    // again in front of the next one.
    QString pending;

    friend bool operator==(const Cursor &, const Cursor &) = default;
};

void PrintTo(const Cursor &cursor, std::ostream *out);

// Whether `chunk` can change what is already written, or holds what is not
// kept: carriage returns, backspaces, erase-in-line sequences and controls
// that are not drawn can, and so can a control sequence cut off at its
// end, which may turn out to be an erase. Chunks that cannot are appended
// as they are.
bool needsEmulation(QStringView chunk) noexcept;
// Whether `chunk` can change what was written before it: the same without
// the controls that are only dropped.
bool reachesBack(QStringView chunk) noexcept;

// Applies `chunk` to `stored` and returns the new stored text. Pass the
// stored text by move: only its live line is rewritten, so the cost of a
// chunk does not grow with the length of the stored text.
QString appending(QStringView chunk, QString stored, Cursor &cursor);
// The same with a fresh cursor.
QString appending(QStringView chunk, QString stored);

} // namespace vesk::ConsoleText
