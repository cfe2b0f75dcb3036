/*
 * Drives a help page view: it builds rhelp URLs, finds the packages that document a searched
 * topic, and keeps the hover card. Each load goes through loadURL(), reached either by load(),
 * which first ends the current search, or by openFromSearch(), which keeps it. The view's
 * navigationChanged() then decides whether the page shown still belongs to that search. Questions
 * to R are answered through callbacks, and a generation count discards hover answers that come too
 * late.
 */
#include "Panes/HelpModel.h"

#include "R/RSession.h"

#include <QWebEngineHistory>
#include <QWebEngineView>

namespace vesk {

HelpModel::HelpModel(RSession &session, TopicsSource topics, OrderSource order, QObject *parent)
    : QObject(parent), m_session(session), m_topics(std::move(topics)), m_order(std::move(order))
{
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hoverTimer, &QTimer::timeout, this, &HelpModel::hoverTimedOut);
}

QUrl HelpModel::home()
{
    return QUrl(QStringLiteral("rhelp://r/doc/html/packages.html"));
}

// For example, "[[" in base becomes /library/base/help/%5B%5B, and a "/" in a topic becomes %2F.
QString HelpModel::topicPath(const QString &topic, const QString &package)
{
    // The characters a URL path allows stay, but "/": a topic such as
    // "/" or "[[" is never read as part of the path.
    const QByteArray encoded = QUrl::toPercentEncoding(topic, QByteArrayLiteral("!$&'()*+,;=:@"));
    return QStringLiteral("/library/") + package + QStringLiteral("/help/") + QString::fromLatin1(encoded);
}

// Packages named in `order` come first, once each and only if they document the topic; the others
// follow in the order `topics` iterates. With the order b, a, b and a topic found in a, b and c,
// the result is b, a, c. An empty order still yields every documenting package.
QStringList HelpModel::documentingPackages(const Topics &topics, const QString &topic, const QStringList &order)
{
    QStringList first;
    QStringList rest;
    for (const QString &package : order) {
        const auto it = topics.constFind(package);
        if (it != topics.cend() && it.value().contains(topic) && !first.contains(package))
            first.append(package);
    }
    for (auto it = topics.cbegin(); it != topics.cend(); ++it) {
        if (it.value().contains(topic) && !first.contains(it.key()))
            rest.append(it.key());
    }
    return first + rest;
}

QString HelpModel::searchQuery(const QString &pattern)
{
    // Encoding "&" and "=" keeps the pattern a single field: "a&b" is sent as pattern=a%26b.
    QString query = QStringLiteral("pattern=") + QString::fromLatin1(QUrl::toPercentEncoding(pattern));
    for (const char *flag : {"fields.alias", "fields.title", "fields.concept", "ignore.case", "types.help",
                             "types.vignette", "types.demo"})
        query += QLatin1Char('&') + QLatin1String(flag) + QStringLiteral("=1");
    return query;
}

namespace {

// The strings of a JSON array; the other elements are passed over.
QStringList stringsOf(const JSONValue &value)
{
    QStringList strings;
    if (const JSONValue::Array *list = value.array()) {
        for (const JSONValue &element : *list) {
            if (const std::optional<QString> text = element.string())
                strings.append(*text);
        }
    }
    return strings;
}

} // namespace

// Answers at once from the cache when it is filled, otherwise later through the source or the
// session. Only a successful answer is cached; after a failure the caller gets empty topics and
// the next call asks again.
void HelpModel::topics(QObject *context, std::function<void(const Topics &)> reply)
{
    if (m_topicsCache) {
        reply(*m_topicsCache);
        return;
    }
    // The answer is tied to `context`, which may outlive the model, so the cache is written only
    // while the model still exists.
    QPointer<HelpModel> self(this);
    auto kept = [self, reply = std::move(reply)](const std::optional<Topics> &topics) {
        if (topics && self)
            self->m_topicsCache = *topics;
        reply(topics.value_or(Topics()));
    };
    if (m_topics) {
        m_topics(context, std::move(kept));
        return;
    }
    m_session.request(QStringLiteral("helpTopics"), {}, {}, context,
                      [kept = std::move(kept)](const Result<JSONValue> &answer) {
                          const JSONValue::Object *packages = answer.has_value() ? answer->object() : nullptr;
                          if (!packages) {
                              kept(std::nullopt);
                              return;
                          }
                          Topics topics;
                          for (auto it = packages->cbegin(); it != packages->cend(); ++it)
                              topics.insert(it.key(), stringsOf(it.value()));
                          kept(topics);
                      });
}

// Never cached, so each call asks again. A failure gives an empty list, with which
// documentingPackages() still works.
void HelpModel::order(QObject *context, std::function<void(const QStringList &)> reply)
{
    auto given = [reply = std::move(reply)](const std::optional<QStringList> &order) {
        reply(order.value_or(QStringList()));
    };
    if (m_order) {
        m_order(context, std::move(given));
        return;
    }
    m_session.request(QStringLiteral("helpSearchOrder"), {}, {}, context,
                      [given = std::move(given)](const Result<JSONValue> &answer) {
                          if (!answer.has_value() || !answer->array()) {
                              given(std::nullopt);
                              return;
                          }
                          given(stringsOf(*answer));
                      });
}

