#pragma once

#include <QString>

#include <ostream>

namespace vesk {

// What one grid cell shows: its text, R's NA, or a placeholder while its
// page is not held.
class CellState {
public:
    enum class Kind { Value, NA, Loading };

    static CellState value(QString text) { return CellState(Kind::Value, std::move(text)); }
    static CellState na() { return CellState(Kind::NA, QString()); }
    static CellState loading() { return CellState(Kind::Loading, QString()); }

    Kind kind() const noexcept { return m_kind; }
    // The text of a value; empty otherwise.
    const QString &text() const noexcept { return m_text; }

    friend bool operator==(const CellState &, const CellState &) = default;
    friend void PrintTo(const CellState &state, std::ostream *os)
    {
        switch (state.m_kind) {
        case Kind::Value: *os << "value(\"" << state.m_text.toStdString() << "\")"; break;
        case Kind::NA: *os << "na"; break;
        case Kind::Loading: *os << "loading"; break;
        }
    }

private:
    CellState(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

} // namespace vesk
