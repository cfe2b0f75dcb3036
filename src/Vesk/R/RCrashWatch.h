#pragma once

#include "R/RCrashReport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

// Watches R's standard error for R's fatal-error report. From the report's
// first line on, the standard error is held until R's choices have come (R
// waits at its crash prompt: it crashed), R prompts again or ends (it did
// not), or the wait for the rest of the report runs out; what was held then
// shows as the standard error it is. Main thread only.
class RCrashWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int reportWaitMs = 5000;

    struct Answer {
        // What shows as standard error at once.
        QString shown;
        // R's whole report, without its choices, once R waits at its crash
        // prompt.
        std::optional<QString> crashed;
    };

    explicit RCrashWatch(QObject *parent = nullptr);

    // The next chunk of R's standard error, in the order R wrote it;
    // nothing once R crashed.
    Answer read(const QString &chunk);
    // R prompted again or ended without crashing: what was held, to show
    // as it is; empty when nothing was.
    QString release();
    // Part of a report is held.
    bool isHolding() const { return m_report.isHolding(); }
    // R waits at its crash prompt: nothing more goes to it.
    bool hasCrashed() const noexcept { return m_crashed; }
    // A new R.
    void reset();
    void setReportWait(int milliseconds) { m_release.setInterval(milliseconds); }

signals:
    // The wait for the rest of a report ran out: not R's report after all.
    void released(const QString &text);

private:
    RCrashReport m_report;
    QTimer m_release;
    bool m_crashed = false;
};

} // namespace vesk
