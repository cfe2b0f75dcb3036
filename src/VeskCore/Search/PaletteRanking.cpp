/*
 * Turns a typed query into the rows of a palette. Commands, objects and files come back as indexes
 * into the source lists, in source order and cut at a limit, while help topics are all gathered by
 * prefix and then sorted. Matching has two paths: plain ASCII is compared unit by unit, and other
 * text as lower-cased, composed grapheme clusters. rank() trims the query first, and everything
 * after that works on the trimmed text.
 */
#include "Search/PaletteRanking.h"

#include "GraphemeText.h"
#include "PathText.h"

#include <algorithm>
#include <functional>

namespace vesk::PaletteRanking {

namespace {

// ASCII text without a carriage return: every UTF-16 unit is one
// character, which spares the grapheme breaking on the common case.
bool isPlainAscii(QStringView text)
{
    // A carriage return is refused because CR LF is one grapheme cluster made of two units.
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\r')
            return false;
    }
    return true;
}

char16_t asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

bool asciiMatches(QStringView text, QStringView query)
{
    if (text.contains(query, Qt::CaseInsensitive))
        return true;
    // Taking the earliest place for each character leaves the most text for the rest, so no
    // backtracking is needed. "fnd" is found in "Find in Files", but "sf" is not: the only "s" is
    // the last character.
    qsizetype at = 0;
    for (const QChar wanted : query) {
        const char16_t w = asciiLower(wanted);
        while (at < text.size() && asciiLower(text[at]) != w)
            ++at;
        if (at == text.size())
            return false;
        ++at;
    }
    return true;
}

// Canonically equivalent characters compare equal.
QStringList comparableClusters(const QString &text)
{
    // Composing each cluster makes a precomposed "é" equal to "e" followed by a combining accent.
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
        // Steps past the cluster just used, so a query with a doubled letter needs two of them in
        // the text.
        ++at;
    }
    return true;
}

// The query prepared once for many texts.
class Matcher {
public:
    explicit Matcher(const QString &query)
        : m_query(query), m_plain(isPlainAscii(query)), m_clusters(comparableClusters(query))
    {
        // A query that lower-cases to ASCII (the Kelvin sign does) still
        // takes the fast path against ASCII texts.
        if (!m_plain) {
            QString lowered;
            for (const QString &cluster : std::as_const(m_clusters))
                lowered += cluster;
            // Equal sizes mean that each cluster is a single unit, which the unit-by-unit
            // comparison relies on.
            if (lowered.size() == m_clusters.size() && isPlainAscii(lowered))
                m_asciiQuery = lowered;
        }
    }
    bool operator()(const QString &text) const
    {
        if (isPlainAscii(text)) {
            if (m_plain)
                return asciiMatches(text, m_query);
            // An ASCII text holds no other character.
            return m_asciiQuery && asciiMatches(text, *m_asciiQuery);
        }
        // An ASCII query comes here too when the text is not ASCII. Whole clusters are compared,
        // so "cafe" does not match "café".
        const QStringList clusters = comparableClusters(text);
        return containsRun(clusters, m_clusters) || containsInOrder(clusters, m_clusters);
    }

private:
    QString m_query;
    bool m_plain;
    QStringList m_clusters;
    std::optional<QString> m_asciiQuery;
};

// The topic begins with the query, ending on a character boundary.
bool hasPrefix(const QString &topic, const QString &query)
{
    // Case counts here, unlike in Matcher.
    if (!topic.startsWith(query))
        return false;
    if (topic.size() == query.size() || isPlainAscii(topic))
        return true;
    // The query "e" is a prefix by units of a topic starting with "e" and a combining accent, but
    // the topic's first cluster is two units long against the query's one, so it is refused.
    return GraphemeText::prefix(topic, GraphemeText::count(query)).size() == query.size();
}

// Ordinal order over the Unicode scalars of the composed form, so astral
// characters sort after every BMP one as they do by code point.
bool orderedBefore(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C).toUcs4() < b.normalized(QString::NormalizationForm_C).toUcs4();
}

