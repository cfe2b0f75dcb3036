/*
 * Sets up the web view of the help tab: a HelpPage for navigation, two scripts put into each page,
 * and a web channel with a HelpBridge for the scripts' messages. Requests from both the page and
 * the bridge end at the workspace, most of them at its HelpModel. The view registers itself with
 * that model, which holds the current address; a new view therefore comes up where the last one
 * was. Input to the engine's child widget is watched so that the page can tell the user's clicks
 * from a script's.
 */
#include "Views/Help/HelpWebView.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"
#include "Preferences/AppAppearance.h"
#include "Views/Help/HelpBridge.h"
#include "Views/Help/HelpPage.h"
#include "Views/Web/HelpSchemeHandler.h"
#include "Views/Web/WindowWebProfile.h"

#include <QApplication>
#include <QClipboard>
#include <QChildEvent>
#include <QEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace vesk {

namespace {

// The world has to be the one the web channel is set on in the constructor, or the script would
// not find the channel. Subframes get no script.
QWebEngineScript script(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    return script;
}

// Qt carries this file among its own resources. If it cannot be opened, the script is empty and
// the page still loads, but without the channel's library.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

HelpWebView::HelpWebView(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent), m_workspace(workspace), m_dark(AppAppearances::isDark(QApplication::palette()))
{
    setObjectName(QStringLiteral("helpWebView"));
    // The callbacks are kept by the page and the bridge, so they hold the workspace weakly and do
    // nothing once it is gone.
    QPointer<Workspace> owner(&workspace);
    HelpPage::Actions actions;
    actions.openInHelp = [owner](const QString &path, const std::optional<QString> &query) {
        if (owner)
            owner->help().open(path, query);
    };
    actions.openExternally = [owner](const QUrl &url) {
        if (owner && owner->documents().platform().openURL)
            owner->documents().platform().openURL(url);
    };
    HelpSchemeHandler *scheme = WindowWebProfile::helpScheme(profile);
    // A new view starts without approvals: a click of the last view's
    // page does not carry over.
    if (scheme)
        scheme->setApprovedRun(std::nullopt);
    m_page = new HelpPage(profile, scheme, actions, this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_page->setBackgroundColor(Qt::transparent);
    m_page->scripts().insert(script(QStringLiteral("vesk-webchannel"), channelScript()));
    // help.js reaches the bridge through the channel, so the channel's library is put in ahead of
    // it.
    m_page->scripts().insert(script(QStringLiteral("vesk-help"), HelpSchemeHandler::resource(QStringLiteral("help.js"))));

    HelpBridge::Actions messages;
    messages.run = [owner](const QString &code) {
        if (owner)
            owner->run(code, ExecOrigin::console(), std::nullopt, 1);
    };
    messages.copy = [](const QString &code) { QGuiApplication::clipboard()->setText(code); };
    messages.open = [owner](const QString &topic) {
        if (owner)
            owner->help().showTopic(topic, std::nullopt);
    };
    messages.hover = [owner](const QString &token, const QRectF &rect) {
        if (owner)
            owner->help().hover(token, rect);
    };
    messages.hoverEnd = [owner] {
        if (owner)
            owner->help().hoverEnded();
    };
    auto *channel = new QWebChannel(m_page);
    // The channel belongs to the page and the bridge to the channel, so both go when the page
    // does, and this view owns the page.
    channel->registerObject(QStringLiteral("vesk"), new HelpBridge(m_page, messages, channel));
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    setPage(m_page);

    // Only a page that finished: a load given up for the next one leaves
    // the model on the next.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this, owner](bool ok) {
        if (owner && ok)
            owner->help().navigationChanged(this);
    });

    HelpModel &help = workspace.help();
    // The model gets the view before anything is loaded, so a load asked of the model below
    // already has a view to go to.
    help.setWebView(this);
    // Present when the tab was open before: the page is loaded again. Only a model without an
    // address starts at the home page.
    if (help.currentURL())
        load(*help.currentURL());
    else
        help.load(HelpModel::home());
}

// The engine may make its widget late or replace it, so each child widget is watched as it is
// added. Qt keeps a filter installed twice on one object only once.
void HelpWebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // The widget the engine renders into takes the user's input.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

// Only takes note of the input and lets each event go on. Without the note,
// HelpPage::followsUserInput() stays false and no link counts as a click.
bool HelpWebView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        if (m_page)
            m_page->noteUserInput();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void HelpWebView::changeEvent(QEvent *event)
{
    QWebEngineView::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // Read from the application's palette, as in the constructor, so that the two values compare
    // alike.
    const bool dark = AppAppearances::isDark(QApplication::palette());
    // A palette change that keeps the look, such as a new accent colour, does not load the page
    // again.
    if (dark == m_dark)
        return;
    // The look is carried in each page: the page on screen is asked again.
    // The page the model holds, which may be on its way already.
    m_dark = dark;
    if (const std::optional<QUrl> &current = m_workspace.help().currentURL())
        load(*current);
}

} // namespace vesk
