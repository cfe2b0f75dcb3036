#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEngineView;

namespace vesk {

class RSession;

// The state of a window's help pane: the page shown or about to be, the
// page history's flags and the search field's text. Every page is an
// "rhelp://r" URL that the help scheme answers by asking R. The web view
// exists only while the Help tab is shown; the model keeps the page for the
// next one. Main thread only.
class HelpModel : public QObject {
    Q_OBJECT
public:
    using Topics = QMap<QString, QStringList>;
    // Each installed package's help topics, answered once.
    using TopicsSource = std::function<void(QObject *context, std::function<void(const Topics &)> reply)>;

    HelpModel(RSession &session, TopicsSource topics, QObject *parent = nullptr);

    // R's page listing the installed packages.
    static QUrl home();
    // A topic's help path, the topic percent-encoded with "/" too.
    static QString topicPath(const QString &topic, const QString &package);
    // The query of R's search page for `pattern`, every value encoded with
    // "+", "&" and "=" too: R reads a bare "+" as its form's space.
    static QString searchQuery(const QString &pattern);

    QWebEngineView *webView() const;
    // The help web view registers itself when it is made.
    void setWebView(QWebEngineView *view);
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    const std::optional<QUrl> &currentURL() const { return m_currentURL; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // A help server path ("/" added in front when missing) and an encoded
    // query, kept as given; an empty query still ends the URL in "?".
    void open(const QString &path, const std::optional<QString> &query);
    // Recorded as the current page, and loaded when a web view is there.
    void load(const QUrl &url);
    // The page of a topic of that exact name, else R's search results.
    void search(const QString &text);
    // A page finished loading in the view.
    void navigationChanged(QWebEngineView *view);
    // A topic's help page as plain text; none when R fails or has none.
    // Called once, never after `context` is gone.
    void text(const QString &topic, const std::optional<QString> &package, QObject *context,
              std::function<void(std::optional<QString>)> reply);

signals:
    void canGoBackChanged();
    void canGoForwardChanged();
    void currentURLChanged();
    void searchTextChanged();

private:
    void setCurrentURL(const std::optional<QUrl> &url);

    RSession &m_session;
    TopicsSource m_topics;
    QPointer<QWebEngineView> m_webView;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::optional<QUrl> m_currentURL;
    QString m_searchText;
};

} // namespace vesk