// Returns indexes rather than texts and stops at `limit` matches, so later texts are not examined.
// `key` changes only what is matched; the index still points at the full text.
QList<qsizetype> firstMatching(const QStringList &texts, const QString &query, qsizetype limit,
                               const std::function<QString(const QString &)> &key = {})
{
    QList<qsizetype> picked;
    const Matcher matcher(query);
    for (qsizetype i = 0; i < texts.size() && picked.size() < limit; ++i) {
        if (matcher(key ? key(texts[i]) : texts[i]))
            picked.append(i);
    }
    return picked;
}

} // namespace

bool matches(const QString &text, const QString &query)
{
    return Matcher(query)(text);
}

Rows rank(const QString &query, const Sources &sources)
{
    Rows rows;
    rows.query = GraphemeText::trimmedSpacesAndTabs(query);
    const QString &q = rows.query;
    if (q.isEmpty()) {
        // Without a query only the first commands are offered, and the return below skips the
        // other sections.
        for (qsizetype i = 0; i < qMin(sources.commandTitles.size(), commandLimitWithoutQuery); ++i)
            rows.commands.append(i);
        return rows;
    }

    rows.commands = firstMatching(sources.commandTitles, q, commandLimit);
    rows.objects = firstMatching(sources.objectNames, q, objectLimit);
    // The object of exactly that name leads its section, wherever it stands.
    if (const qsizetype exact = sources.objectNames.indexOf(q); exact >= 0) {
        // The exact object may lie beyond the limit and be absent from the list. Removing it first
        // prevents a duplicate; if it was absent, the list can now be one too long and the last
        // row gives way.
        rows.objects.removeOne(exact);
        rows.objects.prepend(exact);
        if (rows.objects.size() > objectLimit)
            rows.objects.removeLast();
        // Only a contiguous occurrence in a listed command keeps the commands ahead; letters
        // merely found in order do not count.
        const bool commandHasQuery = std::any_of(rows.commands.cbegin(), rows.commands.cend(), [&](qsizetype i) {
            return sources.commandTitles[i].contains(q, Qt::CaseInsensitive);
        });
        rows.objectsFirst = !commandHasQuery;
    }
    // Only the file name is matched, so a folder name in the path brings nothing in.
    rows.files = firstMatching(sources.filePaths, q, fileLimit, &PathText::lastComponent);

    // The gathered position breaks ties, so the partial sort keeps the
    // gathered order of equal topics as a stable sort would.
    struct Candidate {
        // Points into `sources`, which must stay unchanged until the kept rows are copied out
        // below.
        const QString *topic;
        const QString *package;
        // Counted in characters, not UTF-16 units, so accents written as combining marks do not
        // push a topic down.
        qsizetype length;
        bool plain;
        qsizetype gathered;
    };
    QList<Candidate> candidates;
    for (auto it = sources.topics.cbegin(); it != sources.topics.cend(); ++it) {
        for (const QString &topic : it.value()) {
            if (!hasPrefix(topic, q))
                continue;
            const bool plain = isPlainAscii(topic);
            candidates.append({&topic, &it.key(), plain ? topic.size() : GraphemeText::count(topic), plain,
                               candidates.size()});
        }
    }
    // partial_sort must not be given a middle beyond the end, so fewer candidates than the limit
    // lower the count.
    const qsizetype kept = qMin(candidates.size(), helpLimit);
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(),
                      [](const Candidate &a, const Candidate &b) {
                          // Shorter topics are closer to what was typed: for "me", "mean" comes
                          // before "median".
                          if (a.length != b.length)
                              return a.length < b.length;
                          // For two ASCII topics the unit order is already the code point order,
                          // which spares composing and converting both strings.
                          if (const int order = QStringView(*a.topic).compare(QStringView(*b.topic)); order != 0)
                              return a.plain && b.plain ? order < 0 : orderedBefore(*a.topic, *b.topic);
                          return a.gathered < b.gathered;
                      });
    for (qsizetype i = 0; i < kept; ++i)
        rows.help.append({*candidates[i].topic, *candidates[i].package});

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
    // The first class wins over the type. Classes "data.frame" and "tbl" with the dimensions "3 x
    // 2" give "data.frame · 3 x 2".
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

// Prints indexes, not titles, as in "commands [0, 3]", so the output has to be read beside the
// Sources that were ranked.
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
    *os << "]" << (rows.ask ? " ask" : "") << (rows.objectsFirst ? " objects first" : "");
}

} // namespace vesk::PaletteRanking
