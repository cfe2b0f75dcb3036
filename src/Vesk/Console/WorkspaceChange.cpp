/*
 * Compares R objects from before and after a command and words the differences as short
 * descriptions. Both forms of diff() use the same helpers: addedDetail() describes a new object,
 * changeDetail() compares an object's two states, and a removed object gets no detail. An object
 * present on both sides is reported when changeDetail() returns a text and left out otherwise, so
 * that function decides what counts as a change. Lengths and dimensions go through count() first,
 * which leaves the later arithmetic with non-negative 64-bit integers.
 */
#include "Console/WorkspaceChange.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vesk {

namespace {

const QString arrow = QStringLiteral(" \u2192 ");
const QString times = QStringLiteral(" \u00d7 ");

// R reports lengths and dimensions as doubles. Only a finite, non-negative
// value below 2^63 may become an integer (converting anything else is
// undefined behaviour); other values count as unknown.
std::optional<qint64> count(double value)
{
    // The bound is 2^63 itself, compared with >= because the largest qint64, 2^63 - 1, has no
    // exact double.
    if (!std::isfinite(value) || value < 0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(value));
}

std::optional<qint64> lengthOf(const REnvObject &object)
{
    return object.length ? count(*object.length) : std::nullopt;
}

// The dimensions, absent when R gave none or any of them is unusable.
std::optional<QList<qint64>> dimensionsOf(const REnvObject &object)
{
    // An absent list and an unusable one look the same to callers, which then fall back to the
    // length or the label.
    if (!object.dim)
        return std::nullopt;
    QList<qint64> dimensions;
    for (const double value : *object.dim) {
        const std::optional<qint64> whole = count(value);
        if (!whole)
            return std::nullopt;
        dimensions.append(*whole);
    }
    return dimensions;
}

// The first class stands for the object, then its type. The result is empty when R gave neither,
// and callers test for that.
QString label(const REnvObject &object)
{
    if (!object.classes.isEmpty())
        return object.classes.first();
    return object.type.value_or(QString());
}

// The summary on one line, cut to 23 user-perceived characters and "…"
// when it has 25 or more.
QString shortValue(const QString &summary)
{
    // Line feeds become spaces one for one, so a summary of several lines still fits a one-line
    // description.
    QString flat = summary;
    flat.replace(u'\n', u' ');
    // No text has more user-perceived characters than UTF-16 units: a
    // short one needs no count (a command may add ten thousand values).
    if (flat.size() < 25)
        return flat;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, flat);
    qsizetype characters = 0;
    qsizetype cutAt = -1;
    // The cut position is noted at the 23rd character but used only once a 25th is found. A text
    // of 24 stays whole, since 23 and the ellipsis would be just as long; one of 30 becomes its
    // first 23 and the ellipsis.
    while (finder.toNextBoundary() >= 0) {
        ++characters;
        if (characters == 23)
            cutAt = finder.position();
        if (characters == 25)
            return flat.left(cutAt) + QChar(0x2026);
    }
    return flat;
}

