/*
 * Turns what an R session reports into the words, indicator, run time and detail that the capsule
 * shows. sessionOf copies the session's getters into a plain value, and status works from that
 * value and a given time without touching the session again. For an idle or busy R it tests in a
 * fixed order what R is occupied with, and falls back on the last run's outcome when nothing is.
 * The remaining functions format single pieces of text, and nothing is kept between calls.
 */
#include "Views/Window/ActivityText.h"

#include "PathText.h"

#include <QLocale>

#include <cmath>

namespace vesk::ActivityText {

Session sessionOf(const RSession &session, const std::optional<LastRun> &lastRun)
{
    // The values fill Session by position, so their order has to match its fields. isExecuting and
    // working are both bool: swapping them would still compile.
    return {session.status(),           session.isExecuting(), session.executingOrigin(), session.executionStarted(),
            session.queuedExecutions(), lastRun,               session.requestActivity(), session.isWorking()};
}

QString elapsed(double seconds)
{
    // The unit is chosen before rounding, so 59.97 is still below 60 and reads "60.0 s".
    if (seconds < 1.0)
        return QString::asprintf("%.0f ms", seconds * 1000);
    if (seconds < 60.0)
        return QString::asprintf("%.1f s", seconds);
    // Rounds down, so a second counts only once it is complete: 119.9 becomes 119 and reads
    // "1:59".
    const auto whole = qint64(std::floor(seconds));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString version(const std::optional<RInfo> &info)
{
    if (!info)
        return QStringLiteral("R");
    // "R version 4.4.1 (2024-06-14)" splits into four pieces and the third is the number. The size
    // test comes first because it guards both indexes. A text whose second word is not "version"
    // is returned whole.
    const QStringList pieces = info->version.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 3 && pieces[1] == QStringLiteral("version"))
        return QStringLiteral("R ") + pieces[2];
    return info->version;
}

QString projectName(const std::optional<QUrl> &project)
{
    if (!project)
        return QStringLiteral("Home");
    // The project is a URL, so it becomes a local path before its last component is taken.
    return PathText::displayName(PathText::lastComponent(project->toLocalFile()));
}

QString shortTime(const QDateTime &time)
{
    // The short style without seconds; some locales' short style has them.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" keeps its AM/PM marker, which cutting off the
    // end of the format would lose.
    format.remove(QStringLiteral(":ss"));
    // Converts to local time before the date is dropped; the other way round, the hour would stay
    // in the stored time zone.
    return QLocale::system().toString(time.toLocalTime().time(), format);
}

namespace {

// The status of an R that is at rest, told by how the last run ended. Every outcome gets the same
// detail with run time and clock; only the word and the indicator differ.
Status lastRunStatus(const Session &session)
{
    Status out;
    // Before the first run there is nothing to report, so the detail stays empty and the indicator
    // stays none.
    if (!session.lastRun) {
        out.word = QStringLiteral("Ready");
        return out;
    }
    const LastRun &run = *session.lastRun;
    switch (run.outcome) {
    // Reads the same as no run at all; only the detail added below tells the two apart.
    case LastRun::Outcome::ok: out.word = QStringLiteral("Ready"); break;
    case LastRun::Outcome::failed:
        out.indicator = Indicator::failed;
        out.word = QStringLiteral("Failed");
        break;
    // Stopped on purpose: not a failure.
    case LastRun::Outcome::interrupted:
        out.indicator = Indicator::stopped;
        out.word = QStringLiteral("Interrupted");
        break;
    case LastRun::Outcome::stopped:
        out.indicator = Indicator::stopped;
        out.word = QStringLiteral("Stopped");
        break;
    }
    out.detail = QStringLiteral("| Last run ") + elapsed(run.duration) + QStringLiteral(" at ") + shortTime(run.finished);
    return out;
}

} // namespace

// Maps the session to one status. Each case returns its own result, and fields it does not set
// keep their empty defaults, so no run time shows unless code is running.
Status status(const Session &session, const QDateTime &now)
{
    using Kind = RSession::Status::Kind;
    Status out;
    switch (session.status.kind()) {
    case Kind::NotStarted:
        out.indicator = Indicator::notRunning;
        out.word = QStringLiteral("R is not running");
        return out;
    case Kind::Stopped:
        out.indicator = Indicator::notRunning;
        // A crash is the same kind as any other stop and is told apart only by its reason.
        out.word = session.status.reason() == RSession::crashedReason() ? QStringLiteral("R crashed")
                                                                       : QStringLiteral("R stopped");
        return out;
    case Kind::Starting:
        out.indicator = Indicator::spinner;
        out.word = QStringLiteral("Starting R\u2026");
        return out;
    // Both kinds share one chain of tests, and the first match wins: a named request, then unnamed
    // work, then the last run, and finally running code. The first three require that no code is
    // executing, so a run in progress takes precedence over a request's activity.
    case Kind::Idle:
    case Kind::Busy: {
        // R idle while a background R works for one of its requests reads
        // the same as R at work on it: the line that asks after the work
        // comes and goes.
        if (!session.isExecuting && !session.requestActivity.isEmpty()) {
            out.indicator = Indicator::spinner;
            out.word = session.requestActivity;
            if (session.queuedExecutions > 0)
                out.detail = QStringLiteral("\u00B7 ") + QString::number(session.queuedExecutions) + QStringLiteral(" queued");
            return out;
        }
        // The window's own work that has kept R busy a while: the console
        // input says R is busy, and so does the toolbar.
        if (!session.isExecuting && session.working) {
            out.indicator = Indicator::spinner;
            out.word = QStringLiteral("R is busy");
            if (session.queuedExecutions > 0)
                out.detail = QStringLiteral("\u00B7 ") + QString::number(session.queuedExecutions) + QStringLiteral(" queued");
            return out;
        }
        // Nothing is running and nobody is waiting for R, even if its kind is Busy, so the last
        // run is shown.
        if (!session.isExecuting)
            return lastRunStatus(session);
        out.indicator = Indicator::spinner;
        out.word = QStringLiteral("Running");
        // Only runs from the editor or an agent add their label, as in "Running analysis.R"; code
        // from elsewhere, or without an origin, reads just "Running".
        if (session.executingOrigin && (session.executingOrigin->kind() == ExecOrigin::Kind::Editor ||
                                        session.executingOrigin->kind() == ExecOrigin::Kind::Agent))
            out.word += QLatin1Char(' ') + session.executingOrigin->label();
        // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 and reads "1.5 s". Without a
        // start time the run time stays unset.
        if (session.executionStarted)
            out.runTime = elapsed(double(session.executionStarted->msecsTo(now)) / 1000.0);
        if (session.queuedExecutions > 0)
            out.detail = QStringLiteral("\u00B7 ") + QString::number(session.queuedExecutions) + QStringLiteral(" queued");
        return out;
    }
    case Kind::WaitingForInput:
        out.indicator = Indicator::waitingForInput;
        out.word = QStringLiteral("Waiting for input");
        return out;
    case Kind::Debugging:
        out.indicator = Indicator::paused;
        // The level is named only from 2 up; a first-level pause reads "Paused in debugger".
        out.word = session.status.level() < 2
                       ? QStringLiteral("Paused in debugger")
                       : QStringLiteral("Paused \u00B7 level ") + QString::number(session.status.level());
        return out;
    }
    // Reached only by a kind that matches no case above; the result is then the default, empty
    // status.
    return out;
}

} // namespace vesk::ActivityText
