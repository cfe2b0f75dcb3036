#include "Views/Help/HelpPage.h"

#include "Views/Web/HelpSchemeHandler.h"

namespace vesk {

namespace {

// Stands for the new window a link asks for: its first navigation goes to
// the help page, and it goes away.
class NewWindowCatcher : public QWebEnginePage {
public:
    // The target is the parent too, so a catcher that never gets a navigation goes with the page
    // at the latest.
    NewWindowCatcher(QWebEngineProfile *profile, HelpPage *target)
        : QWebEnginePage(profile, target), m_target(target)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // deleteLater() waits for the event loop, so further requests can still arrive; the flag
        // keeps them from reaching the page.
        if (!m_done) {
            m_done = true;
            if (m_target)
                m_target->openFromNewWindow(url);
            deleteLater();
        }
        // The catcher itself loads nothing, whatever was decided for the page.
        return false;
    }

private:
    QPointer<HelpPage> m_target;
    bool m_done = false;
};

} // namespace

HelpPage::HelpPage(QWebEngineProfile *profile, HelpSchemeHandler *scheme, Actions actions, QObject *parent)
    : QWebEnginePage(profile, parent), m_scheme(scheme), m_actions(std::move(actions))
{
}

bool HelpPage::decide(const QUrl &url, bool isClick, bool isMainFrame)
{
    const HelpNavigation::Decision decision = HelpNavigation::decide(url, isClick, isMainFrame);
    switch (decision.action) {
    case HelpNavigation::Action::Allow:
        return true;
    case HelpNavigation::Action::AllowApproved:
        // The approval has to be with the scheme handler before the navigation goes on, as the
        // request reaches the handler only afterwards.
        if (m_scheme)
            m_scheme->setApprovedRun(url);
        return true;
    case HelpNavigation::Action::CancelAndOpenInHelp:
        if (m_actions.openInHelp)
            m_actions.openInHelp(decision.path, decision.query);
        return false;
    case HelpNavigation::Action::CancelAndOpenExternally:
        if (m_actions.openExternally)
            m_actions.openExternally(url);
        return false;
    case HelpNavigation::Action::Cancel:
        return false;
    }
    // Every action returns above; a value outside the enum stops the navigation.
    return false;
}

void HelpPage::noteUserInput()
{
    m_lastInput.start();
}

bool HelpPage::followsUserInput() const
{
    // The timer is invalid until the first input, so nothing counts before it. The limit is
    // included: a link 1000 ms after the input still counts, one at 1001 ms does not.
    return m_lastInput.isValid() && m_lastInput.elapsed() <= userInputWindowMs;
}

void HelpPage::openFromNewWindow(const QUrl &url)
{
    if (decide(url, false, true))
        setUrl(url);
}

bool HelpPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The engine reports a script's location.assign() as a link click too;
    // only one that follows the user's own input counts.
    const bool isClick = type == NavigationTypeLinkClicked && followsUserInput();
    return decide(url, isClick, isMainFrame);
}

QWebEnginePage *HelpPage::createWindow(WebWindowType)
{
    // Each request gets a catcher of its own, on this page's profile, whatever type of window was
    // asked for.
    return new NewWindowCatcher(profile(), this);
}

} // namespace vesk
