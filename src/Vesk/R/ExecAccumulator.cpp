/*
 * Gathers one run's events into flags and lists, from which result works out the outcome. Once a
 * failure clears m_ok nothing sets it again, and a later error replaces an earlier one.
 */
#include "R/ExecAccumulator.h"

#include "Console/ANSIText.h"

namespace vesk {

void ExecAccumulator::take(const SessionEvent::Error &error)
{
    m_error = error.error;
    m_ok = false;
}

void ExecAccumulator::take(const SessionEvent::Plot &plot)
{
    // Pages 3, 5, 3 are kept as 3, 5.
    if (!m_plots.contains(plot.page))
        m_plots.append(plot.page);
}

void ExecAccumulator::finish(bool ok)
{
    m_done = true;
    if (!ok)
        m_ok = false;
}

void ExecAccumulator::crash(const RErrorInfo &error)
{
    m_error = error;
    m_ok = false;
    m_crashed = true;
}

bool ExecAccumulator::holdInterrupt()
{
    if (m_started)
        return false;
    m_interruptWhenStarted = true;
    return true;
}

bool ExecAccumulator::start()
{
    if (m_started)
        return false;
    m_started = true;
    return m_interruptWhenStarted;
}

ExecResult ExecAccumulator::result(bool forcedInterrupt) const
{
    ExecResult out;
    // A run with neither "done" nor a crash counts as interrupted, so one cut off by a signal is
    // both interrupted and Terminated. A crash overrides forcedInterrupt, but not an interrupt R
    // itself reported.
    out.interrupted = m_interrupted || (forcedInterrupt && !m_crashed) || (!m_done && !m_crashed);
    out.ok = m_ok && m_done && !out.interrupted;
    out.output = ANSIText::strip(m_output.text());
    out.error = m_error;
    for (const QString &warning : m_warnings)
        out.warnings.append(ANSIText::strip(warning));
    out.plots = m_plots;
    if (m_crashed)
        out.rEnded = ExecResult::REnd::Crashed;
    else if (m_terminated)
        out.rEnded = ExecResult::REnd::Terminated;
    return out;
}

void ExecAccumulator::complete(const ExecResult &result)
{
    m_line.complete(result);
}

} // namespace vesk
