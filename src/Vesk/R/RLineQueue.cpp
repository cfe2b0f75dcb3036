/*
 * Holds the lines waiting for R in one deque and decides which goes next. Lines are sorted out
 * when they are taken, not when they are pushed, so a line that asks after a ticket can be
 * overtaken by one queued after it. The take methods move lines out and leave the others in their
 * order.
 */
#include "R/RLineQueue.h"

#include <algorithm>

namespace vesk {

bool RLineQueue::asksAfterTicket(const Line &line)
{
    // Only a request can ask after a ticket; executions and raw lines give false.
    const auto *request = std::get_if<RequestLine>(&line);
    return request && request->asksAfterTicket();
}

std::optional<RLineQueue::Line> RLineQueue::takeNext(bool executions)
{
    const auto sendable = [executions](const Line &l) { return executions || !std::holds_alternative<ExecLine>(l); };
    // Two passes: first a sendable line that asks after no ticket, then any sendable one. With a
    // ticket request, an execution and a raw line queued and `executions` false, the calls return
    // the raw line, then the ticket request, then nothing, and the execution stays queued.
    auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line &l) { return sendable(l) && !asksAfterTicket(l); });
    if (it == m_lines.end())
        it = std::find_if(m_lines.begin(), m_lines.end(), sendable);
    if (it == m_lines.end())
        return std::nullopt;
    Line line = std::move(*it);
    m_lines.erase(it);
    return line;
}

namespace {

template<typename T, typename Taken>
std::vector<T> takeWhere(std::deque<RLineQueue::Line> &lines, Taken taken)
{
    std::vector<T> out;
    for (auto it = lines.begin(); it != lines.end();) {
        if (taken(*it)) {
            // `taken` may accept only lines that hold a T, since std::get throws for another
            // alternative. erase() returns the next position, so the iterator moves on only in the
            // other branch.
            out.push_back(std::get<T>(std::move(*it)));
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

} // namespace

std::vector<ExecLine> RLineQueue::takeExecutions()
{
    return takeWhere<ExecLine>(m_lines, [](const Line &l) { return std::holds_alternative<ExecLine>(l); });
}

std::vector<RequestLine> RLineQueue::takeResumes()
{
    return takeWhere<RequestLine>(m_lines, &RLineQueue::asksAfterTicket);
}

int RLineQueue::executions() const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [](const Line &l) { return std::holds_alternative<ExecLine>(l); }));
}

QStringList RLineQueue::code() const
{
    QStringList out;
    for (const Line &line : m_lines) {
        if (const auto *exec = std::get_if<ExecLine>(&line))
            out.append(exec->code);
    }
    return out;
}

int RLineQueue::resumes() const
{
    return int(std::count_if(m_lines.begin(), m_lines.end(), &RLineQueue::asksAfterTicket));
}

QString RLineQueue::resumeActivity() const
{
    for (const Line &line : m_lines) {
        // Lines without an activity are passed over, so the first one that names its work supplies
        // the text.
        if (asksAfterTicket(line) && !std::get<RequestLine>(line).activity.isEmpty())
            return std::get<RequestLine>(line).activity;
    }
    return QString();
}

} // namespace vesk
