// The viewer pane without R: what it shows for the workspace's viewer
// state, its header, suggestions and loading rules, and the file guard.
// Web views run offscreen.
#include "App/KnitRunner.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Preferences/Preferences.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/PaneSuggestionButton.h"
#include "Views/Viewer/ViewerActivity.h"
#include "Views/Viewer/ViewerPane.h"
#include "Views/Viewer/ViewerRequestGuard.h"
#include "Views/Viewer/ViewerWebView.h"

#include "../../Screens.h"
#include "TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace vesk;
using test::waitUntil;

namespace {

// A workspace on a temporary folder, with the outside world replaced by lambdas that record their
// calls or return the values set here. The order of members matters: preferences needs the
// folder's path, and members are destroyed in reverse. Tests declare their pane or web view after
// the fixture, so it goes before the profile, which Qt WebEngine requires to outlive its pages.
struct ViewerFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    QList<QUrl> opened;
    QStringList revealed;
    bool homebrew = false;
    std::optional<QString> panelFolder;
    std::optional<QString> panelAnswer;
    std::unique_ptr<Workspace> workspace;
    QWebEngineProfile profile;

    ViewerFixture()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // No R is ever found, so the tests do not depend on an installation.
        services.findR = [](const QString &) { return std::nullopt; };
        // Reads the flag at each call, so a test can switch Homebrew on halfway through.
        services.tools.homebrew = [this]() -> std::optional<QString> {
            return homebrew ? std::optional<QString>(QStringLiteral("/opt/homebrew/bin/brew")) : std::nullopt;
        };
        services.documentPlatform.openURL = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        services.documentPlatform.showInFileManager = [this](const QString &path) { revealed.append(path); };
        // Answers at once instead of opening a dialog. The callback has therefore run by the time
        // openHTMLFile() returns, and the test can check the result on the next line.
        services.documentPlatform.htmlPanel = [this](const std::optional<QString> &start, QObject *,
                                                     DocumentPlatform::Chosen chosen) {
            panelFolder = start;
            chosen(panelAnswer);
        };
        workspace = std::make_unique<Workspace>(preferences, services);
    }
    ~ViewerFixture() { workspace->shutDown(); }
    WorkspaceViewState &view() { return workspace->viewState(); }
    // Creates missing folders on the way, so "r/out/page.html" works as a name. The file is
    // flushed and closed when the QFile goes out of scope, before a test loads it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

QStringList titles(const QList<PaneEmptyState::Suggestion> &suggestions)
{
    QStringList out;
    for (const auto &s : suggestions)
        out.append(s.title);
    return out;
}

// Fills in just the name and a version; the widget example is chosen from a list of these.
RPackage installed(const QString &name)
{
    RPackage p;
    p.name = name;
    p.version = QStringLiteral("1");
    return p;
}

} // namespace

