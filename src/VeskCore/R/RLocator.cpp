/*
 * Finds the R program, first at the user's path and then at the usual places. find() expects a
 * path that preferredPath() has already expanded.
 */
#include "R/RLocator.h"

#include "GraphemeText.h"
#include "PathText.h"
#include "ExecutableFile.h"

namespace vesk::RLocator {

QStringList candidates()
{
    return {
        QStringLiteral("/Library/Frameworks/R.framework/Resources/bin/R"),
        QStringLiteral("/usr/local/bin/R"),
        QStringLiteral("/opt/homebrew/bin/R"),
        QStringLiteral("/usr/bin/R"),
    };
}

std::optional<QString> find(const QString &preferred, const QString &root)
{
    // A preferred path that fails is passed over silently; isMissing() is what reports it.
    if (!preferred.isEmpty() && isExecutableFile(preferred))
        return preferred;
    for (const QString &candidate : candidates()) {
        // The root is simply put in front, and stays part of the path returned.
        const QString path = root + candidate;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

QString preferredPath(const QString &setting, const QString &home)
{
    return PathText::expandingTilde(GraphemeText::trimmedSpacesAndTabs(setting), home);
}

bool isMissing(const QString &setting, const QString &home)
{
    const QString path = preferredPath(setting, home);
    // An empty setting asks for the automatic search, so it is not missing.
    return !path.isEmpty() && !isExecutableFile(path);
}

} // namespace vesk::RLocator
