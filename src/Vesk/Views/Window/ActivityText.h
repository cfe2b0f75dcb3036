#pragma once

#include "App/LastRun.h"
#include "R/ExecOrigin.h"
#include "R/RInfo.h"
#include "R/RSession.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// What the activity capsule says about a window's R session, as values:
// the capsule draws them and the tests read them.
namespace ActivityText {

// The symbol before the status text.
enum class Indicator {
    none,
    // "exclamationmark.circle", secondary: R not started or stopped.
    notRunning,
    // The small spinner: starting, or running code.
    spinner,
    // "xmark.octagon.fill", red: the last run failed.
    failed,
    // "stop.fill", secondary: the last run was stopped before its end.
    stopped,
    // "keyboard", orange.
    waitingForInput,
    // "pause.circle.fill", orange.
    paused,
};

struct Status {
    Indicator indicator = Indicator::none;
    // In medium weight: "Ready", "Running analysis.R", "Paused · level 2" …
    QString word;
    // Only while code runs: the run time, with steady digits.
    std::optional<QString> runTime;
    // Secondary: "· 3 queued", or "| Last run 1.2 s at 14:05".
    QString detail;

    friend bool operator==(const Status &, const Status &) = default;
};

// What the session reports, read at one moment.
struct Session {
    RSession::Status status = RSession::Status::notStarted();
    bool isExecuting = false;
    std::optional<ExecOrigin> executingOrigin;
    std::optional<QDateTime> executionStarted;
    int queuedExecutions = 0;
    std::optional<LastRun> lastRun;
    // What R does for a request the user waits for ("Profiling big$d…").
    QString requestActivity;
    // RSession::isWorking(): R at work the user waits for.
    bool working = false;
};

// What `session` reports now, with the window's last run.
Session sessionOf(const RSession &session, const std::optional<LastRun> &lastRun);

// Below a second "250 ms", below a minute "1.2 s", else "m:ss" with the
// whole minutes (an hour is "60:00"); the thresholds are on the unrounded
// value, so 0.9996 s reads "1000 ms".
QString elapsed(double seconds);
// "R 4.4.1" from R's "R version 4.4.1 (2024-06-14)"; other texts as they
// are; "R" before R has reported.
QString version(const std::optional<RInfo> &info);
// The project folder's name, or "Home" without a project.
QString projectName(const std::optional<QUrl> &project);
// The status at `now`, which times a run in progress.
Status status(const Session &session, const QDateTime &now);
// A last run's end in the user's short time style, without the date.
QString shortTime(const QDateTime &time);

} // namespace ActivityText
} // namespace vesk
