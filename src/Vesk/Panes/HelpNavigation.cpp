/*
 * Sorts a navigation by scheme, host and path into one Action. The checks run top to bottom and
 * the first match returns, with Cancel at the end for whatever no rule names. Nothing is loaded
 * here; the returned Decision has its path and query filled in just for the loopback case.
 */
#include "Panes/HelpNavigation.h"

#include "Panes/HelpResponse.h"

namespace vesk::HelpNavigation {

namespace {

Decision only(Action action)
{
    Decision decision;
    decision.action = action;
    return decision;
}

} // namespace

Decision decide(const QUrl &url, bool isClick, bool isMainFrame)
{
    // Only the page's own frame has the user's clicks: what a frame inside
    // it asks for may be its own script's doing.
    isClick = isClick && isMainFrame;
    if (url.isEmpty() || !url.isValid())
        return only(Action::Cancel);
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("rhelp")) {
        // The path is decoded first, so "/library/stats/%45xample/sd" counts as a code page like
        // its plain spelling.
        if (!HelpResponse::runsCode(url.path(QUrl::FullyDecoded)))
            return only(Action::Allow);
        return only(isClick ? Action::AllowApproved : Action::Cancel);
    }
    if (scheme == QLatin1String("about"))
        return only(Action::Allow);
    const QString path = url.path(QUrl::FullyEncoded);
    if (url.host() == QLatin1String("127.0.0.1") &&
        (path.startsWith(QLatin1String("/library/")) || path.startsWith(QLatin1String("/doc/")))) {
        if (!isMainFrame)
            return only(Action::Cancel);
        Decision decision = only(Action::CancelAndOpenInHelp);
        decision.path = path;
        // A bare "?" gives an empty query, no "?" leaves it unset; HelpModel::open() treats the
        // two differently.
        if (url.hasQuery())
            decision.query = url.query(QUrl::FullyEncoded);
        return decision;
    }
    const QString lower = scheme.toLower();
    if (isClick && (lower == QLatin1String("http") || lower == QLatin1String("https") || lower == QLatin1String("mailto")))
        return only(Action::CancelAndOpenExternally);
    return only(Action::Cancel);
}

} // namespace vesk::HelpNavigation
