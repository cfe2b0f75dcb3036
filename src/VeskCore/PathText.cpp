#include "PathText.h"

#include <QDir>
#include <QStringList>

namespace vesk::PathText {

namespace {

QString withoutTrailingSeparators(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

} // namespace

QString expandingTilde(const QString &path, const QString &home)
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return home + path.mid(1);
    return path;
}

QString standardized(const QString &path)
{
    const QString expanded = expandingTilde(path, QDir::homePath());
    const bool absolute = expanded.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString &component : expanded.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..") && absolute) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    if (absolute)
        return QLatin1Char('/') + kept.join(QLatin1Char('/'));
    return kept.isEmpty() ? expanded : kept.join(QLatin1Char('/'));
}

QString lastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSeparators(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString deletingLastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSeparators(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return trimmed.size() > 1 ? QStringLiteral("/") : QString();
    return withoutTrailingSeparators(trimmed.left(slash));
}

QString abbreviatingHome(const QString &path, const QString &home)
{
    const QString base = withoutTrailingSeparators(home);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    if (path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(base.size());
    return path;
}

bool isBidiControl(QChar c)
{
    const char16_t unit = c.unicode();
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069) || unit == 0x200E || unit == 0x200F;
}

namespace {

constexpr char16_t leftToRightMark = 0x200E;

// Whether the first character with a strong direction reads right to left.
bool startsRightToLeft(QStringView text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL: return true;
        case QChar::DirL: return false;
        default: break;
        }
    }
    return false;
}

} // namespace

QString displayName(const QString &name)
{
    // Every control of the name itself shows, a leading mark too: the mark
    // put before a name is never taken for one, so a shown name is not
    // shown again (callers keep the name and the shown text apart).
    QString shown;
    shown.reserve(name.size() + 1);
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit == u'\n' || unit == u'\r' || unit == 0x85 || unit == 0x2028 || unit == 0x2029)
            shown += QChar(0x23CE);
        else if (isBidiControl(c))
            shown += QStringLiteral("\\u") + QString::number(unit, 16).toUpper();
        else
            shown += c;
    }
    // Read from the left whatever its first letter: a view would otherwise
    // lay a name that starts in Hebrew out from the right, "שלום.R" as
    // "R.שלום".
    if (startsRightToLeft(shown))
        shown.prepend(QChar(leftToRightMark));
    return shown;
}

std::optional<QString> moved(const QString &path, const QString &from, const QString &to)
{
    if (path == from)
        return to;
    if (path.startsWith(from + QLatin1Char('/')))
        return to + path.mid(from.size());
    return std::nullopt;
}

} // namespace vesk::PathText
