/*
 * Shows one page and decides when it has to be loaded again. Both the constructor and update()
 * start a load through loadURL(), which points the request guard at the new page's folder before
 * the load begins. What update() is given is compared with the URL and counter kept from the call
 * before.
 */
#include "Views/Viewer/ViewerWebView.h"

#include "Views/Viewer/ViewerRequestGuard.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace vesk {

const QWebEngineScript &ViewerWebView::imageStyle()
{
    static const QWebEngineScript script = [] {
        QWebEngineScript s;
        s.setName(QStringLiteral("vesk-viewer-image"));
        s.setInjectionPoint(QWebEngineScript::DocumentReady);
        s.setWorldId(QWebEngineScript::ApplicationWorld);
        s.setRunsOnSubFrames(false);
        // The content type test leaves ordinary pages alone, and image/svg+xml too, as it is not
        // in the list.
        s.setSourceCode(QStringLiteral(
            "(function () {\n"
            "  if (!/^image\\/(png|jpeg|gif|webp|bmp|tiff)/.test(document.contentType)) return;\n"
            "  var style = document.createElement('style');\n"
            "  style.textContent = 'html, body { height: 100%; margin: 0; } body { display: flex; align-items: "
            "center; justify-content: center; } img { max-width: calc(100% - 24px); max-height: calc(100% - 24px); "
            "object-fit: contain; }';\n"
            "  (document.head || document.documentElement).appendChild(style);\n"
            "})();"));
        return s;
    }();
    return script;
}

ViewerWebView::ViewerWebView(QWebEngineProfile *profile, const QUrl &url, qint64 reloads, QWidget *parent)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("viewerWebView"));
    auto *page = new QWebEnginePage(profile, this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    page->scripts().insert(imageStyle());
    // Must exist before loadURL() below, which uses it; the page owns it.
    m_guard = new ViewerRequestGuard(page);
    page->setUrlRequestInterceptor(m_guard);
    setPage(page);
    loadURL(url);
    m_loaded = url;
    m_reloads = reloads;
}

void ViewerWebView::loadURL(const QUrl &url)
{
    m_guard->setPage(url);
    ++m_loads;
    load(url);
}

void ViewerWebView::update(const QUrl &url, qint64 reloads)
{
    if (url != m_loaded) {
        loadURL(url);
        m_loaded = url;
    } else if (reloads != m_reloads) {
        if (url.isLocalFile())
            loadURL(url);
        else {
            ++m_loads;
            reload();
        }
    }
    // Kept after a new URL as well: otherwise the counter that came with it would load the page
    // again on the next call.
    m_reloads = reloads;
}

} // namespace vesk
