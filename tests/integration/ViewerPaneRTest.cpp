// The viewer pane in a window on the real R: knitted reports with the
// progress capsule, reloads of a file page, pages R's viewer shows, images
// on their own and the folder a file page may read. Web views offscreen.
#include "App/BrowseRouter.h"
#include "App/WorkspaceViewState.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Viewer/ViewerActivity.h"
#include "Views/Viewer/ViewerPane.h"
#include "Views/Viewer/ViewerWebView.h"

#include "../Vesk/Screens.h"
#include "RunHelpers.h"
#include "WindowTestKit.h"
#include "ValueAssertions.h"

#include <QFile>
#include <QImage>
#include <QToolButton>
#include <QWebEnginePage>

using namespace vesk;
using test::waitUntil;

namespace {

constexpr int pageMs = 120000;

// A workspace window with a running R, and helpers that write files for it and question the page
// it shows. The kit is declared before the window because the window is made from it; members are
// destroyed in reverse order, so the window also goes first.
struct ViewerWindow {
    test::WindowTestKit kit;
    std::unique_ptr<WorkspaceWindow> window = kit.window(true);

    // Returns once R is idle, so a test can run code straight away. The check is an EXPECT because
    // an ASSERT returns from its function, which a constructor doesn't allow; after a timeout the
    // test goes on with the failure recorded.
    ViewerWindow()
    {
        window->resize(1200, 800);
        EXPECT_TRUE(waitUntil([&] { return workspace().session().status() == RSession::Status::idle(); }, pageMs));
    }
    ~ViewerWindow() { workspace().shutDown(); }
    Workspace &workspace() { return window->workspace(); }
    // Looked up afresh on each call, and null as long as the window has no viewer pane. Tests wait
    // for it before they use it.
    ViewerPane *pane() const { return window->findChild<ViewerPane *>(); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = kit.path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The canonical path is empty for a file that doesn't exist, so it is taken only after the
        // file is written.
        return QFileInfo(path).canonicalFilePath();
    }
    // The value of a script in the shown page; an invalid value when none.
    QVariant evaluate(const QString &script)
    {
        ViewerPane *shown = pane();
        if (!shown || !shown->webView())
            return {};
        // The page answers through a callback while waitUntil runs. The optional tells "no answer
        // yet" from an answer that is itself an invalid QVariant, as for an undefined value.
        std::optional<QVariant> result;
        shown->webView()->page()->runJavaScript(script, [&](const QVariant &value) { result = value; });
        waitUntil([&] { return result.has_value(); }, 10000);
        return result.value_or(QVariant());
    }
    // Asks again until the page gives `value`, so it can be called before a load has finished: a
    // missing view or a page still loading simply doesn't match yet.
    bool pageSays(const QString &script, const QVariant &value, int timeoutMs = pageMs)
    {
        return waitUntil([&] { return evaluate(script) == value; }, timeoutMs);
    }
};

// Turns the asynchronous run into a blocking call. Without a result in time it records a failure
// and returns a cancelled result, so callers always get a value.
ExecResult runCode(Workspace &workspace, const QString &code)
{
    std::optional<ExecResult> result;
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, pageMs)) << code.toStdString();
    return result.value_or(ExecResult::cancelled());
}

// While a page loads, document.body can be null; the empty string then stands for "no text yet".
const QString bodyText = QStringLiteral("document.body ? document.body.innerText : ''");

} // namespace

