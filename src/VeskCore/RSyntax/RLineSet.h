#pragma once

#include <QList>
#include <QtGlobal>

#include <ostream>

namespace vesk {

// An ordered set of line numbers, stored as sorted, disjoint, non-adjacent
// half-open runs, so marking a whole buffer costs one entry.
class RLineSet {
public:
    struct Run {
        qint64 lower = 0;
        qint64 upper = 0;

        friend constexpr bool operator==(const Run &, const Run &) = default;
    };

    bool isEmpty() const noexcept { return m_runs.isEmpty(); }
    qint64 count() const noexcept;
    bool contains(qint64 line) const noexcept;
    // The smallest member; the set must not be empty.
    qint64 first() const noexcept { return m_runs.first().lower; }
    const QList<Run> &runs() const noexcept { return m_runs; }
    QList<qint64> toList() const;

    void insert(qint64 lower, qint64 upper);
    void insert(qint64 line) { insert(line, line + 1); }
    void remove(qint64 line);
    void clear() { m_runs.clear(); }

    // After the lines line + 1 … line + removed were replaced by `inserted`
    // lines: members below line + 1 stay, members of removed lines go, later
    // members move by inserted − removed.
    void renumber(qint64 line, qint64 removed, qint64 inserted);

    friend bool operator==(const RLineSet &, const RLineSet &) = default;

private:
    QList<Run> m_runs;
};

inline void PrintTo(const RLineSet &set, std::ostream *os)
{
    *os << "{";
    for (qsizetype i = 0; i < set.runs().size(); ++i)
        *os << (i ? ", " : "") << set.runs()[i].lower << "..<" << set.runs()[i].upper;
    *os << "}";
}

} // namespace vesk
