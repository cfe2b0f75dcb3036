/*
 * Derives one working flag from a snapshot of the inputs and two single-shot timers. Running code
 * and named activity count at once, other requests only after m_delay milliseconds of one busy
 * spell. follow() returns whether the flag changed, for its caller to announce; on the timers'
 * paths nobody sees that result, so they emit workingChanged() themselves.
 */
#include "R/RWorkingNotice.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace vesk {

RWorkingNotice::RWorkingNotice(Read read, Clock clock, QObject *parent)
    : QObject(parent), m_read(std::move(read)), m_clock(std::move(clock))
{
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
    m_notice.setSingleShot(true);
    connect(&m_notice, &QTimer::timeout, this, [this] {
        if (follow())
            emit workingChanged();
    });
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &RWorkingNotice::settle);
}

bool RWorkingNotice::follow()
{
    const Inputs now = m_read();
    if (!now.busy) {
        // This may be the gap between two pieces of queued work, so the spell stays open and
        // settle() decides.
        if (now.workLeft) {
            if (m_inBusySpell && !m_settle.isActive())
                m_settle.start();
            return false;
        }
        m_settle.stop();
        m_notice.stop();
        m_inBusySpell = false;
        return setWorking(false);
    }
    m_settle.stop();
    if (!m_inBusySpell) {
        m_inBusySpell = true;
        m_spellStart = m_clock();
    }
    // With a delay of 400 and 150 ms busy so far, the timer gets the remaining 250.
    const qint64 busyFor = m_clock() - m_spellStart;
    const bool noticed = busyFor >= m_delay;
    if (noticed)
        m_notice.stop();
    else if (!m_notice.isActive())
        m_notice.start(int(std::max<qint64>(0, m_delay - busyFor)));
    return setWorking(now.executing || now.namedActivity || noticed);
}

void RWorkingNotice::settle()
{
    // The next piece was sent meanwhile: the spell goes on from its first start time.
    if (m_read().busy)
        return;
    m_inBusySpell = false;
    m_notice.stop();
    if (setWorking(false))
        emit workingChanged();
}

bool RWorkingNotice::setWorking(bool working)
{
    if (working == m_working)
        return false;
    m_working = working;
    return true;
}

} // namespace vesk
