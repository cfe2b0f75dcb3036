#pragma once

#include "Panes/HelpNavigation.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace vesk {

class HelpSchemeHandler;

// The help web view's page: every navigation goes through the help
// navigation policy, and a link for a new window comes back to this page.
// The side effects leave through `Actions`.
class HelpPage : public QWebEnginePage {
    Q_OBJECT
public:
    struct Actions {
        // A loopback help server page, to be shown through the help scheme.
        std::function<void(const QString &path, const std::optional<QString> &query)> openInHelp;
        // A clicked web or mail link.
        std::function<void(const QUrl &url)> openExternally;
    };

    HelpPage(QWebEngineProfile *profile, HelpSchemeHandler *scheme, Actions actions, QObject *parent = nullptr);

    // The policy for one navigation, with its side effects; whether it may
    // go on.
    bool decide(const QUrl &url, bool isClick, bool isMainFrame);
    // How long after the user's click or key a link counts as theirs.
    static constexpr int userInputWindowMs = 1000;
    // The user pressed a mouse button or a key in the view.
    void noteUserInput();
    bool followsUserInput() const;
    // A link for a new window, loaded here when it may go on. Never the
    // user's click: the request names no frame, and help.js turns the
    // page's own such links into navigations of this page.
    void openFromNewWindow(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QPointer<HelpSchemeHandler> m_scheme;
    Actions m_actions;
    QElapsedTimer m_lastInput;
};

} // namespace vesk
