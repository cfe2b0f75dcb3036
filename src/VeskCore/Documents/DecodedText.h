#pragma once

#include "Documents/LineEnding.h"
#include "Documents/TextFileEncoding.h"

#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// A text file's content as the editor holds it: `text` has LF breaks only
// (no CR at all); `encoding` and `lineEnding` are what it was read with and
// what writing it back uses.
struct DecodedText {
    QString text;
    TextFileEncoding encoding = TextFileEncoding::utf8;
    LineEnding lineEnding = LineEnding::lf;
    // The text with the file's own breaks, kept only when the file mixes
    // endings: writing `text` back with one ending would change lines the
    // user never touched.
    std::optional<QString> mixedText;

    friend bool operator==(const DecodedText &, const DecodedText &) = default;
};

void PrintTo(const DecodedText &decoded, std::ostream *os);

} // namespace vesk
