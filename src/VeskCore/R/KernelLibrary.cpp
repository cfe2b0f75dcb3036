/*
 * Lists the places where the kernel's library may be and picks the first usable one. The list is
 * built anew on each call, so it is shorter before the application object exists.
 */
#include "R/KernelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vesk::KernelLibrary {

QStringList candidates()
{
    QStringList places;
    // The program's folder is known once the application object exists.
    if (QCoreApplication::instance())
        places << QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral(VESK_KERNEL_LIBRARY_FROM_PROGRAM)));
    places << QStringLiteral(VESK_KERNEL_LIBRARY_BUILT);
    return places;
}

std::optional<QString> find()
{
    for (const QString &place : candidates()) {
        const QFileInfo file(place);
        // A folder of that name does not count, and an unreadable file lets the search go on.
        if (file.isFile() && file.isReadable())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

} // namespace vesk::KernelLibrary
