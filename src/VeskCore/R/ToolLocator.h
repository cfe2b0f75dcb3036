#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// Finds the command-line tools that knitting needs outside R (Pandoc,
// Quarto, Homebrew) in fixed places on disk; it never runs anything and
// never searches PATH. A place counts when it holds a regular file (or a
// link to one) that is executable.
class ToolLocator {
public:
    // `root` is prefixed to every place looked at, so tests can stand up a
    // folder tree; results never include it. `architecture` names the
    // folder of Quarto's bundled tools ("x86_64", "aarch64"); empty means
    // the machine's own.
    explicit ToolLocator(QString root = QString(), QString architecture = QString());

    // Directories on R's search path, in order.
    static QStringList pathDirectories();
    // Pandoc copies that come inside other installed R tools, in order.
    QStringList bundledPandocDirectories() const;

    // The first directory of pathDirectories() then bundledPandocDirectories()
    // that holds "pandoc".
    std::optional<QString> pandocDirectory() const;
    // Nothing when a Pandoc is on the search path (it needs no pointer);
    // otherwise the first bundled directory that holds one.
    std::optional<QString> bundledPandocDirectory() const;
    // Full paths of the executables.
    std::optional<QString> quarto() const;
    std::optional<QString> homebrew() const;

    static QString machineArchitecture();

private:
    bool isExecutableFile(const QString &path) const;
    std::optional<QString> firstExecutable(const QStringList &paths) const;
    std::optional<QString> firstDirectoryWith(const QStringList &directories, const QString &program) const;

    QString m_root;
    QString m_architecture;
};

} // namespace vesk