QWebEngineView *HelpModel::webView() const
{
    return m_webView;
}

void HelpModel::setWebView(QWebEngineView *view)
{
    m_webView = view;
}

void HelpModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

// loadURL() sets the address before the view reports it, so the view's report of the same address
// stops here and neither signals again nor drops a card.
void HelpModel::setCurrentURL(const std::optional<QUrl> &url)
{
    if (url == m_currentURL)
        return;
    m_currentURL = url;
    // A card of the page left behind names nothing on the new one.
    dropHover();
    emit currentURLChanged();
}

void HelpModel::dropHover()
{
    // Cancelling comes first, so that an answer still on its way cannot bring the card back.
    cancelHoverTask();
    m_cardHovered = false;
    if (m_hoverInfo)
        setHoverInfo(std::nullopt);
}

namespace {

QString trimmedBlanks(QString text)
{
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

// A path without a leading slash gets one. Strict parsing yields none for a malformed address, and
// the callers then leave the current page as it is.
std::optional<QUrl> helpURL(const QString &path, const std::optional<QString> &query)
{
    QString text = QStringLiteral("rhelp://r") + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    if (query)
        text += QLatin1Char('?') + *query;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace

void HelpModel::open(const QString &path, const std::optional<QString> &query)
{
    if (const std::optional<QUrl> url = helpURL(path, query))
        load(*url);
}

void HelpModel::load(const QUrl &url)
{
    leaveSearch();
    loadURL(url);
}

void HelpModel::loadURL(const QUrl &url)
{
    setCurrentURL(url);
    if (m_webView)
        m_webView->load(url);
}

// Forgets the search and the choices it offered. The field is cleared only if it still holds what
// was searched: after a search for "lm", the text "lm " goes, while "glm" typed since is kept.
void HelpModel::leaveSearch()
{
    m_searchLoading = false;
    m_searchURL.reset();
    m_choice.clear();
    // Text typed since, not searched yet, stays.
    if (!m_searched.isEmpty() && trimmedBlanks(m_searchText) == m_searched)
        setSearchText(QString());
    m_searched.clear();
    if (m_choices) {
        m_choices.reset();
        emit topicChoicesChanged();
    }
}

// Loads a page on behalf of a search. It calls loadURL() and not load(), which would end the
// search and drop the choices just set.
void HelpModel::openFromSearch(const QString &path, const std::optional<QString> &query,
                               const std::optional<TopicChoices> &choices, const QString &package)
{
    const std::optional<QUrl> url = helpURL(path, query);
    if (!url)
        return;
    // Set before the load, so that the next navigationChanged() takes its page for the search's
    // own.
    m_searchLoading = true;
    m_searchURL.reset();
    m_choice = package;
    // Also the same choices with another of them shown.
    const bool changed = choices != m_choices || choices;
    m_choices = choices;
    if (changed)
        emit topicChoicesChanged();
    loadURL(*url);
}

QStringList HelpModel::otherChoices() const
{
    QStringList others;
    if (m_choices) {
        for (const QString &package : m_choices->packages) {
            if (package != m_choice)
                others.append(package);
        }
    }
    return others;
}

// Shows another package's page for the same topic and keeps the choices, so the search goes on. A
// package that is not among them is ignored.
void HelpModel::openChoice(const QString &package)
{
    if (!m_choices || !m_choices->packages.contains(package))
        return;
    const TopicChoices choices = *m_choices;
    openFromSearch(topicPath(choices.topic, package), std::nullopt, choices, package);
}

// No documenting package leads to R's search page, one leads straight to its topic, and several
// lead to the first in R's order with the rest offered as choices. Blank text does nothing. With
// the topics cached, the first step runs before this returns.
void HelpModel::search(const QString &text)
{
    const QString trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty())
        return;
    setSearchText(text);
    auto answer = [this, trimmed](const Topics &topics) {
        m_searched = trimmed;
        const QStringList packages = documentingPackages(topics, trimmed, {});
        if (packages.isEmpty()) {
            openFromSearch(QStringLiteral("/doc/html/Search"), searchQuery(trimmed), std::nullopt, QString());
            return;
        }
        if (packages.size() == 1) {
            openFromSearch(topicPath(trimmed, packages.first()), std::nullopt, std::nullopt, packages.first());
            return;
        }
        // Only a topic of several packages needs R's order, which follows
        // what is attached now.
        order(this, [this, trimmed, topics](const QStringList &order) {
            // The order only rearranges the packages counted above, so the list still holds at
            // least two and first() has an element.
            const TopicChoices choices{trimmed, documentingPackages(topics, trimmed, order)};
            openFromSearch(topicPath(trimmed, choices.packages.first()), std::nullopt, choices,
                           choices.packages.first());
        });
    };
    topics(this, answer);
}

void HelpModel::show(const QUrl &url)
{
    load(url);
    emit shownRequested();
}

// The request to be shown goes out even when the path makes no valid address and the page stays
// the same.
void HelpModel::show(const QString &path, const std::optional<QString> &query)
{
    open(path, query);
    emit shownRequested();
}

void HelpModel::showTopic(const QString &topic, const std::optional<QString> &package)
{
    show(topicPath(topic, package.value_or(QStringLiteral("base"))), std::nullopt);
}

void HelpModel::showPackageDocumentation(const QString &package)
{
    show(QStringLiteral("/library/") + package + QStringLiteral("/html/00Index.html"), std::nullopt);
}

// Fetches a page's content for the caller without touching the view or the current address. Any
// error is passed on as none.
void HelpModel::page(const QString &path, const std::optional<QString> &query, QObject *context,
                     std::function<void(std::optional<JSONValue>)> reply)
{
    m_session.request(QStringLiteral("help"), {RArgument(path)},
                      {{QStringLiteral("query"), query ? RArgument(*query) : RArgument::null()}}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? std::optional<JSONValue>(*answer) : std::nullopt);
                      });
}

