#pragma once

#include "R/SessionEvent.h"

#include <QString>

#include <optional>

namespace vesk {

// Finds R's "debug at FILE#LINE: …" lines in R's output, which comes in
// chunks cut anywhere: the browser's location before it prompts.
namespace RDebugLocationScan {

// What a chunk leaves.
struct Step {
    // The unfinished last line, to be carried to the next chunk; cleared
    // when it grows past 4,000 bytes, which no location line reaches.
    QString carry;
    // The last location found in the chunk's whole lines.
    std::optional<SessionEvent::DebugLocation> location;
};

// `carry` is what the previous chunk left.
Step scan(const QString &carry, const QString &chunk);

} // namespace RDebugLocationScan
} // namespace vesk
