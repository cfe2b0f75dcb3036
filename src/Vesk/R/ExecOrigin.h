#pragma once

#include <QHashFunctions>
#include <QString>

#include <iosfwd>

class QDebug;

namespace vesk {

// Who asked for an execution. Editor and agent origins carry the caller's
// label for the script or agent; console and system origins carry none.
// System code is composed by the application and stays out of the history.
class ExecOrigin {
public:
    enum class Kind { Editor, Agent, Console, System };

    static ExecOrigin editor(const QString &label) { return ExecOrigin(Kind::Editor, label); }
    static ExecOrigin agent(const QString &label) { return ExecOrigin(Kind::Agent, label); }
    static ExecOrigin console() { return ExecOrigin(Kind::Console, QString()); }
    static ExecOrigin system() { return ExecOrigin(Kind::System, QString()); }

    Kind kind() const noexcept { return m_kind; }
    // Empty for console and system.
    const QString &label() const noexcept { return m_label; }

    friend bool operator==(const ExecOrigin &, const ExecOrigin &) = default;

private:
    ExecOrigin(Kind kind, const QString &label) : m_kind(kind), m_label(label) {}

    Kind m_kind;
    QString m_label;
};

size_t qHash(const ExecOrigin &origin, size_t seed = 0) noexcept;
void PrintTo(const ExecOrigin &origin, std::ostream *os);
// The kind's name ("editor", "agent", "console", "system"): the log tells
// who ran code without the script's or the agent's name.
QDebug operator<<(QDebug debug, ExecOrigin::Kind kind);

} // namespace vesk
