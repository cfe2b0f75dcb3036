/*
 * Collects what R prints while it starts and reports a stall when a single-shot timer runs out.
 * begin() drops the output of an earlier start and arms the timer; record() only appends and never
 * rearms it, so an R that keeps printing is reported too unless stop() comes first.
 */
#include "R/RStartupWatch.h"

#include <algorithm>

namespace vesk {

namespace {

// The last `count` characters, without splitting a surrogate pair.
QString lastCharacters(const QString &text, qsizetype count)
{
    qsizetype start = std::max<qsizetype>(0, text.size() - count);
    // The cut falls inside a surrogate pair: its low half goes too, and the result is one unit
    // shorter than `count`.
    if (start > 0 && start < text.size() && text[start].isLowSurrogate())
        ++start;
    return text.mid(start);
}

} // namespace

RStartupWatch::RStartupWatch(std::function<void(const QString &, bool)> stalled, QObject *parent)
    : QObject(parent), m_stalled(std::move(stalled))
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(watchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (m_stalled)
            m_stalled(m_output, m_readingKernel);
    });
}

void RStartupWatch::begin()
{
    m_output.clear();
    m_readingKernel = false;
    m_watchdog.start();
}

void RStartupWatch::record(const RProcessEvent &event)
{
    if (event.kind() == RProcessEvent::Kind::Stderr) {
        m_output += event.text();
    } else if (event.kind() == RProcessEvent::Kind::Stdout) {
        const RStreamEvent &stream = event.stream();
        if (stream.kind() == RStreamEvent::Kind::Text)
            m_output += stream.text();
        else if (stream.kind() == RStreamEvent::Kind::Echo)
            m_output += stream.text() + QLatin1Char('\n');
        else
            return;
    } else {
        return;
    }
    // Measured in UTF-8 bytes, cut in UTF-16 units: 6,001 ASCII characters shrink to 4,000, which
    // leaves room for 2,000 more before the next cut.
    if (m_output.toUtf8().size() > 6000)
        m_output = lastCharacters(m_output, 4000);
}

} // namespace vesk
