#pragma once

#include "R/RProcessEvent.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vesk {

// R's start: what R printed while starting (its last 4,000 characters or
// so), whether R's own start-up (its profile files) is over and the kernel
// is being read, and a watchdog that tells when R has not reported ready in
// time. Main thread only.
class RStartupWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int watchdogMs = 20000;

    // `stalled` gets what R printed and whether R was reading the kernel
    // by then; the caller decides whether R is still starting.
    explicit RStartupWatch(std::function<void(const QString &output, bool readingKernel)> stalled,
                           QObject *parent = nullptr);

    void setInterval(int milliseconds) { m_watchdog.setInterval(milliseconds); }
    int interval() const { return m_watchdog.interval(); }
    // A new R starts: nothing printed yet, and the watchdog waits.
    void begin();
    // Standard output text, echoes and standard error while R starts.
    void record(const RProcessEvent &event);
    // The kernel said it is being read: R's own start-up is over.
    void kernelLoading() { m_readingKernel = true; }
    bool readingKernel() const noexcept { return m_readingKernel; }
    // R ended.
    void stop() { m_watchdog.stop(); }
    const QString &output() const noexcept { return m_output; }

private:
    std::function<void(const QString &, bool)> m_stalled;
    QString m_output;
    bool m_readingKernel = false;
    QTimer m_watchdog;
};

} // namespace vesk
