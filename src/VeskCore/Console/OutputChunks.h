#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Helpers for bounded console output. Every size counts bytes of the text's
// UTF-8 encoding and every line count counts line feeds. Positions are bytes
// in UTF-8 text and UTF-16 units in a QString; a cut never splits a
// character's encoding (a UTF-8 sequence or a surrogate pair).
namespace vesk::OutputChunks {

inline constexpr qsizetype maxBytes = 6000;
inline constexpr qsizetype maxLines = 200;
// The most bytes of one line a console chunk holds before the line is cut:
// a text view lays out a line without break opportunities in time that
// grows with the square of its length, so a line of thousands of such
// characters is shown as pieces of this size.
inline constexpr qsizetype maxLineBytes = 1000;

// Line feed bytes in `text`.
qsizetype lineBreaks(QByteArrayView text) noexcept;

// Line feeds, plus one when `text` is not empty and does not end with a line
// feed: "a" and "a\n" count 1, "a\nb" counts 2, "" counts 0.
qsizetype lineCount(QByteArrayView text) noexcept;

// The first position at or after `position` whose byte is not a UTF-8
// continuation byte, or the end of `text` when there is none. Positions
// before 0 count as 0.
qsizetype scalarBoundary(QByteArrayView text, qsizetype position) noexcept;

qsizetype lineBreaks(QStringView text) noexcept;
// The first position at or after `position` that is not the second half of
// a surrogate pair.
qsizetype scalarBoundary(QStringView text, qsizetype position) noexcept;
// The length of the text's UTF-8 encoding.
qsizetype utf8Size(QStringView text) noexcept;

struct Split {
    QStringList frozen;
    QString live;

    friend bool operator==(const Split &, const Split &) = default;
};

// Cuts a text into pieces of at most `maxBytes` bytes (at least 16) and at
// most `maxLines` line feeds (at least 1), after a line feed whenever a piece
// holds one, never inside a character or just before an escape sequence that
// the byte limit would split. Each piece after the first starts with the SGR
// sequence of the style in force where it was cut, so every piece renders
// alone as it did in the whole text. The last piece is the live text; a text
// within both limits comes back whole as the live text. A line longer than
// `maxLineBytes` bytes (at least 16) is cut into pieces of that size, each
// a piece of its own; by default a line may take all of `maxBytes`.
Split split(const QString &text, qsizetype maxBytes, qsizetype maxLines, qsizetype maxLineBytes = -1);

} // namespace vesk::OutputChunks
