#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vesk {

// The outcome of the last finished execution, for the activity indicator.
struct LastRun {
    enum class Outcome {
        // Ran to its end.
        ok,
        // Ended by an R error, or did not do what it was for (an install
        // whose package R's library does not hold).
        failed,
        // Stopped by an interrupt (Stop) before its end.
        interrupted,
        // Ended by leaving R's debugger (its Stop) before its end.
        stopped,
    };

    // Seconds.
    double duration = 0;
    QDateTime finished;
    Outcome outcome = Outcome::failed;
    // The script's title or the agent's name; none for console and system runs.
    std::optional<QString> origin;
    // The execution's request identifier.
    QString execID = QString();

    bool ok() const { return outcome == Outcome::ok; }

    friend bool operator==(const LastRun &, const LastRun &) = default;
};

} // namespace vesk
