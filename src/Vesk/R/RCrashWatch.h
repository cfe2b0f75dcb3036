#pragma once

#include "R/RCrashReport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

// Watches R's standard error for R's fatal-error report. R crashed only
// when the kernel says R waits at its crash prompt (its "crashed" frame):
// text that reads like the report, printed by code or by a child R that
// shares R's standard error, is standard error like any other. From the
// report's first line on, the standard error is held until R is known to
// have crashed (the report goes with the crash), R prompts again or ends
// (it did not crash), or the wait runs out; what was held then shows as the
// standard error it is. Main thread only.
class RCrashWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int reportWaitMs = 5000;
    // How long a crash waits for the rest of R's report once R is known to
    // be at its crash prompt.
    static constexpr int reportRestMs = 1000;

    struct Answer {
        // What shows as standard error at once.
        QString shown;
        // R's whole report, without its choices, once R crashed.
        std::optional<QString> crashed;
    };

    explicit RCrashWatch(QObject *parent = nullptr);

    // The next chunk of R's standard error, in the order R wrote it;
    // nothing once R crashed.
    Answer read(const QString &chunk);
    // The kernel said that R waits at its crash prompt: R's report, without
    // its choices, when it has come whole; else (also when none of it has
    // come yet) the report follows with crashed() once it has, or with what
    // came of it when the short wait runs out.
    std::optional<QString> framed();
    // R prompted again or ended without crashing: what was held, to show
    // as it is; empty when nothing was.
    QString release();
    // Part of a report is held.
    bool isHolding() const { return m_report.isHolding(); }
    // R waits at its crash prompt: nothing more goes to it.
    bool hasCrashed() const noexcept { return m_crashed; }
    // The kernel said R is at its crash prompt, its report perhaps still
    // on its way: what R writes to its standard output now is the prompt.
    bool atCrashPrompt() const noexcept { return m_framed || m_crashed; }
    // A new R.
    void reset();
    void setReportWait(int milliseconds) { m_release.setInterval(milliseconds); }
    void setRestWait(int milliseconds) { m_rest.setInterval(milliseconds); }

signals:
    // The wait for the rest of a report ran out: not R's report after all.
    void released(const QString &text);
    // R crashed, known before its report had come whole.
    void crashed(const QString &report);

private:
    QString crash();

    RCrashReport m_report;
    QTimer m_release;
    QTimer m_rest;
    bool m_complete = false;
    bool m_framed = false;
    bool m_crashed = false;
};

} // namespace vesk
