#include "Documents/FileNameRules.h"

#include "PathText.h"

#include <QSet>

namespace vesk::FileNameRules {

QString cleaned(const QString &name)
{
    return name.trimmed();
}

std::optional<QString> problem(const QString &name, const QStringList &existing,
                               const std::optional<QString> &current)
{
    const QString trimmed = cleaned(name);
    if (trimmed.isEmpty())
        return QStringLiteral("Enter a name.");
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return QStringLiteral("\u201C%1\u201D is reserved by the system.").arg(PathText::displayName(trimmed));
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char(':')))
        return QStringLiteral("Names can\u2019t contain \u201C/\u201D or \u201C:\u201D.");
    if (trimmed.toUtf8().size() > 255)
        return QStringLiteral("The name is too long.");
    if (current && trimmed == *current)
        return std::nullopt;
    const QString lower = trimmed.toLower();
    // A change of case of the item itself is fine, but where the file
    // system tells case apart the folder may hold another entry of that
    // name, which the move must never take the place of.
    const bool sameAsCurrent = current && current->toLower() == lower;
    for (const QString &other : existing) {
        if (other.toLower() != lower || (sameAsCurrent && other == *current))
            continue;
        return QStringLiteral("\u201C%1\u201D already exists. Choose a different name.").arg(PathText::displayName(trimmed));
    }
    return std::nullopt;
}

std::optional<QString> fileNameFrom(const QString &proposed)
{
    QString name = proposed;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    // A bidirectional control or another hidden character would make the
    // name read as another, or hold what nobody sees.
    const QList<std::pair<qsizetype, qsizetype>> hidden = PathText::hiddenCharacters(name);
    for (auto at = hidden.crbegin(); at != hidden.crend(); ++at)
        name.remove(at->first, at->second);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u':'; });
    name = name.trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    name = name.mid(dots).trimmed();
    // A file name is at most 255 bytes; cut at a character, never inside one.
    while (name.toUtf8().size() > 255)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString uniqueName(const QString &base, const std::optional<QString> &extension, const QStringList &existing)
{
    QSet<QString> taken;
    taken.reserve(existing.size());
    for (const QString &name : existing)
        taken.insert(name.toLower());
    const QString suffix = extension && !extension->isEmpty() ? QLatin1Char('.') + *extension : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate = (n == 1 ? base : base + QLatin1Char(' ') + QString::number(n)) + suffix;
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

} // namespace vesk::FileNameRules
