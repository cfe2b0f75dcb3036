/*
 * Cuts a chunked stream into lines, carrying the text after the last line feed over to the next
 * append().
 */
#include "Agents/LineTail.h"

#include "GraphemeText.h"

namespace vesk {

void LineTail::append(const QString &chunk)
{
    const QString joined = m_partial + chunk;
    qsizetype start = 0;
    for (qsizetype lf = joined.indexOf(u'\n'); lf >= 0; lf = joined.indexOf(u'\n', start)) {
        const QString line = GraphemeText::trimmedBlanks(joined.mid(start, lf - start));
        start = lf + 1;
        if (line.isEmpty())
            continue;
        m_lines.append(GraphemeText::prefix(line, maxLineLength));
        if (m_lines.size() > m_limit)
            m_lines.removeFirst();
    }
    // The chunks "ab" and "c\nd" join to "abc" and "d": "abc" is kept as a line, while "d" waits
    // here untrimmed, as later chunks may extend it.
    m_partial = joined.mid(start);
}

QString LineTail::text() const
{
    QStringList entries = m_lines;
    const QString pending = GraphemeText::trimmedBlanks(m_partial);
    if (!pending.isEmpty())
        entries.append(GraphemeText::prefix(pending, maxLineLength));
    while (entries.size() > m_limit)
        entries.removeFirst();
    return entries.join(u'\n');
}

void LineTail::removeAll()
{
    m_lines.clear();
    m_partial.clear();
}

} // namespace vesk
