#pragma once

#include "R/ExecLine.h"
#include "R/RawLine.h"
#include "R/RequestLine.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace vesk {

// The lines that wait for R, in the order they go: lines that ask after
// background work wait behind every other line, also lines queued later,
// and executions wait while R's debugger is showing.
class RLineQueue {
public:
    using Line = std::variant<ExecLine, RequestLine, RawLine>;

    void push(Line line) { m_lines.push_back(std::move(line)); }
    // Ahead of everything: a line typed at R's browser, or the end of
    // background work.
    void pushFront(Line line) { m_lines.push_front(std::move(line)); }
    bool isEmpty() const noexcept { return m_lines.empty(); }

    // The next line to send, out of the queue; executions only when
    // `executions`.
    std::optional<Line> takeNext(bool executions);
    // Stop: the queued executions, and the lines that ask after tickets.
    std::vector<ExecLine> takeExecutions();
    std::vector<RequestLine> takeResumes();
    // R's end: everything.
    std::deque<Line> takeAll() { return std::exchange(m_lines, {}); }

    int executions() const;
    // The code of the queued executions, next first.
    QStringList code() const;
    int resumes() const;
    // What the first line asking after a ticket that names its work does.
    QString resumeActivity() const;

    static bool asksAfterTicket(const Line &line);

private:
    std::deque<Line> m_lines;
};

} // namespace vesk