TEST(ViewerPaneR, KnittedReportsShowAndAreReadAgain)
{
    ViewerWindow w;
    const QString report = w.write(QStringLiteral("report/report.Rmd"),
                                   "---\ntitle: \"Small\"\noutput: html_document\n---\n\nFirst text.\n\n"
                                   "```{r}\nx <- 1:10\n```\n");
    w.workspace().documents().open(QUrl::fromLocalFile(report));
    const std::shared_ptr<EditorDocument> document = w.workspace().documents().selected()->script();
    ASSERT_TRUE(document);
    w.workspace().knitting().knit(document);
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }));
    ASSERT_NE(w.pane()->activity(), nullptr) << "the progress shows while R renders";
    // Nothing has been shown yet, so the progress is in its full form. The second knit below
    // expects the compact one, over the earlier page.
    EXPECT_FALSE(w.pane()->activity()->isCompact());
    ASSERT_TRUE(w.pageSays(QStringLiteral("document.body.innerText.indexOf('First text.') >= 0"), true));
    // The page's first frame reaches the widget a little after the load.
    EXPECT_TRUE(waitUntil([&] {
        // Looks for a pixel darker than mid grey, as text would give, between a tenth and a third
        // of the height. In a shot 600 pixels high these are rows 60 to 199, with every second
        // column tested.
        const QImage shot = w.pane()->grab().toImage();
        for (int y = shot.height() / 10; y < shot.height() / 3; ++y)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 128)
                    return true;
        return false;
    }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*w.pane(), "viewer-report" + suffix); });

    // Knitted again to the same file: the new text, read from disk, with the
    // capsule over the old page meanwhile.
    QPointer<ViewerWebView> view = w.pane()->webView();
    // QString::replace changes the string it is called on, so it works on a copy of the text.
    document->storeEditedText(QString(document->text()).replace(QStringLiteral("First text."), QStringLiteral("Second text.")));
    w.workspace().knitting().knit(document);
    ASSERT_NE(w.pane()->activity(), nullptr);
    EXPECT_TRUE(w.pane()->activity()->isCompact());
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*w.pane(), "viewer-capsule" + suffix); });
    ASSERT_TRUE(w.pageSays(QStringLiteral("document.body.innerText.indexOf('Second text.') >= 0"), true));
    // The QPointer becomes null if its view is deleted, so a new view can't pass for the old one.
    EXPECT_EQ(w.pane()->webView(), view.data()) << "the same view loads the page again";

    // After a link inside the page, Reload goes back to the file.
    const QString other = w.write(QStringLiteral("report/other.html"), "<p>Other page</p>");
    // The page navigates by itself here, without a call to showInViewer, so the file to go back to
    // is still the report.
    w.evaluate(QStringLiteral("location.href = '%1'").arg(QUrl::fromLocalFile(other).toString()));
    ASSERT_TRUE(w.pageSays(bodyText, QStringLiteral("Other page")));
    w.pane()->headerButtons().first()->click();
    ASSERT_TRUE(w.pageSays(QStringLiteral("document.body.innerText.indexOf('Second text.') >= 0"), true));

    // A failed knit shows over the report it did not replace; Dismiss goes
    // back to that report.
    document->storeEditedText(document->text() + QStringLiteral("\n```{r}\nstop(\"the data went missing\")\n```\n"));
    w.workspace().knitting().knit(document);
    ASSERT_TRUE(waitUntil([&] { return w.pane()->shown() == ViewerPane::Shown::Problem; }, pageMs));
    EXPECT_TRUE(w.pane()->state()->message().contains(QStringLiteral("the data went missing")));
    EXPECT_HAS_VALUE(w.workspace().viewState().viewerURL()) << "the earlier report is kept";
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*w.pane(), "viewer-knit-failed" + suffix); });
    // The last suggestion is Dismiss; its action is called directly instead of through a button.
    w.pane()->state()->suggestions().last().action();
    ASSERT_TRUE(w.pageSays(QStringLiteral("document.body.innerText.indexOf('Second text.') >= 0"), true));
    // The states are set by hand from here on, so the Pandoc message can be drawn on a machine
    // that has Pandoc. The URL is cleared first so that no report remains, and clearing the
    // problem as well leaves the empty pane.
    w.workspace().viewState().setViewerURL(std::nullopt);
    w.workspace().viewState().setViewerProblem(ViewerProblem{ViewerProblem::PandocMissing{}});
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*w.pane(), "viewer-pandoc" + suffix); });
    w.workspace().viewState().setViewerProblem(std::nullopt);
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*w.pane(), "viewer-empty" + suffix); });
}

TEST(ViewerPaneR, RsViewerPagesImagesAndTheReadableFolder)
{
    ViewerWindow w;
    // R's viewer option with a page in R's temporary folder.
    const ExecResult shown = runCode(
        w.workspace(), QStringLiteral("local({ f <- file.path(tempdir(), 'w.html'); writeLines('<p>served by R</p>', f);"
                                      " getOption('viewer')(f) })"));
    EXPECT_TRUE(shown.ok) << shown.output.toStdString();
    // The pane comes up because R called its viewer option; nothing in the test opens it.
    ASSERT_TRUE(waitUntil([&] { return w.pane() != nullptr; }, pageMs));
    ASSERT_TRUE(w.pageSays(bodyText, QStringLiteral("served by R")));
    ASSERT_TRUE(BrowseRouter::isServedByR(*w.workspace().viewState().viewerURL()));
    w.workspace().restartR();
    ASSERT_TRUE(waitUntil([&] { return !w.workspace().viewState().viewerURL().has_value(); }, pageMs))
        << "a new R drops the page the old one served";

    // An image on its own is centred.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = w.kit.path(QStringLiteral("image.png"));
    ASSERT_TRUE(image.save(png));
    w.workspace().showInViewer(QUrl::fromLocalFile(png));
    ASSERT_TRUE(w.pageSays(QStringLiteral("getComputedStyle(document.body).display"), QStringLiteral("flex")));

    // A file page reads below the folder two levels up (its own folder and
    // that folder's siblings), and nothing above it.
    QDir().mkpath(w.kit.path(QStringLiteral("site/report/shared")));
    // Both images really exist, so an answer of "blocked" can't come from a missing file. Seen
    // from site/report/out/page.html, ../shared/inside.png is below site/report, while
    // ../../outside.png is in site, one folder too high.
    ASSERT_TRUE(image.save(w.kit.path(QStringLiteral("site/report/shared/inside.png"))));
    ASSERT_TRUE(image.save(w.kit.path(QStringLiteral("site/outside.png"))));
    // The probe sets its handlers before src, so neither outcome can be missed.
    const QString page = w.write(
        QStringLiteral("site/report/out/page.html"),
        "<body><script>var seen = {};\n"
        "function probe(name, src) { var i = new Image(); i.onload = function () { seen[name] = 'loaded'; };"
        " i.onerror = function () { seen[name] = 'blocked'; }; i.src = src; }\n"
        "probe('inside', '../shared/inside.png'); probe('outside', '../../outside.png');</script></body>");
    w.workspace().showInViewer(QUrl::fromLocalFile(page));
    // While one probe is still open the answer is partial, such as "loaded,", and doesn't match.
    // The wait therefore ends only when both images have reported.
    ASSERT_TRUE(w.pageSays(QStringLiteral("typeof seen === 'object' ? (seen.inside || '') + ',' + (seen.outside || '') : ''"),
                           QStringLiteral("loaded,blocked")));
}
