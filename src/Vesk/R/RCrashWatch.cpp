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
        m_crashed = true;
        m_release.stop();
        out.crashed = m_report.take().trimmed();
    } else if (!wasHolding && m_report.isHolding()) {
        m_release.start();
    }
    return out;
}

QString RCrashWatch::release()
{
    if (!m_report.isHolding() || m_crashed)
        return QString();
    m_release.stop();
    return m_report.release();
}

void RCrashWatch::reset()
{
    m_report.clear();
    m_release.stop();
    m_crashed = false;
}

} // namespace vesk
