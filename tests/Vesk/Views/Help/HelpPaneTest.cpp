// The help pane in a window on the real R: pages through the window's help
// scheme, links, search, code pages, messages from the page, the menus and
// the appearance. Web views run offscreen.
#include "App/WorkspaceViewState.h"
#include "App/ConsoleSession.h"
#include "Panes/HelpModel.h"
#include "Preferences/AppAppearance.h"
#include "R/RLiteral.h"
#include "Shell/WindowMenus.h"
#include "Views/Help/HelpPage.h"
#include "Views/Help/HelpPane.h"
#include "Views/Web/HelpSchemeHandler.h"
#include "Views/Help/HelpWebView.h"
#include "Editor/PopupGeometry.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverPopover.h"
#include "Views/Web/WindowWebProfile.h"

#include "../../Screens.h"
#include "WindowTestKit.h"
#include "ValueAssertions.h"

#include <QAction>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QProcess>
#include <QTextDocumentFragment>

using namespace vesk;
using test::waitUntil;

namespace {

// Upper limit in milliseconds for waits that depend on R answering or a web page loading.
constexpr int pageMs = 60000;

// A whole workspace window with helpers that look into its help page and act on it as a user
// would. The kit is declared before the window, so it is built first and destroyed last, and the
// window never outlives what it was made from.
struct HelpWindow {
    test::WindowTestKit kit;
    std::unique_ptr<WorkspaceWindow> window;

    explicit HelpWindow(bool withR = true, const QString &startupCode = QString())
    {
        // Has to be set before the window is made below, since the window's R is started with it.
        if (!startupCode.isEmpty())
            kit.preferences.set(QStringLiteral("startupCode"), startupCode);
        // Without R: one that is found and ends at once, so the window is whole.
        Workspace::Services services = withR ? kit.services(true) : kit.servicesWithEndingR();
        // Without this hook the window gets no menus from here, and menuAction() would have no
        // actions to find by name.
        services.hooks.installMenuBar = WindowMenus::installer({});
        window = kit.window(withR, &services);
        if (withR) {
            EXPECT_TRUE(waitUntil([&] { return workspace().session().status() == RSession::Status::idle(); }, pageMs));
        }
    }
    // The workspace is shut down while window and kit still exist; the members are destroyed after
    // this body has run.
    ~HelpWindow()
    {
        workspace().shutDown();
    }
    Workspace &workspace() { return window->workspace(); }
    // Looked up afresh on each call and null while there is no pane: the pane comes with the first
    // page shown and goes when the inspector turns to another tab, so a kept pointer may be stale.
    HelpPane *pane() const { return window->findChild<HelpPane *>(); }

