/*
 * Works on path strings alone: it normalizes them, splits them, shortens the home folder and
 * rebases them after a move, with "/" as the separator. The second half prepares names for
 * display. There hiddenCharacters() finds the characters that have no glyph of their own, and
 * displayName() walks the name alongside that list, writes those characters out as escapes and
 * replaces line breaks. Only standardized() asks the system for anything, the home folder's path.
 */
#include "PathText.h"

#include <QDir>
#include <QStringList>

namespace vesk::PathText {

namespace {

QString withoutTrailingSeparators(const QString &path)
{
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "///" becomes "/", and "/a//" becomes "/a".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

} // namespace

QString expandingTilde(const QString &path, const QString &home)
{
    // "~ann/x" names another user's home and stays as it is. The cut after the tilde keeps the
    // slash, so "~/x" with the home "/h" gives "/h/x".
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
        // Empty components come from repeated, leading and trailing separators: "/a//b/./../c/"
        // ends as "/a/c".
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        // In a relative path ".." is kept as a component, since what it climbs out of is unknown:
        // "../a" stays "../a". In an absolute one it stops at the root, so "/../a" gives "/a".
        if (component == QLatin1String("..") && absolute) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    if (absolute)
        return QLatin1Char('/') + kept.join(QLatin1Char('/'));
    // An empty path or "." leaves no components; the text is returned as it came rather than as an
    // empty string made from ".".
    return kept.isEmpty() ? expanded : kept.join(QLatin1Char('/'));
}

QString lastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSeparators(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a separator the index is -1, so the cut starts at 0 and takes the whole text.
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
    // Trimmed again for repeated separators: "/a//b" is cut to "/a/" and returned as "/a".
    return withoutTrailingSeparators(trimmed.left(slash));
}

QString abbreviatingHome(const QString &path, const QString &home)
{
    const QString base = withoutTrailingSeparators(home);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    // The path differs from the base here, so one that starts with it is longer and the index is
    // in range.
    if (path.startsWith(base) && path.at(base.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(base.size());
    return path;
}

namespace {

constexpr char16_t leftToRightMark = 0x200E;

// Whether the first character with a strong direction reads right to left.
bool startsRightToLeft(QStringView text)
{
    // Digits, spaces and punctuation have no strong direction and are passed over; a text of
    // nothing else counts as left to right.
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

// Format characters and Unicode's other default-ignorable code points.
bool isFormatOrIgnorable(char32_t c)
{
    // The category covers most of these; the list adds code points filed elsewhere, such as
    // variation selectors (marks) and Hangul fillers (letters).
    if (QChar::category(c) == QChar::Other_Format)
        return true;
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5)
           || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF
           || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3)
           || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The blocks emoji are drawn from, near enough for telling an emoji's
// joiner from a hidden one.
bool isPictograph(char32_t c)
{
    return (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF) || c == 0x00A9 || c == 0x00AE
           || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D;
}

} // namespace

QList<std::pair<qsizetype, qsizetype>> hiddenCharacters(QStringView name)
{
    struct Point {
        qsizetype at;
        qsizetype length;
        char32_t value;
    };
    // Whole code points are needed to look at neighbours, while the result counts UTF-16 units, so
    // each point keeps its position and length. An unpaired surrogate becomes a point of its own.
    QList<Point> points;
    for (qsizetype i = 0; i < name.size();) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            points.append({i, 2, QChar::surrogateToUcs4(unit, name[i + 1].unicode())});
            i += 2;
        } else {
            points.append({i, 1, unit});
            ++i;
        }
    }
    QList<std::pair<qsizetype, qsizetype>> hidden;
    for (qsizetype k = 0; k < points.size(); ++k) {
        const char32_t c = points[k].value;
        if (!isFormatOrIgnorable(c))
            continue;
        // The pictograph an emoji's selector or joiner follows, past its
        // own selector and skin tone.
        qsizetype base = k - 1;
        const auto modifies = [](char32_t v) { return v == 0xFE0F || (v >= 0x1F3FB && v <= 0x1F3FF); };
        // For U+2764 U+FE0F U+200D U+1F525 the joiner at 2 steps back over the selector at 1 to
        // the heart at 0. With a pictograph on both sides it is not reported; between "a" and "b"
        // it is.
        while (base >= 0 && modifies(points[base].value))
            --base;
        const bool afterPictograph = base >= 0 && isPictograph(points[base].value);
        if ((c == 0xFE0F || c == 0xFE0E) && k > 0 && isPictograph(points[k - 1].value))
            continue;
        if (c == 0x200D && afterPictograph && k + 1 < points.size() && isPictograph(points[k + 1].value))
            continue;
        hidden.append({points[k].at, points[k].length});
    }
    return hidden;
}

QString displayName(const QString &name)
{
    // Every control of the name itself shows, a leading mark too: the mark
    // put before a name is never taken for one, so a shown name is not
    // shown again (callers keep the name and the shown text apart).
    const QList<std::pair<qsizetype, qsizetype>> hidden = hiddenCharacters(name);
    QString shown;
    shown.reserve(name.size() + 1);
    qsizetype next = 0;
    for (qsizetype i = 0; i < name.size();) {
        // The hidden characters come in ascending order, so one running index is enough to match
        // them.
        if (next < hidden.size() && hidden[next].first == i) {
            const qsizetype length = hidden[next].second;
            const char32_t value = length == 2 ? QChar::surrogateToUcs4(name[i], name[i + 1]) : name[i].unicode();
            shown += QStringLiteral("\\u") + QStringLiteral("%1").arg(uint(value), 4, 16, QLatin1Char('0')).toUpper();
            i += length;
            ++next;
            continue;
        }
        const char16_t unit = name[i].unicode();
        // None of these is in the hidden list, so they arrive here unescaped. CR followed by LF
        // gives two signs.
        if (unit == u'\n' || unit == u'\r' || unit == 0x85 || unit == 0x2028 || unit == 0x2029)
            shown += QChar(0x23CE);
        else
            shown += name[i];
        ++i;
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
    // The added slash keeps siblings out: moving "/a/b" to "/c" turns "/a/b/x" into "/c/x" but
    // leaves "/a/bc" alone.
    if (path.startsWith(from + QLatin1Char('/')))
        return to + path.mid(from.size());
    return std::nullopt;
}

} // namespace vesk::PathText
