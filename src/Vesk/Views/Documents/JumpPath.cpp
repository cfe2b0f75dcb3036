/*
 * Turns facts about a document into the strings and the landmark that a jump bar shows. The
 * functions keep no state and do not call each other; the results depend on the arguments alone.
 */
#include "Views/Documents/JumpPath.h"

#include "PathText.h"

namespace vesk::JumpPath {

QStringList components(const std::optional<QUrl> &file, const QString &title, const std::optional<QUrl> &project)
{
    if (!file)
        return {title};
    const QString path = PathText::standardized(file->toLocalFile());
    // The base is the folder above the project, so the project's own name stays in the result:
    // project /work/proj and file /work/proj/R/a.R give base /work and the names proj, R, a.R.
    // Without a project the file's folder takes its place, which gives R, a.R.
    const QString base = PathText::deletingLastComponent(
        project ? PathText::standardized(project->toLocalFile()) : PathText::deletingLastComponent(path));
    // The closing slash makes the match end at a folder boundary, so that /work does not match
    // /workshop. A base that ends in a slash already, such as the root, gets no second one.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    const QString relative =
        !base.isEmpty() && path.startsWith(prefix) ? path.mid(prefix.size()) : PathText::lastComponent(path);
    return PathText::displayName(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<QString> fileFormat(TextFileEncoding encoding, LineEnding lineEnding, bool mixedEndings)
{
    QStringList parts;
    if (encoding != TextFileEncoding::utf8)
        parts.append(encoding.displayName());
    // Mixed endings win over lineEnding, which can name only one kind.
    if (mixedEndings)
        parts.append(QStringLiteral("Mixed"));
    else if (lineEnding != LineEnding::lf)
        parts.append(lineEnding.displayName());
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<OutlineItem> current(const QList<OutlineItem> &items, qint64 cursorLine)
{
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].line <= cursorLine)
            return items[i];
    }
    return std::nullopt;
}

QString menuTitle(const OutlineItem &item)
{
    // A negative level counts as 0, since a string cannot have a negative length; level 2 gives
    // six spaces.
    return QString(int(3 * std::max<qint64>(0, item.level)), QLatin1Char(' ')) + item.title;
}

QString symbol(OutlineItem::Kind kind)
{
    switch (kind) {
    case OutlineItem::Kind::section: return QStringLiteral("number");
    case OutlineItem::Kind::function: return QStringLiteral("function");
    case OutlineItem::Kind::chunk: return QStringLiteral("curlybraces");
    case OutlineItem::Kind::heading: return QStringLiteral("text.alignleft");
    }
    // Reached only by a value outside the four kinds.
    return QStringLiteral("number");
}

} // namespace vesk::JumpPath
