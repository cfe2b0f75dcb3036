#include "R/RCrashReport.h"

namespace vesk {

namespace {

const QString marker = QStringLiteral(" *** caught ");
const QString actions = QStringLiteral("Possible actions:");
const QString choices = actions + QStringLiteral("\n1: abort (with core dump, if enabled)\n2: normal R exit\n"
                                                 "3: exit R without saving workspace\n4: exit R saving workspace\n");

} // namespace

RCrashReport::Read RCrashReport::read(const QString &text)
{
    Read out;
    if (m_holding) {
        m_held += text;
    } else {
        const QString joined = m_tail + text;
        const qsizetype at = joined.indexOf(marker);
        if (at < 0) {
            out.shown = text;
            m_tail = joined.right(marker.size() - 1);
            return out;
        }
        // What came before the report shows at once; the tail's part of it
        // was shown already. R starts the report on a line of its own.
        qsizetype start = at;
        if (start > m_tail.size() && joined[start - 1] == QLatin1Char('\n'))
            --start;
        const qsizetype before = start - m_tail.size();
        if (before > 0)
            out.shown = text.left(before);
        m_held = joined.mid(start);
        m_holding = true;
        m_tail.clear();
    }
    out.complete = m_held.contains(choices);
    return out;
}

QString RCrashReport::release()
{
    const QString text = std::exchange(m_held, QString());
    m_holding = false;
    m_tail = text.right(marker.size() - 1);
    return text;
}

QString RCrashReport::take()
{
    QString text = std::exchange(m_held, QString());
    m_holding = false;
    m_tail.clear();
    // A report cut before its choices is kept whole.
    if (const qsizetype at = text.indexOf(actions); at >= 0)
        text.truncate(at);
    return text;
}

void RCrashReport::clear()
{
    m_held.clear();
    m_holding = false;
    m_tail.clear();
}

} // namespace vesk
