#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <optional>

namespace vesk {

// Keeps a viewer page's reading of local files to one folder. Chromium lets
// a file page read every file once it may read files at all; a file page
// here reads only below the folder two levels up from it, so a report
// reaches its own folder and that folder's siblings, and no further. A web
// page reads no local file.
class ViewerRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The folder a page may read, for the page loaded: none for a web page.
    static std::optional<QString> readableFolder(const QUrl &page);
    // Whether a page that may read `folder` may load `request`.
    static bool allows(const std::optional<QString> &folder, const QUrl &request);

    void setPage(const QUrl &page) { m_folder = readableFolder(page); }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    std::optional<QString> m_folder;
};

} // namespace vesk
