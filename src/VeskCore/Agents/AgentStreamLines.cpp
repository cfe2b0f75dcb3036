/*
 * Buffers bytes and decodes a line only once its line feed has arrived, so a character split
 * between two chunks stays whole.
 */
#include "Agents/AgentStreamLines.h"

#include <QString>

namespace vesk {

QStringList AgentStreamLines::append(QByteArrayView chunk)
{
    m_buffer.append(chunk);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype lf = m_buffer.indexOf('\n'); lf >= 0; lf = m_buffer.indexOf('\n', start)) {
        const QByteArrayView line(m_buffer.constData() + start, lf - start);
        start = lf + 1;
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    m_buffer.remove(0, start);
    return lines;
}

QStringList AgentStreamLines::finish()
{
    // The added break completes the leftover line; an empty leftover gives nothing.
    return append("\n");
}

} // namespace vesk