TEST(ViewerPane, PrecedenceIsProblemThenPageActivityEmpty)
{
    using S = ViewerPane::Shown;
    // In this table a problem wins only while no activity runs. With an activity, the page shows
    // if there is one, otherwise the activity itself. So page, activity and problem together give
    // Page, and the same without the activity gives Problem.
    const struct {
        bool page, activity, problem;
        S shown;
    } cases[] = {
        {true, true, true, S::Page},     {false, true, true, S::Activity}, {false, false, true, S::Problem},
        {false, false, false, S::Empty}, {true, false, true, S::Problem},  {false, true, false, S::Activity},
        {true, false, false, S::Page},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewerPane::choose(c.page, c.activity, c.problem), c.shown) << c.page << c.activity << c.problem;

    ViewerFixture f;
    ViewerPane pane(*f.workspace, &f.profile);
    pane.resize(420, 500);
    EXPECT_EQ(pane.shown(), S::Empty);
    EXPECT_EQ(pane.state()->suggestions().first().title, QStringLiteral("New R Markdown report"));
    f.view().setViewerProblem(ViewerProblem{ViewerProblem::KnitFailed{"report.Rmd", "object 'x' not found"}});
    EXPECT_EQ(pane.shown(), S::Problem);
    f.view().setViewerActivity(QStringLiteral("Knitting report.Rmd"));
    EXPECT_EQ(pane.shown(), S::Activity);
    ASSERT_NE(pane.activity(), nullptr);
    // Without a page the activity fills the pane; the compact form is for lying over a page.
    EXPECT_FALSE(pane.activity()->isCompact());
    EXPECT_EQ(pane.activity()->text(), QStringLiteral("Knitting report.Rmd\u2026"));
    f.view().setViewerActivity(std::nullopt);
    EXPECT_EQ(pane.shown(), S::Problem) << "the problem is still there when the activity ends";

    // A page clears both; the activity while a page shows is a capsule.
    const QUrl page = QUrl::fromLocalFile(f.write("r/out/page.html", "<p>page</p>"));
    f.workspace->showInViewer(page);
    EXPECT_EQ(pane.shown(), S::Page);
    EXPECT_EQ(f.view().viewerProblem(), std::nullopt);
    // The check of isVisible() further down needs the pane on screen, since Qt reports a child as
    // visible only when its ancestors are shown too.
    pane.show();
    f.view().setViewerActivity(QStringLiteral("Knitting report.Rmd"));
    ASSERT_NE(pane.activity(), nullptr);
    EXPECT_TRUE(pane.activity()->isCompact());
    // It comes in from the top edge, fading in.
    QPointer<ViewerActivity> capsule = pane.activity();
    // Read before any events are processed, so the capsule is still at the start of its way down.
    EXPECT_LT(capsule->y(), ViewerPane::capsuleTop);
    ASSERT_NE(capsule->graphicsEffect(), nullptr);
    // The fade's graphics effect is removed at the end, so the motion is over only when the
    // position is reached and the effect is gone.
    EXPECT_TRUE(waitUntil([&] { return capsule->y() == ViewerPane::capsuleTop && !capsule->graphicsEffect(); }));
    // And goes the same way.
    f.view().setViewerActivity(std::nullopt);
    // The pane gives up the activity at once, but the widget lives on as the leaving capsule until
    // its motion ends. Both states are checked before the wait lets it be deleted.
    EXPECT_EQ(pane.activity(), nullptr);
    EXPECT_EQ(pane.leavingCapsule(), capsule.data());
    ASSERT_TRUE(capsule && capsule->isVisible());
    // Half the motion time, so the capsule has left its resting place but should not be gone yet.
    test::pumpEvents(ViewerPane::capsuleMotionMs / 2);
    EXPECT_LT(capsule->y(), ViewerPane::capsuleTop);
    EXPECT_TRUE(waitUntil([&] { return !capsule; }));
    // A knit that fails shows over the report it did not replace; Dismiss
    // goes back to the report.
    f.view().setViewerProblem(ViewerProblem{ViewerProblem::KnitFailed{"report.Rmd", "object 'x' not found"}});
    EXPECT_EQ(pane.shown(), S::Problem);
    EXPECT_EQ(pane.state()->message(), QStringLiteral("object 'x' not found"));
    // Dismiss is the last suggestion in each problem's list, which is why the tests reach for
    // last().
    pane.state()->suggestions().last().action();
    EXPECT_EQ(pane.shown(), S::Page);
    // The URL was kept all the while the problem covered it; dismissing clears the problem and
    // nothing else.
    ASSERT_EQ(f.view().viewerURL(), page);
    // Clear viewer: the empty state, and the web view goes.
    QPointer<ViewerWebView> view = pane.webView();
    // "Clear viewer" is the last header button for files and for web pages alike.
    pane.headerButtons().last()->click();
    ASSERT_TRUE(waitUntil([&] { return pane.shown() == S::Empty; }));
    EXPECT_TRUE(waitUntil([&] { return !view; })) << "clearing destroys the web view";
}

