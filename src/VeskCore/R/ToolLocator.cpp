/*
 * Looks for Pandoc, Quarto and Homebrew by testing fixed lists of places in order and returning
 * the first that holds an executable. The public lookups share two helpers, one that returns a
 * program's full path and one that returns the directory it is in. Both go through
 * isExecutableFile(), the one place where m_root is applied.
 */
#include "R/ToolLocator.h"

#include "ExecutableFile.h"

#include <QFileInfo>
#include <QSysInfo>

namespace vesk {

ToolLocator::ToolLocator(QString root, QString architecture)
    : m_root(std::move(root)),
      m_architecture(architecture.isEmpty() ? machineArchitecture() : std::move(architecture))
{
}

QString ToolLocator::machineArchitecture()
{
    // Quarto names its tool folders after the kernel's machine names.
    const QString cpu = QSysInfo::currentCpuArchitecture();
    // Qt says "arm64" where the folder is called "aarch64"; other names, such as "x86_64", pass
    // unchanged.
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    return cpu;
}

QStringList ToolLocator::pathDirectories()
{
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
            // Linux: Homebrew's usual place there.
            QStringLiteral("/home/linuxbrew/.linuxbrew/bin")};
}

// Only the first /opt/quarto entry depends on m_architecture: with "x86_64" it is
// /opt/quarto/bin/tools/x86_64. Each folder named for an architecture comes before the plain tools
// folder of the same install.
QStringList ToolLocator::bundledPandocDirectories() const
{
    return {
        QStringLiteral("/Applications/RStudio.app/Contents/Resources/app/quarto/bin/tools/aarch64"),
        QStringLiteral("/Applications/RStudio.app/Contents/Resources/app/quarto/bin/tools"),
        QStringLiteral("/Applications/quarto/bin/tools/aarch64"),
        QStringLiteral("/Applications/quarto/bin/tools"),
        QStringLiteral("/Applications/Positron.app/Contents/Resources/app/quarto/bin/tools/aarch64"),
        // Linux: the Quarto install of its Debian package and tarball.
        QStringLiteral("/opt/quarto/bin/tools/") + m_architecture,
        QStringLiteral("/opt/quarto/bin/tools"),
    };
}

std::optional<QString> ToolLocator::pandocDirectory() const
{
    if (auto directory = firstDirectoryWith(pathDirectories(), QStringLiteral("pandoc")))
        return directory;
    return firstDirectoryWith(bundledPandocDirectories(), QStringLiteral("pandoc"));
}

std::optional<QString> ToolLocator::bundledPandocDirectory() const
{
    // An empty result thus has two meanings, a Pandoc on the search path or none anywhere;
    // pandocDirectory() tells them apart.
    if (firstDirectoryWith(pathDirectories(), QStringLiteral("pandoc")))
        return std::nullopt;
    return firstDirectoryWith(bundledPandocDirectories(), QStringLiteral("pandoc"));
}

std::optional<QString> ToolLocator::quarto() const
{
    return firstExecutable({
        QStringLiteral("/opt/homebrew/bin/quarto"),
        QStringLiteral("/usr/local/bin/quarto"),
        QStringLiteral("/Applications/quarto/bin/quarto"),
        // Linux.
        QStringLiteral("/usr/bin/quarto"),
        QStringLiteral("/opt/quarto/bin/quarto"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin/quarto"),
    });
}

std::optional<QString> ToolLocator::homebrew() const
{
    return firstExecutable({
        QStringLiteral("/opt/homebrew/bin/brew"),
        QStringLiteral("/usr/local/bin/brew"),
        // Linux.
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"),
    });
}

bool ToolLocator::isExecutableFile(const QString &path) const
{
    // The root is joined as plain text and the places begin with a slash, so "/tmp/t" gives
    // "/tmp/t/usr/bin/quarto". Without the vesk:: qualifier the name would mean this method, which
    // would call itself without end.
    return vesk::isExecutableFile(m_root + path);
}

std::optional<QString> ToolLocator::firstExecutable(const QStringList &paths) const
{
    for (const QString &path : paths) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> ToolLocator::firstDirectoryWith(const QStringList &directories,
                                                       const QString &program) const
{
    for (const QString &directory : directories) {
        // The program is only part of the test; the caller gets the directory, such as "/usr/bin"
        // when /usr/bin/pandoc is executable.
        if (isExecutableFile(directory + u'/' + program))
            return directory;
    }
    return std::nullopt;
}

} // namespace vesk