// Expects a nonzero n, as zero would get the minus sign. With the unit "col", 1 gives "+1 col" and
// -2 gives "−2 cols", written with the true minus sign U+2212.
QString signedCount(qint64 n, const QString &unit)
{
    const qint64 magnitude = n < 0 ? -n : n;
    return (n > 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + QString::number(magnitude) + u' ' + unit
        + (magnitude == 1 ? QString() : QStringLiteral("s"));
}

bool isSingleValue(const REnvObject &object)
{
    // An unknown length compares unequal to 1, so such an object does not count as a single value.
    return object.kind == REnvObject::Kind::Value && lengthOf(object) == 1;
}

// Tries the most telling difference first: label, then dimensions or length, then content. The
// order matters because the first match returns. An absent result makes diff() drop the object, so
// a table whose values changed but whose label and dimensions did not is not listed.
std::optional<QString> changeDetail(const REnvObject &from, const REnvObject &to, const QLocale &locale)
{
    const QString oldLabel = label(from);
    const QString newLabel = label(to);
    // An empty label on either side means unknown, not different, and the comparison moves on.
    if (oldLabel != newLabel && !oldLabel.isEmpty() && !newLabel.isEmpty())
        return oldLabel + arrow + newLabel;

    const std::optional<QList<qint64>> oldDimensions = dimensionsOf(from);
    const std::optional<QList<qint64>> newDimensions = dimensionsOf(to);
    if (oldDimensions && newDimensions) {
        if (oldDimensions->size() == 2 && newDimensions->size() == 2 && *oldDimensions != *newDimensions) {
            const qint64 oldRows = oldDimensions->at(0), oldColumns = oldDimensions->at(1);
            const qint64 newRows = newDimensions->at(0), newColumns = newDimensions->at(1);
            // With the columns equal, the rows must differ, because the two lists were found
            // unequal. 100 by 3 becoming 80 by 3 reads "100 → 80 rows".
            if (oldColumns == newColumns)
                return locale.toString(oldRows) + arrow + locale.toString(newRows)
                    + (newRows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
            // Both differ here: 100 by 3 becoming 80 by 4 reads "100 × 3 → 80 × 4". Rows are
            // grouped by the locale, columns are not.
            if (oldRows != newRows)
                return locale.toString(oldRows) + times + QString::number(oldColumns) + arrow
                    + locale.toString(newRows) + times + QString::number(newColumns);
            // Both are below 2^63 and not negative, so the difference fits.
            return signedCount(newColumns - oldColumns, QStringLiteral("col"));
        }
    } else if (!newDimensions) {
        // Lengths are compared when the new object has no usable dimensions, whatever the old one
        // had. Both must be known, so a missing length is never shown as a change.
        const std::optional<qint64> oldLength = lengthOf(from);
        const std::optional<qint64> newLength = lengthOf(to);
        if (oldLength && newLength && *oldLength != *newLength)
            return QStringLiteral("length ") + locale.toString(*oldLength) + arrow + locale.toString(*newLength);
    }

    // Functions end here either way, so their summaries are never quoted as values. Comparing the
    // optionals also counts a summary that appeared or vanished as a new definition.
    if (to.kind == REnvObject::Kind::Function) {
        if (from.summary != to.summary)
            return QStringLiteral("new definition");
        return std::nullopt;
    }
    // Only the new object has to be a single value; a known difference in length has already
    // returned above.
    if (isSingleValue(to) && from.summary && to.summary && *from.summary != *to.summary)
        return shortValue(*from.summary) + arrow + shortValue(*to.summary);
    return std::nullopt;
}

// Prefers label and dimensions for two-dimensional objects, then the value itself for single ones,
// then the bare label. Unlike a changed object, an added one is still listed when this returns
// nothing.
std::optional<QString> addedDetail(const REnvObject &object, const QLocale &locale)
{
    const std::optional<QList<qint64>> dimensions = dimensionsOf(object);
    if (dimensions && dimensions->size() == 2) {
        if (const std::optional<QString> text = object.dimensionText(locale))
            return label(object) + QStringLiteral(" \u00b7 ") + *text;
    }
    if (isSingleValue(object) && object.summary)
        return shortValue(*object.summary);
    const QString text = label(object);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isDataKind(REnvObject::Kind kind)
{
    return kind == REnvObject::Kind::Data || kind == REnvObject::Kind::List;
}

QString kindName(WorkspaceChange::Kind kind)
{
    // Has no default case, so compilers can warn about an enumerator added without a name. These
    // words become part of id().
    switch (kind) {
    case WorkspaceChange::Kind::Added: return QStringLiteral("added");
    case WorkspaceChange::Kind::Removed: return QStringLiteral("removed");
    case WorkspaceChange::Kind::Changed: return QStringLiteral("changed");
    }
    return QString();
}

} // namespace

QString WorkspaceChange::id() const
{
    return kindName(kind) + u'-' + name;
}

QList<WorkspaceChange> WorkspaceChange::diff(const QList<REnvObject> &oldListing,
                                             const QList<REnvObject> &newListing, const QLocale &locale)
{
    // The same names in the same order (a loop that changed every object)
    // compare pair by pair, with no index.
    const bool sameNames = oldListing.size() == newListing.size()
        && std::equal(oldListing.cbegin(), oldListing.cend(), newListing.cbegin(),
                      [](const REnvObject &a, const REnvObject &b) { return a.name == b.name; });
    // With equal names in equal order nothing was added or removed, so this path yields changes
    // alone.
    if (sameNames) {
        QList<WorkspaceChange> changes;
        changes.reserve(newListing.size());
        for (qsizetype i = 0; i < newListing.size(); ++i) {
            const REnvObject &object = newListing[i];
            if (std::optional<QString> detail = changeDetail(oldListing[i], object, locale))
                changes.append(WorkspaceChange{Kind::Changed, object.name, std::move(detail), isDataKind(object.kind)});
        }
        return changes;
    }
    // Either side may hold ten thousand objects and the other none: what
    // is not needed is not indexed.
    QHash<QString, const REnvObject *> oldByName;
    // The index holds pointers into oldListing, which must stay unmodified while they are used.
    // Should a name occur twice, the first object wins. With no new objects nothing is looked up,
    // so it stays empty.
    if (!newListing.isEmpty()) {
        oldByName.reserve(oldListing.size());
        for (const REnvObject &object : oldListing)
            if (!oldByName.contains(object.name))
                oldByName.insert(object.name, &object);
    }
    QSet<QString> newNames;
    // Needed only by the removal loop, which does nothing when the old listing is empty.
    if (!oldListing.isEmpty()) {
        newNames.reserve(newListing.size());
        for (const REnvObject &object : newListing)
            newNames.insert(object.name);
    }

    QList<WorkspaceChange> changes;
    // A new object yields at most one entry. Room for removals is reserved when the new listing is
    // empty and every old object is certain to be one; otherwise the list grows as needed.
    changes.reserve(newListing.size() + (newListing.isEmpty() ? oldListing.size() : 0));
    for (const REnvObject &object : newListing) {
        const bool isData = isDataKind(object.kind);
        if (const auto found = oldByName.constFind(object.name); found != oldByName.constEnd()) {
            if (std::optional<QString> detail = changeDetail(**found, object, locale))
                changes.append(WorkspaceChange{Kind::Changed, object.name, std::move(detail), isData});
        } else {
            changes.append(WorkspaceChange{Kind::Added, object.name, addedDetail(object, locale), isData});
        }
    }
    for (const REnvObject &object : oldListing) {
        if (!newNames.contains(object.name))
            changes.append(WorkspaceChange{Kind::Removed, object.name, std::nullopt, false});
    }
    return changes;
}

QList<WorkspaceChange> WorkspaceChange::diff(const QList<REnvChange> &changes, const QLocale &locale)
{
    QList<WorkspaceChange> result;
    result.reserve(changes.size());
    for (const REnvChange &change : changes) {
        // A change must have at least one side: without an after, before is read unchecked.
        if (!change.after) {
            result.append(WorkspaceChange{Kind::Removed, change.before->name, std::nullopt, false});
            continue;
        }
        const REnvObject &object = *change.after;
        const bool isData = isDataKind(object.kind);
        if (!change.before) {
            result.append(WorkspaceChange{Kind::Added, object.name, addedDetail(object, locale), isData});
        } else if (std::optional<QString> detail = changeDetail(*change.before, object, locale)) {
            result.append(WorkspaceChange{Kind::Changed, object.name, std::move(detail), isData});
        }
    }
    return result;
}

size_t qHash(const WorkspaceChange &change, size_t seed) noexcept
{
    // Covers the same fields as the equality operator, so equal changes hash alike. Whether a
    // detail exists is hashed separately, which tells an absent detail from an empty one.
    return qHashMulti(seed, static_cast<int>(change.kind), change.name, change.detail.has_value(),
                      change.detail.value_or(QString()), change.isData);
}

void PrintTo(const WorkspaceChange &change, std::ostream *out)
{
    *out << "WorkspaceChange{" << change.id().toStdString() << ", "
         << (change.detail ? '"' + change.detail->toStdString() + '"' : std::string("no detail"))
         << (change.isData ? ", data" : "") << "}";
}

} // namespace vesk