TEST(ViewerPane, ProblemTextsAndSuggestionLists)
{
    ViewerFixture f;
    ViewerPane pane(*f.workspace, &f.profile);
    EXPECT_EQ(titles(pane.pandocSuggestions()), QStringList({"Download Pandoc", "Dismiss"}));
    f.homebrew = true;
    EXPECT_EQ(titles(pane.pandocSuggestions()),
              QStringList({"Install Pandoc with Homebrew", "Download Pandoc", "Dismiss"}));
    // With Homebrew present, index 1 is "Download Pandoc". The page's address is recorded by the
    // fixture and no browser opens.
    pane.pandocSuggestions()[1].action();
    EXPECT_EQ(f.opened, QList<QUrl>({KnitRunner::pandocInstallationPage()}));

    // The list depends on the selected script. None and a plain R script both leave just Dismiss;
    // an R Markdown script adds knitting again and asking the Analyst.
    EXPECT_EQ(titles(pane.knitFailureSuggestions()), QStringList({"Dismiss"})) << "no R Markdown script selected";
    EXPECT_EQ(titles(pane.viewerSuggestions()), QStringList({"New R Markdown report", "Write a session report with the Reporter",
                                                             "Open an HTML file\u2026"}));
    f.workspace->documents().newScript(QString(), CodeLanguage::r, std::nullopt);
    EXPECT_EQ(titles(pane.knitFailureSuggestions()), QStringList({"Dismiss"})) << "an R script is not a report";
    const std::shared_ptr<EditorDocument> report =
        f.workspace->documents().newScript(QString(), CodeLanguage::rMarkdown, QStringLiteral("other.Rmd"));
    EXPECT_EQ(titles(pane.knitFailureSuggestions()), QStringList({"Knit again", "Ask the Analyst to fix it", "Dismiss"}));
    // The suggestion to knit goes in front and names the selected report, which moves the others
    // one place down.
    EXPECT_EQ(titles(pane.viewerSuggestions()).first(), QStringLiteral("Knit \u201cother.Rmd\u201d"));

    // Problem texts.
    const struct {
        ViewerProblem problem;
        QString title, message;
    } problems[] = {
        {{ViewerProblem::InstallFailed{""}}, "Pandoc could not be installed", "Homebrew reported an error."},
        {{ViewerProblem::KnitFailed{"a.Rmd", "boom"}}, "\u201ca.Rmd\u201d did not knit", "boom"},
        {{ViewerProblem::PandocMissing{}}, "Pandoc is needed to knit",
         "R Markdown uses Pandoc to turn a report into HTML. Install it once, then the report knits right away."},
    };
    // Each problem replaces the one before it. The empty text of InstallFailed must come out as
    // the general Homebrew sentence, whereas KnitFailed passes its own text through.
    for (const auto &p : problems) {
        f.view().setViewerProblem(p.problem);
        ASSERT_EQ(pane.shown(), ViewerPane::Shown::Problem);
        EXPECT_EQ(pane.state()->findChildren<QLabel *>().size() >= 2, true);
        EXPECT_EQ(pane.state()->message(), p.message);
    }
    // Dismiss clears the problem.
    pane.state()->suggestions().last().action();
    // No page was ever shown to this pane, so it falls back to the empty state.
    EXPECT_EQ(pane.shown(), ViewerPane::Shown::Empty);

    // The widget example: plotly over leaflet, none without a widget package.
    EXPECT_EQ(ViewerPane::widgetExample({installed("leaflet"), installed("plotly")}),
              QStringLiteral("plotly::plot_ly(mtcars, x = ~wt, y = ~mpg, color = ~factor(cyl))"));
    EXPECT_EQ(ViewerPane::widgetExample({installed("DT")}), QStringLiteral("DT::datatable(mtcars)"));
    EXPECT_EQ(ViewerPane::widgetExample({installed("ggplot2")}), std::nullopt);

    const QString report193 = ViewerPane::reportTemplate();
    // Pins the template's length and its number of line breaks, so an accidental change of blanks
    // or lines shows up. The new script is compared with the same text below.
    EXPECT_EQ(report193.size(), 193);
    EXPECT_EQ(report193.count(QLatin1Char('\n')), 17);

    // New report: an R Markdown script named report.Rmd.
    f.view().setViewerProblem(std::nullopt);
    const qsizetype before = f.workspace->documents().scripts().size();
    // Index 1 and not 0, because other.Rmd is still selected and its knit suggestion comes first.
    pane.viewerSuggestions()[1].action();
    ASSERT_EQ(f.workspace->documents().scripts().size(), before + 1);
    // The new script is also the selected one.
    const std::shared_ptr<EditorDocument> made = f.workspace->documents().selected()->script();
    EXPECT_EQ(made->suggestedName(), QStringLiteral("report.Rmd"));
    EXPECT_EQ(made->language(), CodeLanguage::rMarkdown);
    EXPECT_EQ(made->text(), report193);

    // Open an HTML file: the panel starts in R's working directory.
    const QString html = f.write("chosen.html", "<p>x</p>");
    f.panelAnswer = html;
    pane.openHTMLFile();
    EXPECT_EQ(f.panelFolder, f.workspace->environment().workingDirectory());
    EXPECT_EQ(f.view().viewerURL(), QUrl::fromLocalFile(html));
}

