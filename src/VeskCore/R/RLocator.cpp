#include "R/RLocator.h"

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
    if (!preferred.isEmpty() && isExecutableFile(preferred))
        return preferred;
    for (const QString &candidate : candidates()) {
        const QString path = root + candidate;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace vesk::RLocator
