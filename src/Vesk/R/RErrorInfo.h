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
    // Plain text: what the window shows outside the console and gives the
    // agents.
    QString message;
    std::optional<QString> call;
    QList<RFrame> traceback;
    bool isParseError = false;
    // R's words with the colour a package gave them (cli's errors), for the
    // console's card; none when they had none.
    std::optional<QString> styledMessage = std::nullopt;

    // From the "error" event: "text" (else "Error"; its escape sequences
    // kept in styledMessage only), "call" (a text, else
    // nothing), "traceback" (frames; missing or undecodable gives none) and
    // "parse" (a Boolean, else false).
    static RErrorInfo fromErrorEvent(const JSONValue &event);

    friend bool operator==(const RErrorInfo &, const RErrorInfo &) = default;
};

size_t qHash(const RErrorInfo &error, size_t seed = 0) noexcept;
void PrintTo(const RErrorInfo &error, std::ostream *os);

} // namespace vesk