TEST(ViewerPane, HeaderForFilesAndWebPages)
{
    // A file shows its name, with the full path in the tool tip. A web page shows its host without
    // port or path, and a URL with no host, such as about:blank, is shown whole.
    EXPECT_EQ(ViewerPane::addressText(QUrl::fromLocalFile("/tmp/a/report.html")), QStringLiteral("report.html"));
    EXPECT_EQ(ViewerPane::addressToolTip(QUrl::fromLocalFile("/tmp/a/report.html")), QStringLiteral("/tmp/a/report.html"));
    // U+202E makes the text after it run right to left, so "report.html" would be drawn as
    // "lmth.troper". Such direction marks are written out as visible escapes, in the tool tip as
    // well.
    EXPECT_EQ(ViewerPane::addressText(QUrl::fromLocalFile(QStringLiteral("/tmp/a/lmth.\u202Ereport.html"))),
              QStringLiteral("lmth.\\u202Ereport.html"));
    EXPECT_EQ(ViewerPane::addressToolTip(QUrl::fromLocalFile(QStringLiteral("/tmp/\u2067a/r.html"))),
              QStringLiteral("/tmp/\\u2067a/r.html"));
    EXPECT_EQ(ViewerPane::addressText(QUrl("http://127.0.0.1:7000/app/")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ViewerPane::addressText(QUrl("about:blank")), QStringLiteral("about:blank"));
    EXPECT_EQ(ViewerPane::addressToolTip(QUrl("http://127.0.0.1:7000/app/")), QStringLiteral("http://127.0.0.1:7000/app/"));

    ViewerFixture f;
    ViewerPane pane(*f.workspace, &f.profile);
    const QString path = f.write("r/out/page.html", "<p>page</p>");
    f.workspace->showInViewer(QUrl::fromLocalFile(path));
    QStringList help;
    for (QToolButton *button : pane.headerButtons())
        help.append(button->toolTip());
    // The clicks below use this order: 0 reloads, 1 reveals, 2 opens in the browser.
    EXPECT_EQ(help, QStringList({"Reload", "Show in File Manager", "Open in browser", "Clear viewer"}));
    pane.headerButtons()[1]->click();
    EXPECT_EQ(f.revealed, QStringList({path}));
    pane.headerButtons()[2]->click();
    EXPECT_EQ(f.opened, QList<QUrl>({QUrl::fromLocalFile(path)}));
    const qint64 reloads = f.view().viewerReloads();
    pane.headerButtons()[0]->click();
    // Reload only raises a counter in the view state; the web view loads again when it is handed a
    // new value.
    EXPECT_EQ(f.view().viewerReloads(), reloads + 1);

    f.workspace->showInViewer(QUrl("http://127.0.0.1:7000/app/"));
    help.clear();
    // The buttons are asked for again, since their number changes with the kind of page. For a web
    // page "Open in browser" is at index 1, not 2.
    for (QToolButton *button : pane.headerButtons())
        help.append(button->toolTip());
    EXPECT_EQ(help, QStringList({"Reload", "Open in browser", "Clear viewer"})) << "no file manager for web pages";
    EXPECT_EQ(pane.addressLabel()->text(), QStringLiteral("127.0.0.1"));
}

TEST(ViewerPane, LoadsOnceForANewURLAndAgainForTheCounter)
{
    ViewerFixture f;
    const QUrl a = QUrl::fromLocalFile(f.write("a.html", "<p>a</p>"));
    const QUrl b = QUrl::fromLocalFile(f.write("b.html", "<p>b</p>"));
    // The constructor itself makes the first load, with 0 as the counter to compare later values
    // with.
    ViewerWebView view(&f.profile, a, 0);
    EXPECT_EQ(view.loads(), 1);
    view.update(a, 0);
    EXPECT_EQ(view.loads(), 1) << "nothing changed";
    view.update(a, 1);
    EXPECT_EQ(view.loads(), 2);
    view.update(b, 2);
    // URL and counter are compared together in one update, so changing both gives the third load
    // and not a third and fourth.
    EXPECT_EQ(view.loads(), 3) << "a new URL and a new counter load once";
    EXPECT_EQ(view.loaded(), b);

    // Showing the same page again raises the counter and clears the rest.
    f.workspace->showInViewer(a);
    f.view().setViewerProblem(ViewerProblem{ViewerProblem::PandocMissing{}});
    f.view().setViewerActivity(QStringLiteral("Knitting x"));
    // Taken after the first showInViewer(a), so the difference of 1 comes from showing the same
    // URL a second time.
    const qint64 reloads = f.view().viewerReloads();
    f.workspace->showInViewer(a);
    EXPECT_EQ(f.view().viewerReloads(), reloads + 1);
    EXPECT_EQ(f.view().viewerActivity(), std::nullopt);
    EXPECT_EQ(f.view().viewerProblem(), std::nullopt);
    // Showing a page also brings the inspector's Viewer tab to the front.
    EXPECT_EQ(f.view().inspectorTab(), InspectorTab::Viewer);
    // Setting a URL clears them too; clearing the URL leaves them.
    f.view().setViewerActivity(QStringLiteral("Knitting x"));
    // Here the state is set directly, without showInViewer(), and the activity must still be
    // cleared.
    f.view().setViewerURL(b);
    EXPECT_EQ(f.view().viewerActivity(), std::nullopt);
    f.view().setViewerActivity(QStringLiteral("Knitting x"));
    // The activity stays, so clearing the page does not hide work that is still running.
    f.view().setViewerURL(std::nullopt);
    EXPECT_EQ(f.view().viewerActivity(), QStringLiteral("Knitting x"));
}

TEST(ViewerRequestGuard, FilePagesReadTwoLevelsUp)
{
    // From /home/u/project/out/report.html one level up is out and the second is project. A report
    // may thus use files beside its own folder, such as project/data/fig.png. Only file URLs have
    // such a folder.
    const QUrl page = QUrl::fromLocalFile("/home/u/project/out/report.html");
    EXPECT_EQ(ViewerRequestGuard::readableFolder(page), QStringLiteral("/home/u/project"));
    EXPECT_EQ(ViewerRequestGuard::readableFolder(QUrl("http://127.0.0.1:7000/")), std::nullopt);
    const std::optional<QString> folder = QStringLiteral("/home/u/project");
    // The comparison goes by whole path parts, so projectx is outside project although the text
    // begins the same. Dots are resolved first: project/../other/x is /home/u/other/x and is
    // refused. Requests with other schemes, such as http and data, are not held to the folder.
    const struct {
        QString request;
        bool allowed;
    } cases[] = {
        {"file:///home/u/project/out/report_files/a.js", true},
        {"file:///home/u/project/data/fig.png", true},
        {"file:///home/u/project", true},
        {"file:///home/u/projectx/secret", false},
        {"file:///home/u/project/../other/x", false},
        {"file:///etc/passwd", false},
        {"http://127.0.0.1/x.js", true},
        {"data:text/plain,hi", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewerRequestGuard::allows(folder, QUrl(c.request)), c.allowed) << c.request.toStdString();
    // No folder means that no file may be read, not that there is no limit. This is the value
    // readableFolder() gives for the http page above.
    EXPECT_FALSE(ViewerRequestGuard::allows(std::nullopt, QUrl("file:///tmp/x"))) << "a web page reads no file";
}
