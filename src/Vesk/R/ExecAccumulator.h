#pragma once

#include "Console/HeadTailText.h"
#include "R/ExecLine.h"
#include "R/ExecResult.h"
#include "R/RErrorInfo.h"
#include "R/SessionEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The run in flight: its line, and what R reports of it, gathered into its
// ExecResult.
class ExecAccumulator {
public:
    explicit ExecAccumulator(ExecLine line) : m_line(std::move(line)) {}

    const ExecLine &line() const noexcept { return m_line; }
    const QString &id() const noexcept { return m_line.id; }

    // R's output and reports during the run, in the order R sent them.
    void output(const QString &text) { m_output.append(text); }
    void take(const SessionEvent::Message &message) { m_output.append(message.text); }
    void take(const SessionEvent::Warning &warning) { m_warnings.append(warning.text); }
    void take(const SessionEvent::Error &error);
    void take(const SessionEvent::Interrupted &) { m_interrupted = true; }
    void take(const SessionEvent::Plot &plot);
    // The kernel's "done" (`ok` false when the code failed), or R quitting
    // during the run: the code ran to its end.
    void finish(bool ok);
    // R crashed during the run: it failed, it was not interrupted.
    void crash(const RErrorInfo &error);
    // A signal ended R during the run.
    void terminate() { m_terminated = true; }

    // A SIGINT that reaches R before the run has begun only redraws its
    // prompt, and the run it was meant for would go ahead uninterrupted:
    // Stop before then waits for R's "started". Returns whether it waits.
    bool holdInterrupt();
    // R has begun the run; returns whether an interrupt waited for it.
    bool start();

    // The run ended without R saying so: R ended or was shut down.
    bool endedUnseen() const noexcept { return !m_interrupted && !m_done && !m_crashed; }
    // `forcedInterrupt`: the session ended the run (a restart, R's end).
    // Output and warnings are read outside the console (the agents, the
    // viewer), without the colour the console shows.
    ExecResult result(bool forcedInterrupt) const;
    // Tells the run's owner, once.
    void complete(const ExecResult &result);

private:
    ExecLine m_line;
    HeadTailText m_output{20000, 60000};
    std::optional<RErrorInfo> m_error;
    QStringList m_warnings;
    QList<qint64> m_plots;
    bool m_done = false;
    bool m_ok = true;
    bool m_interrupted = false;
    bool m_started = false;
    bool m_interruptWhenStarted = false;
    bool m_crashed = false;
    bool m_terminated = false;
};

} // namespace vesk
