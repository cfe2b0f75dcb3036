/*
 * Cuts the install sheet's text into package names and matches the last one against the
 * repository's index. names() does the cutting and the others build on it, so the name that is
 * completed is the one that choosing() replaces.
 */
#include "Panes/InstallPackageNames.h"

namespace vesk::InstallPackageNames {

namespace {

bool isASCII(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QStringList names(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    // Runs one step past the last character, so that the end of the text closes a piece as a
    // separator does. For "a, b" the comma closes "a", the space finds an empty piece and adds
    // nothing, and the end closes "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char(',') || text[i] == QLatin1Char(' ')) {
            if (i > start)
                out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

QString lastName(const QString &text)
{
    const QStringList all = names(text);
    return all.isEmpty() ? QString() : all.last();
}

QStringList suggestions(const QStringList &index, const QString &last)
{
    if (last.size() < suggestionMinimum)
        return {};
    const QString prefix = last.toLower();
    const bool asciiPrefix = isASCII(prefix);
    QStringList matches;
    for (const QString &name : index) {
        // Where the name's head is ASCII, lower-casing keeps its length and
        // is ASCII case folding, which needs no copy; anything else is
        // lower-cased whole.
        const bool match = asciiPrefix && isASCII(QStringView(name).left(prefix.size()))
            ? name.startsWith(prefix, Qt::CaseInsensitive)
            : name.toLower().startsWith(prefix);
        if (match)
            matches.append(name);
    }
    return matches.mid(0, suggestionLimit);
}

QString choosing(const QString &text, const QString &name)
{
    QStringList all = names(text);
    // Text without names has nothing to replace, and removeLast() must not be called on an empty
    // list.
    if (!all.isEmpty())
        all.removeLast();
    all.append(name);
    return all.join(QLatin1Char(' ')) + QLatin1Char(' ');
}

} // namespace vesk::InstallPackageNames
