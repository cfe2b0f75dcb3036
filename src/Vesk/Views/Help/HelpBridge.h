#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QWebEnginePage;

namespace vesk {

// The one object help.js reaches over the page's web channel, as "vesk".
// The channel names no frame or origin, so a message counts only while
// the page shows a help page; help.js runs in a world of its own that the
// page's scripts cannot reach. Main thread only.
class HelpBridge : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // The code, trimmed, runs in the console.
        std::function<void(const QString &code)> run;
        std::function<void(const QString &code)> copy;
        std::function<void(const QString &topic)> open;
        // The pointer rests on a word; its box in the view's coordinates.
        std::function<void(const QString &token, const QRectF &rect)> hover;
        std::function<void()> hoverEnd;
    };

    HelpBridge(QWebEnginePage *page, Actions actions, QObject *parent = nullptr);

    // One message: a map whose "action" names what to do; anything
    // malformed or unknown is ignored.
    static void dispatch(const QVariant &body, const Actions &actions);

public slots:
    void post(const QVariantMap &message);

private:
    QPointer<QWebEnginePage> m_page;
    Actions m_actions;
};

} // namespace vesk
