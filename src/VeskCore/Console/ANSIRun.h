#pragma once

#include "Console/ANSIStyle.h"

#include <QString>

#include <iosfwd>

namespace vesk {

// A piece of visible text drawn with one style.
struct ANSIRun {
    QString text;
    ANSIStyle style;

    friend bool operator==(const ANSIRun &, const ANSIRun &) = default;
};

void PrintTo(const ANSIRun &run, std::ostream *out);

} // namespace vesk
