#pragma once

#include <QUrl>
#include <QWebEngineView>

class QWebEngineProfile;
class QWebEngineScript;

namespace vesk {

class ViewerRequestGuard;

// The viewer's web view: a plain page of the window's profile with no
// policy of its own, so links open inside it. It loads a page when the URL
// changes and again when the reload counter does: a file page is read
// again from disk (back to the file after a followed link), a web page
// reloads what it shows now. A new URL with a new counter loads once.
class ViewerWebView : public QWebEngineView {
    Q_OBJECT
public:
    ViewerWebView(QWebEngineProfile *profile, const QUrl &url, qint64 reloads, QWidget *parent = nullptr);

    // Centres and fits an image shown on its own; made once per process.
    static const QWebEngineScript &imageStyle();

    void update(const QUrl &url, qint64 reloads);
    // The URL last handed to the page, and how many loads it has had.
    const QUrl &loaded() const { return m_loaded; }
    int loads() const { return m_loads; }

private:
    void loadURL(const QUrl &url);

    ViewerRequestGuard *m_guard = nullptr;
    QUrl m_loaded;
    qint64 m_reloads = 0;
    int m_loads = 0;
};

} // namespace vesk
