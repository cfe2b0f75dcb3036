/*
 * Turns a script's text into its list of landmarks by testing line after line against regular
 * expressions. The scan splits the text at line feeds, tracks in R Markdown whether the current
 * line is inside an R chunk, and hands code lines to a helper that looks for sections and function
 * definitions. A second entry point wraps the scan with a one-entry result guarded by a mutex, so
 * an unchanged text is not scanned again.
 */
#include "RSyntax/Outline.h"

#include "GraphemeText.h"

#include <QRegularExpression>
#include <QStringTokenizer>

#include <mutex>

namespace vesk::Outline {

namespace {

// Unicode properties on: without them PCRE's \s is ASCII only.
QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text), QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression &functionPattern()
{
    static const QRegularExpression re =
        pattern(R"re(^\s*([A-Za-z.][A-Za-z0-9._]*|`[^`]+`)\s*(<-|=)\s*function\s*\()re");
    return re;
}
const QRegularExpression &sectionPattern()
{
    static const QRegularExpression re = pattern(R"re(^(#+)\s*(.*?)\s*(-{4,}|={4,}|#{4,})\s*$)re");
    return re;
}
const QRegularExpression &headingPattern()
{
    static const QRegularExpression re = pattern(R"re(^(#{1,6})\s+(.+)$)re");
    return re;
}
const QRegularExpression &chunkPattern()
{
    static const QRegularExpression re = pattern(R"re(^```+\s*\{[rR][ ,]*([^,}]*))re");
    return re;
}

// Sections are matched on the trimmed line and functions on the raw one. A comment line is
// finished here even when it yields nothing, so a commented-out definition like "# f <-
// function(x)" gives no item.
void scanRLine(const QString &line, const QString &trimmed, qint64 number, QList<OutlineItem> &items)
{
    if (trimmed.startsWith(u'#')) {
        const QRegularExpressionMatch match = sectionPattern().match(trimmed);
        if (!match.hasMatch())
            return;
        // The pattern can leave rule characters in front of the title: "# --- Load ----" captures
        // "--- Load", which becomes "Load".
        const QString title = GraphemeText::trimmed(match.captured(2), [](QChar c) {
            return c == u'-' || c == u'=' || c == u'#' || c == u' ';
        });
        // A bare rule such as "##########" matches with an empty title and is dropped. The level
        // is the number of leading hashes less one: "## Load data ----" gives "Load data" at level
        // 1.
        if (!title.isEmpty())
            items.append({OutlineItem::Kind::section, title, number, qMax<qint64>(match.capturedLength(1) - 1, 0)});
        return;
    }
    // The substring test keeps the pattern off most lines.
    if (!line.contains(QLatin1String("function")))
        return;
    const QRegularExpressionMatch match = functionPattern().match(line);
    if (match.hasMatch())
        items.append({OutlineItem::Kind::function, match.captured(1), number, 0});
}

struct Cache {
    std::mutex mutex;
    bool filled = false;
    QString text;
    RSourceLanguage language = RSourceLanguage::r;
    QList<OutlineItem> items;
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

QList<OutlineItem> scan(const QString &text, RSourceLanguage language)
{
    QList<OutlineItem> items;
    const bool markdown = language == RSourceLanguage::rMarkdown;
    bool insideChunk = false;
    qint64 number = 0;
    for (const QStringView lineView : QStringTokenizer(text, u'\n')) {
        ++number;
        const QString line = lineView.toString();
        const QString trimmed = line.trimmed();
        // A fence line is used up here whichever branch it takes, so it is not tested as code or
        // as a heading. While a chunk is open, the next line that starts with three backticks
        // closes it.
        if (markdown && trimmed.startsWith(QLatin1String("```"))) {
            if (insideChunk) {
                insideChunk = false;
                continue;
            }
            const QRegularExpressionMatch match = chunkPattern().match(trimmed);
            if (match.hasMatch()) {
                // Only a first option with no "=" is the chunk's label:
                // {r, echo=FALSE} is unnamed.
                QString title = GraphemeText::trimmedSpacesAndTabs(match.captured(1));
                if (title.contains(u'='))
                    title.clear();
                if (title.isEmpty())
                    title = QStringLiteral("Chunk at line ") + QString::number(number);
                items.append({OutlineItem::Kind::chunk, title, number, 0});
                insideChunk = true;
            }
            continue;
        }
        if (markdown && !insideChunk) {
            const QRegularExpressionMatch match = headingPattern().match(trimmed);
            if (match.hasMatch())
                items.append({OutlineItem::Kind::heading, match.captured(2), number, match.capturedLength(1) - 1});
            continue;
        }
        scanRLine(line, trimmed, number, items);
    }
    return items;
}

QList<OutlineItem> items(const QString &text, RSourceLanguage language)
{
    Cache &c = cache();
    {
        const std::lock_guard lock(c.mutex);
        if (c.filled && c.language == language && c.text == text)
            return c.items;
    }
    // The scan runs with the lock released, so a long text does not hold up other callers. Two
    // threads may then scan at once, and the later one to finish sets the kept entry; each still
    // returns its own result.
    QList<OutlineItem> result = scan(text, language);
    const std::lock_guard lock(c.mutex);
    c.filled = true;
    c.text = text;
    c.language = language;
    c.items = result;
    return result;
}

} // namespace vesk::Outline