// To be called whenever the view's address or history changes. Changed flags are stored before
// their signals, so slots read the new values.
void HelpModel::navigationChanged(QWebEngineView *view)
{
    const bool back = view->history()->canGoBack();
    const bool forward = view->history()->canGoForward();
    if (back != m_canGoBack) {
        m_canGoBack = back;
        emit canGoBackChanged();
    }
    if (forward != m_canGoForward) {
        m_canGoForward = forward;
        emit canGoForwardChanged();
    }
    const QUrl url = view->url();
    setCurrentURL(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));
    if (m_searchLoading) {
        m_searchLoading = false;
        // The address the view reports is kept, not the one asked for, as a redirect can make them
        // differ. Later reports of this address keep the search alive; any other ends it.
        m_searchURL = url;
    } else if (!m_searchURL || url != *m_searchURL) {
        // A link, Back or Forward led away from the search's page.
        leaveSearch();
    }
}

void HelpModel::text(const QString &topic, const std::optional<QString> &package, QObject *context,
                     std::function<void(std::optional<QString>)> reply)
{
    m_session.request(QStringLiteral("helpText"), {RArgument(topic)},
                      {{QStringLiteral("package"), RArgument::optional(package)}}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? answer->string() : std::nullopt);
                      });
}

// Signals on every call, even for equal info, unlike the setters that compare first.
void HelpModel::setHoverInfo(const std::optional<HoverInfo> &info)
{
    m_hoverInfo = info;
    emit hoverInfoChanged();
}

void HelpModel::setHoverRect(const QRectF &rect)
{
    if (rect == m_hoverRect)
        return;
    m_hoverRect = rect;
    emit hoverRectChanged();
}

// Raising the generation makes askHover()'s callback ignore an answer to an earlier question,
// which stopping the timer alone could not do.
void HelpModel::cancelHoverTask()
{
    ++m_hoverGeneration;
    m_hoverTimer.stop();
    m_hoverTask = HoverTask::none;
}

// Replaces any pending hover work. A negative delay asks nothing, though a card already shown
// stays.
void HelpModel::hover(const QString &token, const QRectF &rect)
{
    cancelHoverTask();
    const qint64 delay = m_hoverHost.delay ? m_hoverHost.delay() : 250;
    if (delay < 0)
        return;
    m_hoverTask = HoverTask::asking;
    m_hoverToken = token;
    // The question goes out 100 ms before the delay is up: 250 starts a timer of 150, and 100 or
    // less asks at once. Delays count as 60000 at most, so the timer never exceeds 59900.
    m_hoverTaskRect = rect;
    if (delay <= 100)
        askHover();
    else
        m_hoverTimer.start(int(std::min<qint64>(delay, 60000) - 100));
}

// Drops a question not yet answered and gives the card hoverKeep to live; a new hover() within
// that time cancels the ending.
void HelpModel::hoverEnded()
{
    cancelHoverTask();
    m_hoverTask = HoverTask::ending;
    m_hoverTimer.start(hoverKeep);
}

// One timer serves both waits, and m_hoverTask tells which has run out. A card under the pointer
// survives the end of its token's hover.
void HelpModel::hoverTimedOut()
{
    if (m_hoverTask == HoverTask::asking) {
        askHover();
    } else if (m_hoverTask == HoverTask::ending) {
        m_hoverTask = HoverTask::none;
        if (!m_cardHovered)
            setHoverInfo(std::nullopt);
    }
}

void HelpModel::askHover()
{
    if (!m_hoverHost.hover) {
        m_hoverTask = HoverTask::none;
        return;
    }
    // Copied now, since another hover() may overwrite the members before the answer comes.
    const quint64 generation = m_hoverGeneration;
    const QRectF rect = m_hoverTaskRect;
    m_hoverHost.hover(m_hoverToken, this, [this, generation, rect](std::optional<HoverInfo> info) {
        if (generation != m_hoverGeneration)
            return;
        m_hoverTask = HoverTask::none;
        // Nothing known keeps the card that is shown.
        if (!info)
            return;
        // The place is set before the info, so slots of hoverInfoChanged already find the new
        // rectangle.
        setHoverRect(rect);
        setHoverInfo(info);
    });
}

} // namespace vesk
