#pragma once

#include <QString>

#include <iosfwd>

namespace vesk {

// A request the parser refuses: the status to answer with and a one-sentence
// message ending in a full stop.
struct HTTPParseError {
    int status = 400;
    QString message;

    friend bool operator==(const HTTPParseError &, const HTTPParseError &) = default;
};

void PrintTo(const HTTPParseError &error, std::ostream *os);

} // namespace vesk
