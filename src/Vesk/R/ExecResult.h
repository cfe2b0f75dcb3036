#pragma once

#include "R/RErrorInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

namespace vesk {

// The outcome of one execution.
struct ExecResult {
    // Ran to its end without an R error and was not interrupted.
    bool ok = false;
    // Standard output and messages as plain text (without the escape
    // sequences of colour), the middle cut out when long.
    QString output;
    std::optional<RErrorInfo> error;
    // In arrival order, as plain text.
    QStringList warnings;
    // Plot pages drawn, each once, in first-drawn order.
    QList<qint64> plots;
    // Interrupted, or did not finish.
    bool interrupted = false;
    // How R ended during the run, when it ended by itself: a signal
    // terminated it, or it crashed. None while R lives on, and when R quit
    // or Vesk ended it.
    enum class REnd { Terminated, Crashed };
    std::optional<REnd> rEnded;

    // The result of an execution that never ran: cancelled while queued,
    // or refused because R is not running.
    static ExecResult cancelled();

    friend bool operator==(const ExecResult &, const ExecResult &) = default;
};

void PrintTo(const ExecResult &result, std::ostream *os);

} // namespace vesk
