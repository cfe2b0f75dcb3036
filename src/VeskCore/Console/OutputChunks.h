#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Helpers for bounded console output. Every size and position is in bytes of
// UTF-8 text; every line count counts line feed bytes (0x0A).
namespace vesk::OutputChunks {

inline constexpr qsizetype maxBytes = 6000;
inline constexpr qsizetype maxLines = 200;

// Line feed bytes in `text`.
qsizetype lineBreaks(QByteArrayView text) noexcept;

// Line feeds, plus one when `text` is not empty and does not end with a line
// feed: "a" and "a\n" count 1, "a\nb" counts 2, "" counts 0.
qsizetype lineCount(QByteArrayView text) noexcept;

// The first position at or after `position` whose byte is not a UTF-8
// continuation byte, or the end of `text` when there is none. Positions
// before 0 count as 0.
qsizetype scalarBoundary(QByteArrayView text, qsizetype position) noexcept;

} // namespace vesk::OutputChunks
