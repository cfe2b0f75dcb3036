/*
 * Works out the folder a loaded page may read and blocks each file request that falls outside it.
 */
#include "Views/Viewer/ViewerRequestGuard.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {

std::optional<QString> ViewerRequestGuard::readableFolder(const QUrl &page)
{
    if (!page.isLocalFile())
        return std::nullopt;
    // The file's folder, then its parent.
    QString folder = QFileInfo(QDir::cleanPath(page.toLocalFile())).path();
    // A page at /a/b/c.html has the folder /a/b, which gives /a.
    return QFileInfo(folder).path();
}

bool ViewerRequestGuard::allows(const std::optional<QString> &folder, const QUrl &request)
{
    if (request.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return true;
    if (!folder)
        return false;
    const QString path = QDir::cleanPath(request.toLocalFile());
    if (*folder == QLatin1String("/"))
        return true;
    // The added slash keeps a folder /a from also matching /ab/x.
    return path == *folder || path.startsWith(*folder + QLatin1Char('/'));
}

void ViewerRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(m_folder, info.requestUrl()))
        info.block(true);
}

} // namespace vesk
