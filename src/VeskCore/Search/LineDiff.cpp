#include "Search/LineDiff.h"

#include <QStringView>

#include <vector>

namespace vesk::LineDiff {

namespace {

// Each line with its line feed, the last one without when the text ends
// in none; an empty text has no lines.
std::vector<QStringView> linesOf(const QString &text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed + 1;
        lines.push_back(QStringView(text).mid(start, end - start));
        start = end;
    }
    return lines;
}

struct Match {
    qsizetype a;
    qsizetype b;
};

// The common lines of a[from..] and b[from..] up to the trimmed ends, by
// Myers' greedy search; false when more than `limit` lines differ.
bool commonLines(const std::vector<QStringView> &a, const std::vector<QStringView> &b, qsizetype aFrom,
                 qsizetype aTo, qsizetype bFrom, qsizetype bTo, int limit, std::vector<Match> &out)
{
    const qsizetype n = aTo - aFrom;
    const qsizetype m = bTo - bFrom;
    const qsizetype most = std::min<qsizetype>(n + m, limit);
    const qsizetype offset = most + 1;
    std::vector<qsizetype> v(size_t(2 * offset + 1), 0);
    // The furthest x of every diagonal after each step, to walk back.
    std::vector<std::vector<qsizetype>> trace;
    const auto same = [&](qsizetype x, qsizetype y) { return a[size_t(aFrom + x)] == b[size_t(bFrom + y)]; };
    qsizetype steps = -1;
    for (qsizetype d = 0; d <= most && steps < 0; ++d) {
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])
                              ? v[size_t(offset + k + 1)]
                              : v[size_t(offset + k - 1)] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                steps = d;
                break;
            }
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (steps < 0)
        return false;
    std::vector<Match> reversed;
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = steps; d > 0; --d) {
        const std::vector<qsizetype> &previous = trace[size_t(d - 1)];
        const auto at = [&](qsizetype k) { return previous[size_t(k + d - 1)]; };
        const qsizetype k = x - y;
        const qsizetype previousK = k == -d || (k != d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
        const qsizetype previousX = at(previousK);
        const qsizetype previousY = previousX - previousK;
        // The step went down (a line of `after`) or right (one of
        // `before`); the lines after it up to (x, y) are common.
        const qsizetype snakeX = previousK == k + 1 ? previousX : previousX + 1;
        while (x > snakeX) {
            --x;
            --y;
            reversed.push_back({aFrom + x, bFrom + y});
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        reversed.push_back({aFrom + x, bFrom + y});
    }
    out.insert(out.end(), reversed.rbegin(), reversed.rend());
    return true;
}

} // namespace

QList<SearchEdit> edits(const QString &before, const QString &after, int limit)
{
    const std::vector<QStringView> a = linesOf(before);
    const std::vector<QStringView> b = linesOf(after);
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    qsizetype head = 0;
    while (head < n && head < m && a[size_t(head)] == b[size_t(head)])
        ++head;
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && a[size_t(n - 1 - tail)] == b[size_t(m - 1 - tail)])
        ++tail;

    std::vector<Match> matches;
    for (qsizetype i = 0; i < head; ++i)
        matches.push_back({i, i});
    std::vector<Match> middle;
    if (commonLines(a, b, head, n - tail, head, m - tail, limit, middle))
        matches.insert(matches.end(), middle.begin(), middle.end());
    for (qsizetype i = tail; i > 0; --i)
        matches.push_back({n - i, m - i});
    matches.push_back({n, m});

    // Where each line of `before` starts, in UTF-16 units.
    std::vector<qint64> start(size_t(n) + 1, 0);
    for (qsizetype i = 0; i < n; ++i)
        start[size_t(i) + 1] = start[size_t(i)] + a[size_t(i)].size();
    QList<SearchEdit> out;
    qsizetype ai = 0;
    qsizetype bi = 0;
    for (const Match &match : matches) {
        if (match.a > ai || match.b > bi) {
            QString replacement;
            for (qsizetype j = bi; j < match.b; ++j)
                replacement += b[size_t(j)];
            out.append({TextRange{start[size_t(ai)], start[size_t(match.a)] - start[size_t(ai)]}, replacement});
        }
        ai = match.a + 1;
        bi = match.b + 1;
    }
    return out;
}

} // namespace vesk::LineDiff
