/*
 * Places autosave copies and session files in subfolders of the platform's application data
 * folder. An empty base() carries through below() as an empty path, which the writers turn into an
 * error and remove() into no action. write() and writeSession() check the name or key first and
 * then share writePrivately().
 */
#include "Documents/AutosaveStore.h"

#include "AtomicFile.h"
#include "Documents/SessionFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vesk::AutosaveStore {

namespace {

Result<void> writePrivately(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // An empty QDir path means the current directory, so without this check the file would land
    // wherever the process happens to run.
    if (folder.isEmpty())
        return Error{QStringLiteral("there is no folder for application data")};
    return AtomicFile::write(QDir(folder).filePath(name), bytes, AtomicFile::Access::privateToUser);
}

QString below(const QString &name)
{
    const QString root = base();
    return root.isEmpty() ? QString() : QDir(root).filePath(name);
}

} // namespace

QString base()
{
    // The location depends on the application and organization names, so these must be set before
    // the first call; a later change does not move the folder or those derived from it.
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder;
}

QString autosaves()
{
    static const QString folder = below(QStringLiteral("Autosave"));
    return folder;
}

QString sessions()
{
    static const QString folder = below(QStringLiteral("Sessions"));
    return folder;
}

QString conversations()
{
    static const QString folder = below(QStringLiteral("Conversations"));
    return folder;
}

QString locks()
{
    static const QString folder = below(QStringLiteral("Locks"));
    return folder;
}

QString replacements()
{
    static const QString folder = below(QStringLiteral("Replacements"));
    return folder;
}

QString sessionFilePath(const QString &key)
{
    const QString folder = sessions();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(key + QStringLiteral(".json"));
}

Result<void> write(const QString &text, const QString &name)
{
    if (!SessionFiles::isAutosaveName(name))
        return Error{QStringLiteral("its name is not an autosave name")};
    return writePrivately(autosaves(), name, text.toUtf8());
}

Result<void> writeSession(const SessionState &state, const QString &key)
{
    // Keys come from SessionFiles::key and never hold a separator; anything
    // else must not place a file outside the folder.
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key == QLatin1String("..") || key == QLatin1String("."))
        return {};
    const std::optional<QByteArray> bytes = state.encoded();
    // As with a refused key, the caller gets no error here, so a plain success does not prove that
    // a file was written.
    if (!bytes)
        return {};
    return writePrivately(sessions(), key + QStringLiteral(".json"), *bytes);
}

void remove(const QString &name)
{
    const QString folder = autosaves();
    if (!SessionFiles::isAutosaveName(name) || folder.isEmpty())
        return;
    QFile::remove(QDir(folder).filePath(name));
}

} // namespace vesk::AutosaveStore
