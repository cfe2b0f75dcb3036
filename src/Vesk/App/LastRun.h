#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vesk {

// The outcome of the last finished execution, for the activity indicator.
struct LastRun {
    // Seconds.
    double duration = 0;
    QDateTime finished;
    bool ok = false;
    // The script's title or the agent's name; none for console and system runs.
    std::optional<QString> origin;

    friend bool operator==(const LastRun &, const LastRun &) = default;
};

} // namespace vesk
