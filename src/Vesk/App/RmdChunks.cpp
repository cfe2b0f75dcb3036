/*
 * Finds R chunks in one pass over the lines, with a flag for being inside a chunk; the lookup by
 * line number repeats that pass and tests each result.
 */
#include "App/RmdChunks.h"

#include "CharacterClasses.h"

#include <QRegularExpression>
#include <QStringList>

namespace vesk::RmdChunks {

QList<Chunk> all(const QString &text)
{
    static const QRegularExpression opening(QStringLiteral("^```+\\s*\\{[rR][ ,}]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<Chunk> chunks;
    bool inside = false;
    QStringList collected;
    qint64 startLine = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView trimmed = CharacterClasses::trimmedHorizontally(lines[index]);
        if (!inside) {
            if (opening.match(trimmed).hasMatch()) {
                inside = true;
                collected.clear();
                startLine = index + 2;
            }
        } else if (trimmed.startsWith(QLatin1String("```"))) {
            // The closing fence is line index + 1, so the index itself is the last code line:
            // fences at indexes 4 and 7 give 6 to 7, and at 4 and 5 the empty 6 to 5.
            chunks.append(Chunk{collected.join(QLatin1Char('\n')), startLine, index});
            inside = false;
        } else {
            collected.append(lines[index]);
        }
    }
    return chunks;
}

std::optional<Chunk> chunk(qint64 line, const QString &text)
{
    for (const Chunk &candidate : all(text)) {
        if (candidate.startLine - 1 <= line && line <= candidate.endLine + 1)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vesk::RmdChunks
