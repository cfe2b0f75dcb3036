#pragma once

#include "JSONValue.h"
#include "R/RFrame.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One R error as the kernel reports it.
struct RErrorInfo {
    QString message;
    std::optional<QString> call;
    QList<RFrame> traceback;
    bool isParseError = false;

    // From the "error" event: "text" (else "Error"), "call" (a text, else
    // nothing), "traceback" (frames; missing or undecodable gives none) and
    // "parse" (a Boolean, else false).
    static RErrorInfo fromErrorEvent(const JSONValue &event);

    friend bool operator==(const RErrorInfo &, const RErrorInfo &) = default;
};

size_t qHash(const RErrorInfo &error, size_t seed = 0) noexcept;
void PrintTo(const RErrorInfo &error, std::ostream *os);

} // namespace vesk