    // The value of a script run in the page's own world.
    QVariant evaluate(const QString &script)
    {
        HelpPane *shown = pane();
        EXPECT_NE(shown, nullptr);
        if (!shown)
            return {};
        // runJavaScript answers later through the callback. The optional tells "no answer yet"
        // from an answer that is itself an empty QVariant, as for a script that gives undefined.
        std::optional<QVariant> result;
        shown->webView()->page()->runJavaScript(script, [&](const QVariant &value) { result = value; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, pageMs)) << script.toStdString();
        return result.value_or(QVariant());
    }
    // Waits until the pane shows a finished page whose script gives `value`.
    bool showsWhere(const QString &script, const QVariant &value, int timeoutMs = pageMs)
    {
        // Each try looks up the pane and runs the script again, because a page may be replaced
        // between two tries. Loading is not checked here: a script that needs a finished page has
        // to ask for it, as titled() does with readyState.
        return waitUntil(
            [&] {
                HelpPane *shown = pane();
                if (!shown)
                    return false;
                std::optional<QVariant> result;
                shown->webView()->page()->runJavaScript(script, [&](const QVariant &v) { result = v; });
                waitUntil([&] { return result.has_value(); }, 5000);
                return result && *result == value;
            },
            timeoutMs);
    }
    // A page with this title, finished loading.
    bool titled(const QString &title)
    {
        // While the page loads the script gives an empty string, which differs from any title the
        // tests wait for. A page already on screen with the same title passes at once.
        return showsWhere(QStringLiteral("document.readyState == 'complete' ? document.title : ''"), title);
    }
    // A click of the user on the first element `selector` finds, in the
    // page or, with `frame`, in the document of the frame that selects.
    void click(const QString &selector, const QString &frame = QString())
    {
        // Makes a quoted and escaped JavaScript string. QJsonDocument holds an array or object at
        // the top, so the text is wrapped in a list and the brackets are cut off again: .vesk-run
        // becomes [".vesk-run"] and then ".vesk-run" with its quotes.
        const auto literal = [](const QString &text) {
            return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        };
        // The script part that sets e, the element, and o, the offset of its document in the view.
        // An element's rectangle in a frame is relative to that frame, so the frame's own position
        // and, through clientLeft and clientTop, its border are added. Both arguments go into one
        // arg() call, so a percent sign in the first is not taken for a place marker.
        const QString find = frame.isEmpty()
                                 ? QStringLiteral("var o={left:0,top:0};var e=document.querySelector(%1);").arg(literal(selector))
                                 : QStringLiteral("var f=document.querySelector(%1);f.scrollIntoView({block:'center'});"
                                                  "var b=f.getBoundingClientRect();var o={left:b.left+f.clientLeft,top:b.top+f.clientTop};"
                                                  "var e=f.contentDocument.querySelector(%2);")
                                       .arg(literal(frame), literal(selector));
        // "!frame" is no JavaScript variable but text replaced by true or false, so that without a
        // frame the element is scrolled into view; with one, the frame already was. The result is
        // the centre: a frame at 30 with a border of 2 and a link at 8, 40 wide, give x = 30 + 2 +
        // 8 + 20 = 60.
        const QVariant rect = evaluate(QStringLiteral("(function(){") + find +
                                       QStringLiteral("if(!frame)e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                                                      "return [o.left+r.left+r.width/2,o.top+r.top+r.height/2];})()")
                                           .replace(QStringLiteral("!frame"), frame.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")));
        const QVariantList point = rect.toList();
        // A result that is not a list has size 0 and fails here. ASSERT returns from click()
        // alone, so the calling test goes on.
        ASSERT_EQ(point.size(), 2) << selector.toStdString();
        // QWebEngineView takes its input through an inner widget, its focus proxy; a mouse event
        // sent to the view itself would not reach the page. The page's coordinates are used as
        // they are, which holds at a zoom of 1.
        QWidget *target = pane()->webView()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(int(point[0].toDouble()), int(point[1].toDouble())));
    }
    // The page painted since: two animation frames have passed.
    void shoot(const QString &name)
    {
        // The outer callback runs before the next frame is painted, the inner one before the frame
        // after it, so one frame with the present state lies between. The flag is cleared first,
        // or a true left by an earlier shot of the same page would end the wait at once.
        evaluate(QStringLiteral("window.__painted = false; requestAnimationFrame(() => requestAnimationFrame(() => "
                                "window.__painted = true)); 1"));
        EXPECT_TRUE(showsWhere(QStringLiteral("window.__painted"), true));
        test::pumpEvents(200);
        test::saveScreen(*window, name);
    }
    HelpSchemeHandler *scheme() const
    {
        return WindowWebProfile::helpScheme(WindowWebProfile::of(window.get(), window->workspace()));
    }
    void type(const QString &code)
    {
        // Goes through the console like typed input and returns without waiting for R; callers
        // wait for what the code brings about.
        workspace().consoleSession().setInput(code);
        workspace().submitConsole();
    }
    QAction *menuAction(const QString &name) const { return window->findChild<QAction *>(name); }
};

// A package that documents `sd` as well, installed by R CMD INSTALL into a
// library of its own; the library's path.
QString installSecondSd(const test::WindowTestKit &kit)
{
    kit.write(QStringLiteral("altsd/DESCRIPTION"),
              "Package: altsd\nVersion: 1.0\nTitle: Another Standard Deviation\nDescription: A second sd page.\n"
              "License: MIT\nAuthor: Vesk\nMaintainer: Vesk <v@example.org>\n");
    // The package exports nothing; what counts is its help page for sd.
    kit.write(QStringLiteral("altsd/NAMESPACE"), "");
    kit.write(QStringLiteral("altsd/man/sd.Rd"),
              "\\name{sd}\n\\alias{sd}\n\\title{Standard Deviation Elsewhere}\n"
              "\\description{A second page for sd.}\n\\usage{sd(x)}\n\\arguments{\\item{x}{a vector.}}\n");
    const QString library = kit.mkdir(QStringLiteral("library"));
    QProcess install;
    // Both output streams in one, so the failure message below shows errors as well.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("R"), {QStringLiteral("CMD"), QStringLiteral("INSTALL"), QStringLiteral("-l"), library,
                                        kit.path(QStringLiteral("altsd"))});
    // Blocks for up to three minutes without running the event loop; no window exists yet that
    // would need it.
    EXPECT_TRUE(install.waitForFinished(180000));
    EXPECT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    return library;
}

} // namespace

