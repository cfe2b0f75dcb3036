#pragma once

#include "JSONValue.h"
#include "R/HoverInfo.h"

#include <QMap>
#include <QObject>
#include <QRectF>
#include <QTimer>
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
// page history's flags, the search field's text and the installed help
// topics. Every page is an "rhelp://r" URL that the help scheme answers
// through page(), by asking R. The web view exists only while the Help tab
// is shown; the model keeps the page for the next one. Main thread only.
class HelpModel : public QObject {
    Q_OBJECT
public:
    using Topics = QMap<QString, QStringList>;
    // Each installed package's help topics as R lists them, answered once:
    // none when R fails or answers in another shape.
    using TopicsSource =
        std::function<void(QObject *context, std::function<void(const std::optional<Topics> &)> reply)>;

    // The packages whose help R reads first, in order, answered once: none
    // when R fails.
    using OrderSource =
        std::function<void(QObject *context, std::function<void(const std::optional<QStringList> &)> reply)>;
    // A topic that several packages document, as the search found it: the
    // packages in the order R's help() reads them.
    struct TopicChoices {
        QString topic;
        QStringList packages;

        friend bool operator==(const TopicChoices &, const TopicChoices &) = default;
    };

    // Where the page's hover cards come from: the hover delay in
    // milliseconds and what R knows about a word.
    struct HoverHost {
        std::function<qint64()> delay;
        std::function<void(const QString &token, QObject *context, std::function<void(std::optional<HoverInfo>)> reply)>
            hover;
    };
    static constexpr int hoverKeep = 500;

    // Without a source the topics and the order are asked of `session`.
    explicit HelpModel(RSession &session, TopicsSource topics = {}, OrderSource order = {},
                       QObject *parent = nullptr);
    void setHoverHost(HoverHost host) { m_hoverHost = std::move(host); }

    // R's page listing the installed packages.
    static QUrl home();
    // A topic's help path, the topic percent-encoded with "/" too.
    static QString topicPath(const QString &topic, const QString &package);

    // Each installed package's help topics, asked once per R session; calls
    // `reply` once, never after `context` is gone, with none when R fails.
    void topics(QObject *context, std::function<void(const Topics &)> reply);
    // The last topics R gave; none until asked, and after R ends.
    const std::optional<Topics> &topicsCache() const { return m_topicsCache; }
    // R ended: the next R is asked for its topics again.
    void sessionEnded() { m_topicsCache.reset(); }
    // The packages that list `topic`: those in `order` first, in its order,
    // then the others by name.
    static QStringList documentingPackages(const Topics &topics, const QString &topic, const QStringList &order);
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
    // Any page but a search's clears the search field and its choices.
    void load(const QUrl &url);
    // The page of a topic of that exact name, else R's search results. Of
    // several packages that document the topic, the first R's help() reads
    // wins, and the others are offered.
    void search(const QString &text);
    // The search's topic that several packages document; none after any
    // other page.
    const std::optional<TopicChoices> &topicChoices() const { return m_choices; }
    // The packages of the choices but the one whose page is shown.
    QStringList otherChoices() const;
    // The search's topic in another of its packages.
    void openChoice(const QString &package);

    // A page asked for from elsewhere in the window: loaded or opened as
    // above, then shownRequested() brings the Help tab forward.
    void show(const QUrl &url);
    void show(const QString &path, const std::optional<QString> &query);
    // A topic's page ("base" without a package).
    void showTopic(const QString &topic, const std::optional<QString> &package);
    // The package's index page.
    void showPackageDocumentation(const QString &package);

    // R's help server reply for a help page (the path, and the query still
    // encoded), or none when R fails. Called once, never after `context` is
    // gone.
    void page(const QString &path, const std::optional<QString> &query, QObject *context,
              std::function<void(std::optional<JSONValue>)> reply);
    // A page finished loading in the view.
    void navigationChanged(QWebEngineView *view);
    // A topic's help page as plain text; none when R fails or has none.
    // Called once, never after `context` is gone.
    void text(const QString &topic, const std::optional<QString> &package, QObject *context,
              std::function<void(std::optional<QString>)> reply);

    // The card over a word of the page; none hides it. Every assignment
    // notifies.
    const std::optional<HoverInfo> &hoverInfo() const { return m_hoverInfo; }
    void setHoverInfo(const std::optional<HoverInfo> &info);
    // The word's box in the web view's coordinates; the card is anchored to
    // it.
    const QRectF &hoverRect() const { return m_hoverRect; }
    void setHoverRect(const QRectF &rect);
    // While the pointer is over the card itself.
    bool cardHovered() const { return m_cardHovered; }
    void setCardHovered(bool hovered) { m_cardHovered = hovered; }
    // Whether a hover or hover-end task waits.
    bool hoverTask() const { return m_hoverTask != HoverTask::none; }
    // The pointer rests on a word: its card after the hover delay less
    // 100 ms.
    void hover(const QString &token, const QRectF &rect);
    // The pointer left the word or the card: the card goes 0.5 s later
    // unless the pointer is on the card then.
    void hoverEnded();
    // The card goes now, and no card asked for so far comes: the page
    // changed, or the user pressed Escape or clicked elsewhere.
    void dropHover();

signals:
    // After a show…() call: the window brings its Help tab forward.
    void shownRequested();
    void hoverInfoChanged();
    void hoverRectChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void currentURLChanged();
    void searchTextChanged();
    void topicChoicesChanged();

private:
    void setCurrentURL(const std::optional<QUrl> &url);
    void order(QObject *context, std::function<void(const QStringList &)> reply);
    // A page the search opened: the field keeps its text.
    void openFromSearch(const QString &path, const std::optional<QString> &query,
                        const std::optional<TopicChoices> &choices, const QString &package);
    void loadURL(const QUrl &url);
    // Another page is shown: the search's text and choices go.
    void leaveSearch();
    enum class HoverTask { none, asking, ending };
    void cancelHoverTask();
    void hoverTimedOut();
    void askHover();

    RSession &m_session;
    TopicsSource m_topics;
    OrderSource m_order;
    std::optional<Topics> m_topicsCache;
    std::optional<TopicChoices> m_choices;
    // The package of the choices whose page the search opened.
    QString m_choice;
    // A search's page is on its way; once it finished, where it landed
    // (after R's redirect), so the same page loaded again is still the
    // search's.
    bool m_searchLoading = false;
    std::optional<QUrl> m_searchURL;
    // The search field's text, trimmed, when it was searched.
    QString m_searched;
    QPointer<QWebEngineView> m_webView;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::optional<QUrl> m_currentURL;
    QString m_searchText;
    HoverHost m_hoverHost;
    std::optional<HoverInfo> m_hoverInfo;
    QRectF m_hoverRect;
    bool m_cardHovered = false;
    // The one pending task: its timer, and a generation that makes a
    // superseded answer change nothing.
    HoverTask m_hoverTask = HoverTask::none;
    QTimer m_hoverTimer;
    quint64 m_hoverGeneration = 0;
    QString m_hoverToken;
    QRectF m_hoverTaskRect;
};

} // namespace vesk
