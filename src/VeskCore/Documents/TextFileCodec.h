#pragma once

#include "Documents/DecodedText.h"
#include "Documents/LineEnding.h"
#include "Documents/TextFileEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vesk {

// Bytes of a text file to text with LF breaks and back, in the file's own
// encoding and line ending. Every decoder and encoder here is exact and
// our own, so results do not depend on what the platform links: malformed
// input is refused, and no character is ever substituted. Stateless; safe
// on any thread.
namespace TextFileCodec {

// Leading bytes looked at by the binary test and the UTF-8 prefix test.
inline constexpr qsizetype sniffLength = 8192;

// The file's text, or none for binary data and for UTF-16 (with a mark) that
// does not decode. Order: UTF-16 by mark, UTF-8 (after a mark, then without),
// Windows-1252, ISO Latin 1.
std::optional<DecodedText> decode(QByteArrayView data);
// Only the text of `decode`, with its breaks made LF: what a search reads,
// without the passes that work out the file's line ending.
std::optional<QString> decodeText(QByteArrayView data);

// The bytes to write: the text normalized, its breaks written as
// `lineEnding`, in `encoding` with its mark. None when a character has no
// form in the encoding (UTF-8 never fails; an unpaired surrogate is written
// as U+FFFD there).
std::optional<QByteArray> encode(const QString &text, TextFileEncoding encoding, LineEnding lineEnding);
// The same with the text's breaks written as they stand.
std::optional<QByteArray> encodeAsIs(const QString &text, TextFileEncoding encoding);

// Data with a UTF-16 mark is text. Otherwise binary when the sniff holds a
// NUL or more than one byte in ten is a control byte other than tab, LF,
// form feed, CR and escape.
bool looksBinary(QByteArrayView data) noexcept;
bool hasNULBytes(QByteArrayView data) noexcept;
// Whether the sniff is strict UTF-8, allowing a character cut at its end
// when the data goes on beyond it.
bool isUTF8Prefix(QByteArrayView data) noexcept;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequence. NUL is a character.
bool isValidUTF8(QByteArrayView data) noexcept;

} // namespace TextFileCodec
} // namespace vesk
