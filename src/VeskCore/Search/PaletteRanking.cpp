#include "Search/PaletteRanking.h"

#include "Agents/GraphemeText.h"
#include "Documents/PathText.h"

#include <algorithm>
#include <functional>

namespace vesk::PaletteRanking {

namespace {

// Canonically equivalent characters compare equal.
QStringList comparableClusters(const QString &text)
{
    QStringList clusters = GraphemeText::clusters(text.toLower());
    for (QString &cluster : clusters)
        cluster = cluster.normalized(QString::NormalizationForm_C);
    return clusters;
}

bool containsRun(const QStringList &text, const QStringList &query)
{
    if (query.size() > text.size())
        return false;
    for (qsizetype start = 0; start + query.size() <= text.size(); ++start) {
        if (std::equal(query.cbegin(), query.cend(), text.cbegin() + start))
            return true;
    }
    return false;
}

bool containsInOrder(const QStringList &text, const QStringList &query)
{
    qsizetype at = 0;
    for (const QString &wanted : query) {
        while (at < text.size() && text[at] != wanted)
            ++at;
        if (at == text.size())
            return false;
        ++at;
    }
    return true;
}

// The topic begins with the query, ending on a character boundary.
bool hasPrefix(const QString &topic, const QString &query)
{
    if (!topic.startsWith(query))
        return false;
    if (topic.size() == query.size())
        return true;
    return GraphemeText::prefix(topic, GraphemeText::count(query)).size() == query.size();
}

// Ordinal order over Unicode scalars of the composed form, so astral
// characters sort after every BMP one as they do by code point.
QList<uint> orderKey(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

QList<qsizetype> firstMatching(const QStringList &texts, const QString &query, qsizetype limit,
                               const std::function<QString(const QString &)> &key = {})
{
    QList<qsizetype> picked;
    const QStringList wanted = comparableClusters(query);
    for (qsizetype i = 0; i < texts.size() && picked.size() < limit; ++i) {
        const QStringList text = comparableClusters(key ? key(texts[i]) : texts[i]);
        if (containsRun(text, wanted) || containsInOrder(text, wanted))
            picked.append(i);
    }
    return picked;
}

} // namespace

bool matches(const QString &text, const QString &query)
{
    const QStringList t = comparableClusters(text);
    const QStringList q = comparableClusters(query);
    return containsRun(t, q) || containsInOrder(t, q);
}

Rows rank(const QString &query, const Sources &sources)
{
    Rows rows;
    rows.query = GraphemeText::trimmedSpacesAndTabs(query);
    const QString &q = rows.query;
    if (q.isEmpty()) {
        for (qsizetype i = 0; i < qMin(sources.commandTitles.size(), commandLimitWithoutQuery); ++i)
            rows.commands.append(i);
        return rows;
    }

    rows.commands = firstMatching(sources.commandTitles, q, commandLimit);
    rows.objects = firstMatching(sources.objectNames, q, objectLimit);
    rows.files = firstMatching(sources.filePaths, q, fileLimit, &PathText::lastComponent);

    struct Candidate {
        HelpTopic pair;
        qsizetype length;
        QList<uint> key;
    };
    QList<Candidate> candidates;
    for (auto it = sources.topics.cbegin(); it != sources.topics.cend(); ++it) {
        for (const QString &topic : it.value()) {
            if (hasPrefix(topic, q))
                candidates.append({{topic, it.key()}, GraphemeText::count(topic), orderKey(topic)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.length != b.length)
            return a.length < b.length;
        return a.key < b.key;
    });
    for (qsizetype i = 0; i < qMin(candidates.size(), helpLimit); ++i)
        rows.help.append(candidates[i].pair);

    rows.ask = true;
    return rows;
}

QString fileSubtitle(const QString &path, const QString &home)
{
    return PathText::abbreviatingHome(PathText::deletingLastComponent(path), home);
}

QString objectSubtitle(const QStringList &classes, const std::optional<QString> &type,
                       const std::optional<QString> &dimensionText)
{
    QString subtitle = !classes.isEmpty() ? classes.first() : type.value_or(QString());
    if (dimensionText)
        subtitle += QStringLiteral(" \u00b7 ") + *dimensionText;
    return subtitle;
}

QString askAnalystTitle(const QString &query)
{
    return QStringLiteral("Ask the Analyst: \u201c") + query + u'\u201d';
}

QString askTutorTitle(const QString &query)
{
    return QStringLiteral("Ask the Tutor: \u201c") + query + u'\u201d';
}

void PrintTo(const HelpTopic &topic, std::ostream *os)
{
    *os << topic.package.toStdString() << "::" << topic.topic.toStdString();
}

void PrintTo(const Rows &rows, std::ostream *os)
{
    const auto list = [os](const char *name, const QList<qsizetype> &items) {
        *os << name << " [";
        for (qsizetype i = 0; i < items.size(); ++i)
            *os << (i ? ", " : "") << items[i];
        *os << "] ";
    };
    *os << "query \"" << rows.query.toStdString() << "\" ";
    list("commands", rows.commands);
    list("objects", rows.objects);
    list("files", rows.files);
    *os << "help [";
    for (qsizetype i = 0; i < rows.help.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(rows.help[i], os);
    }
    *os << "]" << (rows.ask ? " ask" : "");
}

} // namespace vesk::PaletteRanking