// R's help() reads the attached packages first: stats' sd, the other page
// offered, and the package attached later first once it is.
TEST(HelpPane, ATopicOfSeveralPackagesOpensWhatHelpWouldAndOffersTheOthers)
{
    // The library has to be there before the window's R starts, hence a kit of its own. Declared
    // first, it is destroyed after the window whose R reads from it.
    test::WindowTestKit installer;
    const QString library = installSecondSd(installer);
    HelpWindow w(true, QStringLiteral(".libPaths(c(%1, .libPaths()))").arg(RLiteral::string(library)));
    w.workspace().help().showTopic(QStringLiteral("lm"), QStringLiteral("stats"));
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Fitting Linear Models")));

    QLineEdit *search = w.pane()->searchField();
    QLabel *choices = w.pane()->choicesLabel();
    EXPECT_TRUE(choices->isHidden());
    QTest::keyClicks(search, QStringLiteral("sd"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation")));
    // altsd's library stands first in .libPaths(), yet stats wins, because altsd is installed but
    // not attached: attachment decides, not the order of the libraries.
    EXPECT_TRUE(w.workspace().help().currentURL()->path().startsWith(QStringLiteral("/library/stats/")));
    ASSERT_TRUE(waitUntil([&] { return !choices->isHidden(); }));
    // The label holds HTML with links; it is reduced to plain text so that the check does not
    // depend on the markup.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(choices->text()).toPlainText(), QStringLiteral("Also in: altsd"));
    w.shoot(QStringLiteral("help-choices-light"));

    // Stands in for a click on the link; its target is the bare package name. The other page then
    // takes over and stats becomes the choice offered, while the search text stays.
    emit choices->linkActivated(QStringLiteral("altsd"));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation Elsewhere")));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(choices->text()).toPlainText(), QStringLiteral("Also in: stats"));
    EXPECT_EQ(search->text(), QStringLiteral("sd"));

    // A link of the page leads away from the search: field and choices go.
    w.click(QStringLiteral("a[href='00Index.html']"));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Another Standard Deviation")));
    EXPECT_TRUE(waitUntil([&] { return search->text().isEmpty() && choices->isHidden(); }));

    w.type(QStringLiteral("library(altsd)"));
    ASSERT_TRUE(waitUntil([&] { return w.workspace().session().status() == RSession::Status::idle(); }, pageMs));
    // keyClicks adds to what the field holds. This relies on the link above having emptied it, or
    // the search would be for "sdsd".
    QTest::keyClicks(search, QStringLiteral("sd"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation Elsewhere")));
    ASSERT_TRUE(waitUntil([&] { return !choices->isHidden(); }));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(choices->text()).toPlainText(), QStringLiteral("Also in: stats"));
}

TEST(HelpPane, QuestionMarkLinksBackAndSearch)
{
    HelpWindow w;
    w.type(QStringLiteral("?lm"));
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    // Nothing here opened the inspector's Help tab: R's answer to the question mark did, by way of
    // the model.
    EXPECT_EQ(w.workspace().viewState().inspectorTab(), InspectorTab::Help);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Fitting Linear Models")));
    EXPECT_EQ(w.workspace().help().currentURL()->toString(), QStringLiteral("rhelp://r/library/stats/html/lm.html"));
    // The policy is in the page, before its scripts; the look is injected.
    EXPECT_EQ(w.evaluate(QStringLiteral("document.head.firstElementChild.httpEquiv")).toString(),
              QStringLiteral("Content-Security-Policy"));
    // An undefined custom property reads as an empty string, so a "#" shows that the style sheet
    // with the colours has been applied.
    EXPECT_TRUE(w.evaluate(QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--accent')"))
                    .toString()
                    .contains(QLatin1Char('#')));
    EXPECT_FALSE(w.pane()->backButton()->isEnabled());
    // help.js added its buttons; the page's own world has no channel.
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.querySelectorAll('.vesk-run').length > 0"), true));
    // typeof gives "undefined" for a name that does not exist, where using the name itself would
    // throw.
    EXPECT_EQ(w.evaluate(QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));

    // The link is relative to /library/stats/html/lm.html: two steps up lead to /library/, so R is
    // asked for /library/stats/help/aov.
    w.click(QStringLiteral("a[href='../../stats/help/aov']"));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Fit an Analysis of Variance Model")));
    // The button follows the view's history and may change after the title does, so its state is
    // waited for, not read at once.
    ASSERT_TRUE(waitUntil([&] { return w.pane()->backButton()->isEnabled(); }));
    QTest::mouseClick(w.pane()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Fitting Linear Models")));
    ASSERT_TRUE(waitUntil([&] { return w.pane()->forwardButton()->isEnabled(); }));

    QLineEdit *search = w.pane()->searchField();
    search->setText(QStringLiteral("sd"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation")));
    // No topic has this name, so the same field leads to R's search results instead of a page.
    // setText replaces the earlier "sd".
    search->setText(QStringLiteral("zzqx"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Search Results")));
    EXPECT_TRUE(w.evaluate(QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("zzqx")));
    w.shoot(QStringLiteral("help-search-light"));

    // Plots and back: the page again, from R, with no history.
    // The pane goes once control is back in the event loop.
    w.workspace().viewState().setInspectorTab(InspectorTab::Plots);
    EXPECT_TRUE(waitUntil([&] { return w.pane() == nullptr && w.workspace().help().webView() == nullptr; }));
    // A new pane with a new view is made. The address lives in the model and survives, so the
    // results come back; the list of visited pages belonged to the old view and is gone.
    w.workspace().viewState().setInspectorTab(InspectorTab::Help);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Search Results")));
    EXPECT_FALSE(w.pane()->backButton()->isEnabled());
    EXPECT_FALSE(w.workspace().help().canGoBack());
}

TEST(HelpPane, CodePagesLoopbackAndWebLinks)
{
    HelpWindow w;
    w.workspace().help().showTopic(QStringLiteral("nchar"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Count the Number of Characters (or Bytes or Width)")));

    // A page the user did not click is not loaded, nor asked of R; a click
    // serves it once.
    const QString example = QStringLiteral("rhelp://r/library/base/Example/nchar");
    // Collects the addresses the view takes on. An address missing here was never shown, and its
    // count tells how often it came.
    QStringList shown;
    QObject::connect(w.pane()->webView(), &QWebEngineView::urlChanged, w.pane(),
                     [&](const QUrl &url) { shown.append(url.toString()); });
    w.evaluate(QStringLiteral("location.assign('%1'); 1").arg(example));
    // Nothing announces a navigation that was refused. A permitted page is loaded after it
    // instead; once that one is up, the refused one has had its chance to appear in the list.
    w.workspace().help().showTopic(QStringLiteral("sd"), std::nullopt);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation")));
    EXPECT_FALSE(shown.contains(example));

    w.workspace().help().showTopic(QStringLiteral("nchar"), std::nullopt);
    ASSERT_TRUE(w.titled(QStringLiteral("R: Count the Number of Characters (or Bytes or Width)")));
    w.click(QStringLiteral("a[href='../Example/nchar']"));
    ASSERT_TRUE(w.showsWhere(QStringLiteral("location.href"), example));
    // The address alone would not do, as a refusal is a page at the same address too; the text
    // shows that the code itself was served.
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.body.innerText.indexOf('nchar(x') >= 0"), true));
    // Loaded again without a click: not served.
    const qsizetype loads = shown.count(example);
    w.evaluate(QStringLiteral("location.reload(); 1"));
    w.workspace().help().load(QUrl(QStringLiteral("rhelp://r/library/base/html/nchar.html")));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Count the Number of Characters (or Bytes or Width)")));
    EXPECT_EQ(shown.count(example), loads);

    // Past the policy, the scheme serves a code page only once it is
    // approved, and once.
    QWebEnginePage bare(w.pane()->webView()->page()->profile());
    // Loads the example in a bare page and gives its text. The page shares the pane's profile and
    // so its scheme handler, but not the pane's own page class with its rules on navigation.
    auto bareText = [&] {
        std::optional<QString> text;
        bool loaded = false;
        // Connected before the load so that its end cannot be missed, and for a single shot, or
        // each further call would add one more listener. Whether the load succeeded is ignored,
        // since the text tells.
        QObject::connect(&bare, &QWebEnginePage::loadFinished, &bare, [&](bool) { loaded = true; }, Qt::SingleShotConnection);
        bare.load(QUrl(example));
        EXPECT_TRUE(waitUntil([&] { return loaded; }, pageMs));
        bare.runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant &v) { text = v.toString(); });
        EXPECT_TRUE(waitUntil([&] { return text.has_value(); }));
        return text.value_or(QString());
    };
    EXPECT_EQ(bareText(), QStringLiteral("This page is not available."));
    // Approved with "#top", loaded without: the fragment plays no part in the match. The first
    // load uses the approval up, so the second gets the refusal again.
    w.scheme()->setApprovedRun(QUrl(example + QStringLiteral("#top")));
    EXPECT_TRUE(bareText().contains(QStringLiteral("nchar(x")));
    EXPECT_EQ(bareText(), QStringLiteral("This page is not available."));

    // R's own loopback server is shown through the scheme, never loaded.
    w.evaluate(QStringLiteral("var a = document.createElement('a'); a.id = 'loop'; a.textContent = 'loop';"
                              "a.href = 'http://127.0.0.1:1/library/stats/html/sd.html?x=1';"
                              "document.body.prepend(a); 1"));
    w.click(QStringLiteral("#loop"));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Standard Deviation")));
    EXPECT_EQ(w.workspace().help().currentURL()->toString(), QStringLiteral("rhelp://r/library/stats/html/sd.html?x=1"));

    // A web link goes to the desktop, and the pane stays.
    w.evaluate(QStringLiteral("var b = document.createElement('a'); b.id = 'web'; b.textContent = 'web';"
                              "b.href = 'https://www.r-project.org/'; document.body.prepend(b); 1"));
    w.click(QStringLiteral("#web"));
    ASSERT_TRUE(waitUntil([&] { return !w.kit.opened.isEmpty(); }));
    // Comparing the whole list also shows that the loopback link clicked before was not handed to
    // the desktop.
    EXPECT_EQ(w.kit.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.r-project.org/"))});
    EXPECT_EQ(w.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("R: Standard Deviation"));
    // A script's navigation away, once the click is past, leads nowhere.
    ASSERT_TRUE(waitUntil([&] { return !w.pane()->webView()->helpPage()->followsUserInput(); }));
    w.evaluate(QStringLiteral("location.assign('https://www.r-project.org/x'); 1"));
    // One more round trip through the page, so that the navigation asked for above has been dealt
    // with before the count is read.
    w.evaluate(QStringLiteral("1"));
    EXPECT_EQ(w.kit.opened.size(), 1);
}

// Links for a new window: the page's own count as the user's clicks, a
// frame's never, for leaving for the browser and for running example code.
TEST(HelpPane, NewWindowLinksCountOnlyFromThePagesOwnFrame)
{
    HelpWindow w;
    w.workspace().help().showTopic(QStringLiteral("nchar"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Count the Number of Characters (or Bytes or Width)")));
    const QString page = QStringLiteral("rhelp://r/library/base/html/nchar.html");
    const QString example = QStringLiteral("rhelp://r/library/base/Example/nchar");
    // The frame and the page hold links with the same ids, told apart by click()'s second
    // argument, and web addresses ending in /frame and /page, which tell whose click got through.
    // A srcdoc frame shares the page's origin, so scripts may reach into it. arg() fills both
    // places marked %1.
    w.evaluate(QStringLiteral(
                   "var f = document.createElement('iframe'); f.id = 'frame'; f.style.height = '120px';"
                   "f.srcdoc = \"<a id='web' target='_blank' href='https://www.r-project.org/frame'>web</a><br>"
                   "<a id='code' target='_blank' href='%1'>code</a>\";"
                   "document.body.prepend(f);"
                   "var a = document.createElement('a'); a.id = 'web'; a.textContent = 'web'; a.target = '_blank';"
                   "a.href = 'https://www.r-project.org/page'; document.body.prepend(a);"
                   "var c = document.createElement('a'); c.id = 'code'; c.textContent = 'code'; c.target = '_blank';"
                   "c.href = '%1'; document.body.prepend(c); 1")
                   .arg(example));
    // The frame's document is parsed on its own time. Until its last link exists the script throws
    // or gives false, and the wait tries again; "!!" turns the element into a plain true.
    ASSERT_TRUE(w.showsWhere(QStringLiteral("!!document.getElementById('frame').contentDocument.getElementById('code')"), true));

    // The frame's links are clicked first: had one led anywhere, its address would stand in the
    // list by the time the page's own link arrives there.
    w.click(QStringLiteral("#web"), QStringLiteral("#frame"));
    w.click(QStringLiteral("#code"), QStringLiteral("#frame"));
    w.click(QStringLiteral("#web"));
    ASSERT_TRUE(waitUntil([&] { return !w.kit.opened.isEmpty(); }));
    // Time for a late second address to come in, which the wait above would not notice.
    test::pumpEvents(300);
    EXPECT_EQ(w.kit.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.r-project.org/page"))});
    EXPECT_EQ(w.evaluate(QStringLiteral("location.href")).toString(), page);

    // A link for a new window opens in the pane itself when the click is the page's own, and that
    // click counts as approval to run the example.
    w.click(QStringLiteral("#code"));
    ASSERT_TRUE(w.showsWhere(QStringLiteral("location.href"), example));
    EXPECT_TRUE(w.showsWhere(QStringLiteral("document.body.innerText.indexOf('nchar(x') >= 0"), true));
}

TEST(HelpPane, RunButtonRunsInTheConsoleAndThePagesWorldCannot)
{
    HelpWindow w;
    w.workspace().help().showTopic(QStringLiteral("nchar"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Count the Number of Characters (or Bytes or Width)")));
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.querySelectorAll('.vesk-run').length > 0"), true));

    // The page's own world posting the same message: no channel, no run.
    w.evaluate(QStringLiteral("try { qt.webChannelTransport.send('x') } catch (e) {} 1"));
    const qsizetype before = w.workspace().consoleHistory().history().size();
    // The doubled backslashes reach the page as \n within the script's string, so the block's text
    // begins and ends with line ends and blanks.
    w.evaluate(QStringLiteral("document.querySelectorAll('pre code')[1].textContent = '\\n  x <- nchar(\"help\")  \\n'; 1"));
    w.click(QStringLiteral(".vesk-copy"));
    ASSERT_TRUE(waitUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    w.click(QStringLiteral(".vesk-run"));
    ASSERT_TRUE(waitUntil([&] { return w.workspace().consoleHistory().history().size() > before; }, pageMs));
    // The newest entry is the code the button sent. It has to arrive without white space around
    // it.
    const QString ran = w.workspace().consoleHistory().history().last().code;
    EXPECT_FALSE(ran.isEmpty());
    EXPECT_EQ(ran, ran.trimmed());
    // Ties the two buttons to the same code by its first ten characters; what follows may differ.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(ran.left(10)));
}

TEST(HelpPane, MenusAndTheStoppedR)
{
    HelpWindow w(false);
    // Hidden first, so that the check below proves the menu action opens the inspector.
    w.workspace().viewState().setShowInspector(false);
    QAction *rHelp = w.menuAction(QStringLiteral("rHelp"));
    ASSERT_NE(rHelp, nullptr);
    rHelp->trigger();
    // Read straight after the trigger, without a wait: the model takes the address at once,
    // whether or not R can serve the page.
    EXPECT_EQ(w.workspace().help().currentURL(), std::optional<QUrl>(HelpModel::home()));
    EXPECT_TRUE(w.workspace().viewState().showInspector());
    EXPECT_EQ(w.workspace().viewState().inspectorTab(), InspectorTab::Help);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    // Without R every page says why.
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.body.innerText"), QStringLiteral("Help is available once R is idle.")));
    w.shoot(QStringLiteral("help-no-r-light"));

    // Puts the inspector and its tab back, or the checks after the next action would hold from the
    // one before.
    w.workspace().viewState().setShowInspector(false);
    w.workspace().viewState().setInspectorTab(InspectorTab::Plots);
    w.menuAction(QStringLiteral("introductionToR"))->trigger();
    EXPECT_EQ(w.workspace().help().currentURL()->toString(), QStringLiteral("rhelp://r/doc/manual/R-intro.html"));
    EXPECT_TRUE(w.workspace().viewState().showInspector());
    EXPECT_EQ(w.workspace().viewState().inspectorTab(), InspectorTab::Help);

    // The View menu's Help item shows the page the model holds.
    w.workspace().viewState().setInspectorTab(InspectorTab::Plots);
    w.workspace().viewState().setShowInspector(false);
    QAction *showHelp = w.menuAction(QStringLiteral("showHelp"));
    ASSERT_NE(showHelp, nullptr);
    // Unlike the rHelp action, this one sets no address, so the manual opened before must still be
    // the current page, now in a newly shown pane.
    showHelp->trigger();
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    EXPECT_EQ(w.workspace().help().currentURL()->toString(), QStringLiteral("rhelp://r/doc/manual/R-intro.html"));
}

TEST(HelpPane, ManualsDarkAndScreens)
{
    HelpWindow w;
    w.workspace().help().showTopic(QStringLiteral("lm"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    // Runs the body once for each look. An ASSERT in the lambda leaves that run, not the test.
    test::inBothAppearances([&](const QString &suffix) {
        // The page on screen is asked again in the new look.
        const bool dark = suffix == QStringLiteral("-dark");
        ASSERT_TRUE(w.titled(QStringLiteral("R: Fitting Linear Models")));
        ASSERT_TRUE(w.showsWhere(QStringLiteral("document.documentElement.classList.contains('vesk-dark')"), dark));
        w.shoot(QStringLiteral("help-lm") + suffix);
    });

    w.menuAction(QStringLiteral("introductionToR"))->trigger();
    ASSERT_TRUE(w.titled(QStringLiteral("An Introduction to R")));
    w.shoot(QStringLiteral("help-intro-light"));
    AppAppearances::apply(AppAppearance::Dark);
    w.menuAction(QStringLiteral("rHelp"))->trigger();
    // In JavaScript "a && b" gives b when a is true, so one comparison with "dark" covers both the
    // class on the root and the page's color-scheme.
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.documentElement.classList.contains('vesk-dark') && "
                                            "document.querySelector('meta[name=color-scheme]').content"),
                             QStringLiteral("dark")));
    w.shoot(QStringLiteral("help-packages-dark"));
    // The appearance belongs to the application, not to this window; left dark, it would carry
    // over into later tests.
    AppAppearances::apply(AppAppearance::Light);
}

// R's pages run one inline handler, which the policy admits by its hash;
// a new R with another handler would break math silently.
TEST(HelpPane, ThePolicysHashIsRsInlineHandler)
{
    HelpWindow w;
    // R's answer is taken straight from the session, as R wrote it, and not from the page the
    // scheme makes of it.
    std::optional<Result<JSONValue>> reply;
    w.workspace().session().request(QStringLiteral("help"), {RArgument(QStringLiteral("/library/stats/html/lm.html"))},
                                    {{QStringLiteral("query"), RArgument::null()}}, nullptr,
                                    [&](const Result<JSONValue> &r) { reply = r; });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, pageMs));
    ASSERT_HAS_VALUE(*reply);
    const QString payload = (**reply)["payload"].string().value_or(QString());
    // Takes the first onload attribute and what stands between its quotes.
    const QRegularExpressionMatch handler = QRegularExpression(QStringLiteral("onload=\"([^\"]*)\"")).match(payload);
    ASSERT_TRUE(handler.hasMatch());
    // A policy names an inline script by the base64 of its SHA-256, taken over the exact text, so
    // a single changed blank in R's handler gives another hash.
    const QByteArray digest = QCryptographicHash::hash(handler.captured(1).toUtf8(), QCryptographicHash::Sha256).toBase64();
    EXPECT_EQ(QByteArray("sha256-") + digest, QByteArray(HelpResponse::inlineHandlerHash));
}

TEST(HelpPane, AWordOfThePageShowsItsCardToItsLeft)
{
    HelpWindow w;
    w.workspace().preferences().set(QStringLiteral("hoverDelay"), qint64(100));
    w.workspace().help().showTopic(QStringLiteral("lm"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.titled(QStringLiteral("R: Fitting Linear Models")));
    // The pointer on the link of "glm" in the page's text, as the page sees it.
    const QString place = QStringLiteral(
        "(function(){var a=[...document.querySelectorAll('a')].find(e=>e.textContent.trim()=='glm');"
        "a.scrollIntoView({block:'center'});var r=a.getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()");
    const auto locate = [&] {
        w.evaluate(place);
        // The scroll's own event comes first: a scroll ends a hover.
        test::pumpEvents(300);
        // Measured again without scrolling: the rectangle is then the settled one, and no new
        // scroll event follows that would end the coming hover.
        return w.evaluate(QString(place).replace(QStringLiteral("a.scrollIntoView({block:'center'});"), QString())).toList();
    };
    QVariantList box = locate();
    ASSERT_EQ(box.size(), 4);
    // Sends the page a made-up mouse move without touching the real pointer. It goes to the
    // element at that point and bubbles, so listeners further up the document get it too.
    auto move = [&](double x, double y) {
        w.evaluate(QStringLiteral("document.elementFromPoint(%1,%2).dispatchEvent(new MouseEvent('mousemove',"
                                  "{bubbles:true,clientX:%1,clientY:%2})); 1")
                       .arg(x)
                       .arg(y));
    };
    // Two pixels in from the left edge, at half height: a box of 100, 40, 24, 16 gives the point
    // 102, 48.
    move(box[0].toDouble() + 2, box[1].toDouble() + box[3].toDouble() / 2);
    HelpModel &help = w.workspace().help();
    ASSERT_TRUE(waitUntil([&] { return help.hoverInfo().has_value(); }, pageMs));
    EXPECT_EQ(help.hoverInfo()->title, QStringLiteral("glm"));
    // The model keeps the word's rectangle in the page's coordinates; one pixel is allowed for
    // rounding.
    EXPECT_NEAR(help.hoverRect().x(), box[0].toDouble(), 1);
    EXPECT_NEAR(help.hoverRect().width(), box[2].toDouble(), 1);
    HoverPopover *popover = w.pane()->hoverPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    auto *card = qobject_cast<HoverCard *>(popover->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().title, QStringLiteral("glm"));
    // From the page's coordinates to the screen's, in which the popover's geometry is given.
    const QPoint word = w.pane()->webView()->mapToGlobal(help.hoverRect().topLeft().toPoint());
    const QRect area = PopupGeometry::area(w.window.get());
    // Either side passes: the card ends before the word's left edge or begins after it. Its height
    // on the screen does not matter here.
    EXPECT_TRUE(popover->geometry().right() < word.x() || popover->geometry().left() > word.x()) << "beside the word";
    EXPECT_TRUE(area.contains(popover->geometry()));
    test::saveWithPanel(*w.window, *popover, QStringLiteral("help-hover-light"));

    // Off the word: the card goes half a second later.
    move(2, 2);
    EXPECT_TRUE(waitUntil([&] { return !help.hoverInfo() && !popover->isVisible(); }));

    // The dark page comes anew: the word is found again.
    AppAppearances::apply(AppAppearance::Dark);
    ASSERT_TRUE(w.showsWhere(QStringLiteral("document.readyState == 'complete' && "
                                            "document.documentElement.classList.contains('vesk-dark')"),
                             true));
    // The new page has new elements and its own scroll position, so the old box no longer holds.
    box = locate();
    ASSERT_EQ(box.size(), 4);
    move(box[0].toDouble() + 2, box[1].toDouble() + box[3].toDouble() / 2);
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }, pageMs));
    test::pumpEvents(300);
    test::saveWithPanel(*w.window, *popover, QStringLiteral("help-hover-dark"));
    AppAppearances::apply(AppAppearance::Light);
    move(2, 2);
    // The pointer has left the word, so model and popover both have to let go, as in the light
    // look.
    EXPECT_TRUE(waitUntil([&] { return !help.hoverInfo() && !popover->isVisible(); }));
}
