/*
 * Keeps line numbers as half-open runs in ascending order, with a gap between neighbours, so a
 * lookup is a binary search over the run ends. Inserting merges runs, removing trims or splits
 * one, and renumbering rebuilds the list after an edit. Each leaves no empty or touching runs,
 * which the searches and the member-wise equality rely on.
 */
#include "RSyntax/RLineSet.h"

#include <algorithm>

namespace vesk {

qint64 RLineSet::count() const noexcept
{
    qint64 n = 0;
    for (const Run &run : m_runs)
        n += run.upper - run.lower;
    return n;
}

bool RLineSet::contains(qint64 line) const noexcept
{
    // The first run that ends after the line.
    const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), line,
                                     [](qint64 l, const Run &run) { return l < run.upper; });
    return it != m_runs.cend() && it->lower <= line;
}

QList<qint64> RLineSet::toList() const
{
    QList<qint64> lines;
    for (const Run &run : m_runs)
        for (qint64 l = run.lower; l < run.upper; ++l)
            lines.append(l);
    return lines;
}

void RLineSet::insert(qint64 lower, qint64 upper)
{
    if (upper <= lower)
        return;
    // Runs that touch or overlap [lower, upper) merge into one.
    auto first = std::lower_bound(m_runs.begin(), m_runs.end(), lower,
                                  [](const Run &run, qint64 l) { return run.upper < l; });
    auto last = first;
    while (last != m_runs.end() && last->lower <= upper) {
        lower = std::min(lower, last->lower);
        upper = std::max(upper, last->upper);
        ++last;
    }
    // Taken as an index because erasing may invalidate `first`. Inserting 5..<7 into {2..<5,
    // 7..<9} erases both runs and leaves 2..<9.
    const qsizetype at = first - m_runs.begin();
    m_runs.erase(first, last);
    m_runs.insert(at, Run{lower, upper});
}

void RLineSet::remove(qint64 line)
{
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), line,
                                     [](qint64 l, const Run &run) { return l < run.upper; });
    if (it == m_runs.end() || it->lower > line)
        return;
    if (it->lower == line && it->upper == line + 1) {
        m_runs.erase(it);
    } else if (it->lower == line) {
        ++it->lower;
    } else if (it->upper == line + 1) {
        --it->upper;
    } else {
        // Copied before the upper end is cut: removing 4 from 2..<8 leaves 2..<4 and 5..<8.
        const Run tail{line + 1, it->upper};
        it->upper = line;
        m_runs.insert(it + 1, tail);
    }
}

void RLineSet::renumber(qint64 line, qint64 removed, qint64 inserted)
{
    const qint64 keepBelow = line + 1;
    const qint64 dropBelow = line + 1 + removed;
    const qint64 shift = inserted - removed;
    QList<Run> runs;
    runs.reserve(m_runs.size() + 1);
    // Skips empty pieces and joins those that meet once the lines between them are gone.
    const auto append = [&runs](qint64 lower, qint64 upper) {
        if (upper <= lower)
            return;
        if (!runs.isEmpty() && runs.last().upper >= lower)
            runs.last().upper = std::max(runs.last().upper, upper);
        else
            runs.append(Run{lower, upper});
    };
    for (const Run &run : m_runs) {
        append(run.lower, std::min(run.upper, keepBelow));
        append(std::max(run.lower, dropBelow) + shift, run.upper + shift);
    }
    m_runs = std::move(runs);
}

} // namespace vesk
