#include "R/RCrashWatch.h"

namespace vesk {

RCrashWatch::RCrashWatch(QObject *parent) : QObject(parent)
{
    m_release.setSingleShot(true);
    m_release.setInterval(reportWaitMs);
    connect(&m_release, &QTimer::timeout, this, [this] {
        const QString text = release();
        if (!text.isEmpty())
            emit released(text);
    });
    m_rest.setSingleShot(true);
    m_rest.setInterval(reportRestMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (!m_crashed)
            emit crashed(crash());
    });
}

RCrashWatch::Answer RCrashWatch::read(const QString &chunk)
{
    Answer out;
    if (m_crashed)
        return out;
    const bool wasHolding = m_report.isHolding();
    const RCrashReport::Read read = m_report.read(chunk);
    out.shown = read.shown;
    if (read.complete) {
        m_complete = true;
        if (m_framed) {
            out.crashed = crash();
            return out;
        }
    }
    // A report that came whole in one piece waits for the frame as a
    // beginning does: printed by code or a child R, it shows after the wait
    // even when R does not prompt again.
    if (!m_framed && !wasHolding && m_report.isHolding())
        m_release.start();
    return out;
}

std::optional<QString> RCrashWatch::framed()
{
    if (m_crashed)
        return std::nullopt;
    m_framed = true;
    if (m_complete)
        return crash();
    // R writes its report before it asks for its choice, but on the other
    // stream: what has not come yet is on its way.
    m_release.stop();
    m_rest.start();
    return std::nullopt;
}

QString RCrashWatch::release()
{
    // Once R is known to have crashed, what is held is its report.
    if (!m_report.isHolding() || m_crashed || m_framed)
        return QString();
    m_release.stop();
    m_complete = false;
    return m_report.release();
}

QString RCrashWatch::crash()
{
    m_crashed = true;
    m_release.stop();
    m_rest.stop();
    return m_report.take().trimmed();
}

void RCrashWatch::reset()
{
    m_report.clear();
    m_release.stop();
    m_rest.stop();
    m_complete = false;
    m_framed = false;
    m_crashed = false;
}

} // namespace vesk
