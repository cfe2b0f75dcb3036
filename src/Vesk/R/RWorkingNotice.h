#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace vesk {

// Whether R is at work the user waits for: code running, a request that
// names its work, or the window's own requests once they have kept R busy
// for the notice delay on end (the help server's first start, the plots
// drawn again after a loop). Brief requests between prompts do not count,
// so nothing flickers while the user types. Main thread only.
class RWorkingNotice : public QObject {
    Q_OBJECT
public:
    static constexpr int noticeMs = 400;

    // What the session reports now.
    struct Inputs {
        bool busy = false;
        bool executing = false;
        // A request in flight or waiting on background work names its work.
        bool namedActivity = false;
        // Queued work or lines in flight.
        bool workLeft = false;
    };
    using Read = std::function<Inputs()>;
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // Left empty, `clock` is the time since construction.
    explicit RWorkingNotice(Read read, Clock clock = {}, QObject *parent = nullptr);

    bool isWorking() const noexcept { return m_working; }
    void setDelay(int milliseconds) { m_delay = milliseconds; }

    // Follows the inputs after one of them changed; returns whether working
    // changed. The caller emits its own signal first and then
    // workingChanged, so that readers of either see both new.
    bool follow();

signals:
    // Working changed without a call of follow(): the notice delay ran out,
    // or R left its busy spell.
    void workingChanged();

private:
    bool setWorking(bool working);
    void settle();

    Read m_read;
    Clock m_clock;
    int m_delay = noticeMs;
    bool m_working = false;
    // R has been busy since m_spellStart, without a pause: a prompt between
    // two pieces of queued work, the next sent at once, is none.
    bool m_inBusySpell = false;
    qint64 m_spellStart = 0;
    QTimer m_notice;
    // Leaving with work left is settled once the event loop turns: queued
    // work is sent at the prompt that ended the work before it.
    QTimer m_settle;
};

} // namespace vesk
