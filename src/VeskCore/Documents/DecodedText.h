#pragma once

#include "Documents/LineEnding.h"
#include "Documents/TextFileEncoding.h"

#include <QString>

#include <iosfwd>

namespace vesk {

// A text file's content as the editor holds it: `text` has LF breaks only
// (no CR at all); `encoding` and `lineEnding` are what it was read with and
// what writing it back uses.
struct DecodedText {
    QString text;
    TextFileEncoding encoding = TextFileEncoding::utf8;
    LineEnding lineEnding = LineEnding::lf;

    friend bool operator==(const DecodedText &, const DecodedText &) = default;
};

void PrintTo(const DecodedText &decoded, std::ostream *os);

} // namespace vesk
