#pragma once

#include <QString>

#include <iosfwd>
#include <utility>

namespace vesk {

// What R is doing, as its session reports it: not started, starting, idle,
// busy, waiting for input, paused in its browser at a level, or stopped
// with the reason.
class RSessionStatus {
public:
    enum class Kind { Debugging, Stopped, NotStarted, Starting, Idle, Busy, WaitingForInput };

    static RSessionStatus debugging(qint64 level) { return RSessionStatus(Kind::Debugging, level, QString()); }
    static RSessionStatus stopped(QString reason) { return RSessionStatus(Kind::Stopped, 0, std::move(reason)); }
    static RSessionStatus notStarted() { return RSessionStatus(Kind::NotStarted, 0, QString()); }
    static RSessionStatus starting() { return RSessionStatus(Kind::Starting, 0, QString()); }
    static RSessionStatus idle() { return RSessionStatus(Kind::Idle, 0, QString()); }
    static RSessionStatus busy() { return RSessionStatus(Kind::Busy, 0, QString()); }
    static RSessionStatus waitingForInput() { return RSessionStatus(Kind::WaitingForInput, 0, QString()); }

    Kind kind() const noexcept { return m_kind; }
    // R is up and can take code (now or after what it is doing).
    static bool isReady(Kind kind) noexcept
    {
        switch (kind) {
        case Kind::Debugging:
        case Kind::Idle:
        case Kind::Busy:
        case Kind::WaitingForInput: return true;
        case Kind::NotStarted:
        case Kind::Starting:
        case Kind::Stopped: return false;
        }
        return false;
    }
    bool isReady() const noexcept { return isReady(m_kind); }
    // R's browser level while debugging, 0 otherwise.
    qint64 level() const noexcept { return m_level; }
    // Why R stopped; empty otherwise.
    const QString &reason() const noexcept { return m_reason; }

    friend bool operator==(const RSessionStatus &, const RSessionStatus &) = default;
    friend void PrintTo(const RSessionStatus &status, std::ostream *os);

private:
    RSessionStatus(Kind kind, qint64 level, QString reason) : m_kind(kind), m_level(level), m_reason(std::move(reason)) {}
    Kind m_kind;
    qint64 m_level;
    QString m_reason;
};

} // namespace vesk
