/*
 * Makes and checks the names of stored files and never touches the disk. A project path becomes a
 * readable name plus a hash, and a document id becomes an autosave name that isAutosaveName
 * accepts again.
 */
#include "Documents/SessionFiles.h"

#include "CharacterClasses.h"
#include "PathText.h"

#include <QList>

namespace vesk::SessionFiles {

namespace {

quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        // Without the cast, a signed char of 0x80 or more would be sign-extended and change the
        // upper bits of the hash.
        hash ^= uchar(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool keepsScalar(char32_t scalar)
{
    return scalar == U'-' || scalar == U'_' || CharacterClasses::isAlphanumeric(scalar);
}

} // namespace

QString key(const std::optional<QString> &projectPath)
{
    if (!projectPath || projectPath->isEmpty())
        return QString(noProjectKey);
    // Name and hash both come from the standardized path, so spellings that standardize alike
    // share a key.
    const QString path = PathText::standardized(*projectPath);
    QString name;
    int scalars = 0;
    for (char32_t scalar : PathText::lastComponent(path).toUcs4()) {
        // Counting scalars, not UTF-16 units, keeps the cut from splitting a surrogate pair.
        if (scalars == 40)
            break;
        if (!keepsScalar(scalar))
            scalar = U'-';
        name += QString::fromUcs4(&scalar, 1);
        ++scalars;
    }
    if (name.isEmpty())
        name = QStringLiteral("project");
    // "/a/demo" and "/b/demo" both start with "demo-", and the hash of the whole path tells them
    // apart.
    return name + QLatin1Char('-') + QString::number(fnv1a(path.toUtf8()), 16);
}

QString autosaveName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".txt");
}

bool isAutosaveName(const QString &name)
{
    if (!name.endsWith(QLatin1String(".txt")))
        return false;
    const QStringView uuid = QStringView(name).chopped(4);
    if (uuid.size() != 36)
        return false;
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const char16_t c = uuid[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return false;
    }
    return true;
}

} // namespace vesk::SessionFiles
