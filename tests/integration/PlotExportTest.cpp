// Zoom, export, plot windows and the plot theme with the real R: the
// pane's overlay and menus drive the workspace, which asks the kernel.
#include "AtomicFile.h"
#include "LiveWorkspace.h"

#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "Panes/PlotTheme.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Plots/PlotExportOptions.h"
#include "Views/Plots/PlotInteractionOverlay.h"
#include "Views/Plots/PlotReadoutBadge.h"
#include "Views/Plots/PlotTooltipCard.h"
#include "Views/Plots/PlotWindow.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Plots/ResetZoomButton.h"

#include "../Vesk/Screens.h"
#include "ValueAssertions.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

using namespace vesk;
using test::LiveWorkspace;
using test::pumpEvents;
using test::waitUntil;

namespace {

// Records, in R, what the kernel's export and theme requests receive.
const char *recordRequests = R"(local({
    v <- .vesk
    ex <- v$exportPlot
    th <- v$setTheme
    .GlobalEnv$exports <- list()
    .GlobalEnv$themes <- 0L
    assign("exportPlot", function(id, ...) {
        .GlobalEnv$exports[[length(.GlobalEnv$exports) + 1L]] <- list(...)
        ex(id, ...)
    }, envir = v)
    assign("setTheme", function(id, ...) {
        .GlobalEnv$themes <- .GlobalEnv$themes + 1L
        th(id, ...)
    }, envir = v)
}))";

// Delivers the event before returning, so its effects can be checked on the next line. As in Qt,
// buttons is what is held after the event: a release passes NoButton there and the released button
// last. The two come in the opposite order to QMouseEvent's constructor.
void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Gives each test a running R, its workspace and a visible plots pane. Tests may destroy or
// rebuild the pane midway to act as if the inspector had turned to another tab.
class PlotExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        live.workspace->startR(false);
        ASSERT_TRUE(live.idle());
        pane = std::make_unique<PlotsPane>(*live.workspace);
        pane->resize(640, 560);
        pane->show();
    }
    void TearDown() override
    {
        // Plot windows outlive the pane, so they are deleted here lest the next test's windows()
        // count them. topLevelWidgets() returns its own list, so deleting while looping over it
        // doesn't disturb the loop.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PlotWindow *>(widget))
                delete widget;
        }
    }

    PlotStore &plots() { return live.workspace->plots(); }
    // Runs code and returns what it printed, joined and trimmed, which is how the tests read R's
    // state.
    QString printed(const QString &code)
    {
        live.run(code);
        const QList<ConsoleModel::Cell> &cells = live.workspace->console().cells();
        QString text;
        // Output is taken only from a last cell holding this very code. Otherwise the result is
        // empty, so another command's output can't pass for the answer.
        if (!cells.isEmpty() && cells.last().code == code) {
            for (const ConsoleModel::Item &item : cells.last().items) {
                if (const auto *output = std::get_if<ConsoleModel::Item::Output>(&item.kind))
                    text += output->text;
            }
        }
        return text.trimmed();
    }
    // Draws the scatter plot and returns its page once the picture has settled, or 0 if no page is
    // selected. Tests compare revisions afterwards, so a late redraw by the pane would spoil their
    // counts.
    qint64 drawCars()
    {
        live.run(QStringLiteral("plot(cars)"));
        EXPECT_TRUE(waitUntil([&] { return pane->card() && plots().selected() && plots().selected()->geometry; },
                              30000));
        // The pane may still draw the page again at its own size once its
        // debounce has run; points and the plot's frame are judged on that.
        test::pumpEvents(PlotSession::resizeDelayMs + 100);
        EXPECT_TRUE(waitUntil(
            [&] { return plots().selected() && !live.workspace->plotSession().needsRedraw(plots().selected()); }, 30000));
        return plots().selectedPage().value_or(0);
    }
    // Waits for a drawing newer than the given revision. Read the revision before the action that
    // causes the drawing, or a quick answer is already counted and the wait runs out.
    bool redrawn(qint64 page, qint64 revision)
    {
        return waitUntil([&] { return plots().page(page) && plots().page(page)->revision > revision; }, 30000);
    }
    // The order is that of topLevelWidgets(), not of opening, so tests with two windows treat them
    // alike.
    QList<PlotWindow *> windows() const
    {
        QList<PlotWindow *> list;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<PlotWindow *>(widget))
                list.append(window);
        }
        return list;
    }

    LiveWorkspace live;
    // Declared after live and so destroyed before it, because the pane is built on live's
    // workspace.
    std::unique_ptr<PlotsPane> pane;
};

} // namespace

TEST_F(PlotExport, DragZoomsThroughRAndResetReturns)
{
    const qint64 page = drawCars();
    // Copied before the drag, as the limits that both resets must bring back.
    const PlotZoom original = plots().page(page)->geometry->window();
    PlotInteractionOverlay *overlay = pane->card()->overlay();
    ASSERT_TRUE(overlay);
    const QRectF plot = overlay->plotRect();
    const QPointF from = plot.topLeft() + QPointF(plot.width() * 0.25, plot.height() * 0.25);
    const QPointF to = plot.topLeft() + QPointF(plot.width() * 0.6, plot.height() * 0.7);
    const qint64 revision = plots().page(page)->revision;
    send(overlay, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(overlay, QEvent::MouseMove, to, Qt::LeftButton, Qt::NoButton);
    send(overlay, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
    // Read without pumping events: the release handler itself must store the zoom, before R has
    // drawn anything.
    const std::optional<PlotZoom> zoom = plots().page(page)->zoom;
    ASSERT_HAS_VALUE(zoom) << "recorded at once";
    EXPECT_TRUE(pane->card()->resetButton()->isVisible()) << "the reset button shows before R answers";
    ASSERT_TRUE(redrawn(page, revision));
    // An exact comparison: the limits R reports for the drawing must be those of the zoom, with no
    // padding added.
    EXPECT_EQ(plots().page(page)->geometry->window(), *zoom) << "R drew the zoom's limits";
    test::inBothAppearances([&](const QString &suffix) {
        test::saveScreen(*pane, QStringLiteral("plot-zoomed") + suffix);
    });

    // Reset Zoom from the menu returns to R's own limits.
    std::unique_ptr<QMenu> menu(pane->plotMenu(page, pane.get()));
    ASSERT_EQ(menu->actions().first()->text(), "Reset Zoom");
    const qint64 zoomed = plots().page(page)->revision;
    menu->actions().first()->trigger();
    ASSERT_TRUE(redrawn(page, zoomed));
    EXPECT_EQ(plots().page(page)->zoom, std::nullopt);
    EXPECT_EQ(plots().page(page)->geometry->window(), original);
    std::unique_ptr<QMenu> plain(pane->plotMenu(page, pane.get()));
    EXPECT_EQ(plain->actions().first()->text(), "Open in Window");

    // Reset while R draws the zoom: the zoom's drawing is taken (R keeps
    // only a page's latest files), then R draws the page at its own limits.
    live.run(QStringLiteral("local({ v <- .vesk;"
                            " render <- v$renderPlot;"
                            " assign(\"renderPlot\", function(...) { Sys.sleep(0.6); render(...) }, envir = v) })"));
    const qint64 before = plots().page(page)->revision;
    live.workspace->plotSession().zoomPlot(page, *zoom);
    // Long enough for the zoom to reach R, far shorter than the 0.6 seconds the drawing now takes,
    // so the reset arrives while R is busy with the zoom.
    pumpEvents(100);
    live.workspace->plotSession().zoomPlot(page, std::nullopt);
    // Waits for a revision above before + 1, which is the second of the two drawings: the zoom's,
    // then the reset's.
    ASSERT_TRUE(redrawn(page, before + 1));
    // A command that does nothing takes its turn in R before the count is read, so a third,
    // needless drawing would show up in the revision.
    live.run(QStringLiteral("invisible(0)"));
    EXPECT_EQ(plots().page(page)->revision, before + 2);
    EXPECT_EQ(plots().page(page)->geometry->window(), original);
    // Zoomed and reset before R is asked, or an equal zoom: nothing to draw.
    live.workspace->plotSession().zoomPlot(page, *zoom);
    live.workspace->plotSession().zoomPlot(page, std::nullopt);
    live.workspace->plotSession().zoomPlot(page, std::nullopt);
    live.run(QStringLiteral("invisible(0)"));
    EXPECT_EQ(plots().page(page)->revision, before + 2);
}

TEST_F(PlotExport, ExportsEachFormatThroughThePanel)
{
    // Installed before the first export so that the list counts from it: exports[[1]] will be the
    // png, exports[[3]] the svg.
    live.run(QString::fromUtf8(recordRequests));
    const qint64 page = drawCars();
    QTemporaryDir out;
    std::optional<QString> answer;
    PlotsPane::ExportPanel asked;
    // Takes the place of the save dialog. It fills in 7 by 5 inches at 300 dpi as a user would and
    // answers at once, keeping what it was asked for in asked.
    pane->setExportPanelRunner([&](const PlotsPane::ExportPanel &panel, QObject *,
                                   std::function<void(const std::optional<QString> &)> chosen) {
        asked = panel;
        panel.options->setWidth(QStringLiteral("7"));
        panel.options->setHeight(QStringLiteral("5"));
        panel.options->setDpi(300);
        chosen(answer);
    });
    const PlotZoom zoom{{5, 20}, {10, 80}};
    // Set in the store itself, so the test shows that an export takes its limits from the page.
    // They come back from R below as xlim and ylim.
    plots().setZoom(zoom, page);
    for (const char *format : {"png", "pdf", "svg"}) {
        const QString name = QString::fromLatin1(format);
        answer = out.filePath(QStringLiteral("plot.") + name);
        pane->exportPlot(page, name);
        // Takes its turn in R after the export, so the file is complete when it is opened.
        live.run(QStringLiteral("invisible(0)"));
        EXPECT_EQ(asked.name, QStringLiteral("plot-") + QString::number(page) + u'.' + name);
        EXPECT_EQ(asked.folder, live.workspace->environment().workingDirectory());
        QFile file(*answer);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << format;
        const QByteArray bytes = file.readAll();
        if (name == "png") {
            EXPECT_TRUE(bytes.startsWith("\x89PNG"));
            // Inches times resolution: 7 × 300 = 2100 pixels by 5 × 300 = 1500.
            EXPECT_EQ(QImageReader(*answer).size(), QSize(2100, 1500));
        } else if (name == "pdf") {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
            // A PDF is measured in points, 72 to the inch: 7 × 72 = 504 by 5 × 72 = 360. The 300
            // dpi must not change that, and the SVG's view box below has the same numbers.
            EXPECT_EQ(PlotWindow::pdfPageSize(bytes), QSizeF(504, 360));
        } else {
            EXPECT_TRUE(bytes.startsWith("<?xml"));
            EXPECT_TRUE(bytes.contains("<svg"));
            QSvgRenderer svg(bytes);
            EXPECT_TRUE(svg.isValid());
            EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 504, 360));
        }
    }
    EXPECT_TRUE(live.alerts.isEmpty());
    EXPECT_EQ(live.preferences.plotExportDPI(), 300);
    // The scale is the resolution over 72, sent for the svg too, and the limits are those of the
    // zoom set above.
    EXPECT_EQ(printed(QStringLiteral("cat(length(exports), exports[[3]]$scale == 300 / 72, exports[[1]]$xlim, "
                                     "exports[[1]]$ylim)")),
              "3 TRUE 5 20 10 80");

    // Cancelled: nothing sent, nothing saved.
    live.preferences.set(QStringLiteral("plotExportDPI"), qint64(72));
    answer.reset();
    pane->exportPlot(page, QStringLiteral("png"));
    EXPECT_EQ(printed(QStringLiteral("cat(length(exports))")), "3");
    EXPECT_EQ(live.preferences.plotExportDPI(), 72);

    // R draws into a folder of ours; the user's file is then replaced
    // whole or not at all. A missing folder, a full disk: the cause in the
    // alert, an existing file as it was, the resolution still saved.
    const QString kept = out.filePath(QStringLiteral("kept.png"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old plot");
    }
    // An error of 0 injects nothing: the missing folder fails by itself. Any other value is the
    // errno the write is made to fail with.
    struct Failure {
        const char *format;
        QString target;
        int error;
        QString cause;
    };
    const Failure failures[] = {
        {"png", out.filePath(QStringLiteral("missing/plot.png")), 0, QStringLiteral("its folder doesn\u2019t exist")},
        {"pdf", out.filePath(QStringLiteral("missing/plot.pdf")), 0, QStringLiteral("its folder doesn\u2019t exist")},
        {"png", kept, ENOSPC, QStringLiteral("the disk is full")},
        {"svg", out.filePath(QStringLiteral("new.svg")), EFBIG,
         QStringLiteral("the file would be larger than the system allows")},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.target.toStdString());
        live.alerts.clear();
        // Put back to 72 for each failure, so the 300 checked at the end of the loop was saved by
        // this export and not by the one before.
        live.preferences.set(QStringLiteral("plotExportDPI"), qint64(72));
        answer = f.target;
        // Fails the write step for this target alone. Other steps and other files get 0 and go
        // ahead as usual.
        AtomicFile::setSeam([&f](AtomicFile::Step at, const QString &target) {
            return at == AtomicFile::Step::write && target == f.target ? f.error : 0;
        });
        pane->exportPlot(page, QString::fromLatin1(f.format));
        const bool told = waitUntil([&] { return !live.alerts.isEmpty(); }, 30000);
        // Cleared before the fatal check. A failing ASSERT leaves the test, and the seam would
        // stay in place for later tests with a reference to an f that no longer exists.
        AtomicFile::setSeam({});
        ASSERT_TRUE(told);
        EXPECT_EQ(live.alerts[0].message, "The plot could not be exported.");
        EXPECT_EQ(live.alerts[0].informativeText, QStringLiteral("\u201C") + QFileInfo(f.target).fileName()
                                                      + QStringLiteral("\u201D couldn\u2019t be saved: ") + f.cause
                                                      + u'.');
        EXPECT_EQ(live.preferences.plotExportDPI(), 300);
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old plot"));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("new.svg"))));
    // QDir::Hidden is needed because names that start with a dot are not listed otherwise. No
    // half-written file may stay next to the user's own.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".vesk-")), QStringList{});
}

TEST_F(PlotExport, WindowsShowTheBitmapThenThePdfAtTheirOwnSize)
{
    const qint64 page = drawCars();
    pane->openInWindow(page);
    pane->openInWindow(page);
    QList<PlotWindow *> shown = windows();
    ASSERT_EQ(shown.size(), 2) << "each open makes a window";
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Plot ") + QString::number(page));
    EXPECT_EQ(shown[0]->size(), QSize(900, 680));
    // Each window draws into a folder of its own, so two windows on the same page can't overwrite
    // or remove each other's file.
    EXPECT_NE(shown[0]->temporaryFolder(), shown[1]->temporaryFolder());
    for (PlotWindow *window : shown) {
        ASSERT_TRUE(waitUntil([&] { return window->showsPdf(); }, 30000));
        // Drawn for the window, not the pane's picture letterboxed.
        EXPECT_EQ(window->pdfSize(), window->room());
        EXPECT_TRUE(QDir(window->temporaryFolder()).isEmpty()) << "each drawing's file goes once read";
    }
    // A new size is drawn again once it settles; the pane's page stays. The
    // pane's own redraw at its size, debounced and queued behind the
    // windows' drawings, is done first.
    pumpEvents(500);
    ASSERT_TRUE(live.idle());
    // Taken once the queue is empty. Read earlier, the pane's own redraw could raise it and look
    // like an effect of resizing the window.
    const qint64 revision = plots().page(page)->revision;
    shown[0]->resize(700, 760);
    // The room for the drawing is 32 less than the window each way: 700 × 760 leaves 668 × 728.
    ASSERT_TRUE(waitUntil([&] { return shown[0]->pdfSize() == QSizeF(668, 728); }, 30000));
    EXPECT_EQ(plots().page(page)->revision, revision);
    test::saveScreen(*shown[0], QStringLiteral("plot-window"));
    const QString folder = shown[0]->temporaryFolder();
    // The pointers in shown dangle after this loop, which is why the folder's path was copied
    // before it and the list is filled anew before its next use.
    for (PlotWindow *window : shown)
        delete window;
    EXPECT_FALSE(QDir(folder).exists()) << "the window's folder goes with it";

    // Once the pane has gone (the inspector turned to another tab), the
    // window's drawing still arrives.
    pane->openInWindow(page);
    // Destroyed straight after the request, before events are pumped, so the drawing's answer must
    // find the window without the pane.
    pane.reset();
    shown = windows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return shown[0]->showsPdf(); }, 30000));
    delete shown[0];

    // With R stopped the window keeps the bitmap, silently.
    pane = std::make_unique<PlotsPane>(*live.workspace);
    live.workspace->shutDown();
    ASSERT_TRUE(waitUntil([&] {
        const RSession::Status::Kind kind = live.workspace->session().status().kind();
        return kind == RSession::Status::Kind::Stopped || kind == RSession::Status::Kind::NotStarted;
    }, 30000));
    pane->openInWindow(page);
    shown = windows();
    ASSERT_EQ(shown.size(), 1);
    // That nothing happens can only be judged after a while: a wrong request or alert gets this
    // time to appear.
    pumpEvents(200);
    EXPECT_FALSE(shown[0]->showsPdf());
    EXPECT_TRUE(live.alerts.isEmpty());
}

TEST_F(PlotExport, AFailedExportIsToldWhereverTheUserIs)
{
    const qint64 page = drawCars();
    QTemporaryDir out;
    pane->setExportPanelRunner([&](const PlotsPane::ExportPanel &, QObject *,
                                   std::function<void(const std::optional<QString> &)> chosen) {
        chosen(out.filePath(QStringLiteral("missing/plot.png")));
    });
    pane->exportPlot(page, QStringLiteral("png"));
    // The inspector turns to another tab before R answers: the pane goes.
    pane.reset();
    ASSERT_TRUE(waitUntil([&] { return !live.alerts.isEmpty(); }, 30000));
    EXPECT_EQ(live.alerts[0].message, "The plot could not be exported.");
}

TEST_F(PlotExport, AFailedWindowDrawingIsToldOnceForEachCause)
{
    // A window's drawings pass through R's exportPlot as well, so the length of exports tells how
    // many R has been asked for.
    live.run(QString::fromUtf8(recordRequests));
    const qint64 page = drawCars();
    pane->openInWindow(page);
    ASSERT_EQ(windows().size(), 1);
    PlotWindow *window = windows().first();
    // The window's folder goes before R writes its first drawing there.
    const QString folder = window->temporaryFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    pane.reset();
    ASSERT_TRUE(waitUntil([&] { return !live.alerts.isEmpty(); }, 30000)) << "told with the pane gone";
    EXPECT_EQ(live.alerts[0].message, "The plot window could not be drawn at its size.");
    EXPECT_TRUE(live.alerts[0].informativeText.contains(QStringLiteral("cannot open file")))
        << live.alerts[0].informativeText.toStdString();
    EXPECT_FALSE(window->showsPdf());

    // A drawing at a new size, once R has done it.
    int width = 700;
    // Makes the window ask for one more drawing and returns when R has dealt with it. The count
    // must grow: without that, a missing alert could just mean that nothing was drawn.
    const auto resized = [&] {
        const int before = printed(QStringLiteral("cat(length(exports))")).toInt();
        // Each call widens the window by another 40, starting at 740, so the size is a new one
        // every time and a drawing is really due.
        window->resize(width += 40, 600);
        // Past the window's debounce, so the request is in R's queue before the next command asks
        // for the count.
        pumpEvents(PlotWindow::resizeDelayMs + 200);
        EXPECT_GT(printed(QStringLiteral("cat(length(exports))")).toInt(), before) << "R drew for the window";
    };
    resized();
    resized();
    EXPECT_EQ(live.alerts.size(), 1) << "the same cause is told once";

    // Working again, then failing again: told again.
    ASSERT_TRUE(QDir().mkpath(folder));
    resized();
    EXPECT_TRUE(window->showsPdf());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    resized();
    EXPECT_EQ(live.alerts.size(), 2);

    // Another cause while it fails: told too.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder exists now, so the missing page is the one thing wrong, and the alert must name
    // it instead of the file.
    live.workspace->plotSession().removePlot(page);
    resized();
    ASSERT_EQ(live.alerts.size(), 3);
    EXPECT_TRUE(live.alerts[2].informativeText.contains(QStringLiteral("There is no plot")))
        << live.alerts[2].informativeText.toStdString();
    // The new cause is remembered like the first: a second failure for it adds no alert.
    resized();
    EXPECT_EQ(live.alerts.size(), 3);
}

TEST_F(PlotExport, PagesAndExportsHaveThePlotsOwnBackground)
{
    QTemporaryDir out;
    PlotSession &session = live.workspace->plotSession();
    // Runs the code, exports the page it drew and returns the colour near the export's corner,
    // having checked that the pane's picture has the same one. A missing picture gives an invalid
    // colour, which matches none of the expected ones.
    const auto corner = [&](const QString &code) -> QColor {
        live.run(code);
        const qint64 page = plots().selectedPage().value_or(0);
        // The pane's page is drawn once R is free of the code.
        EXPECT_TRUE(waitUntil([&] { return session.hasCurrentPicture(page); }, 30000));
        const QString path = out.filePath(QStringLiteral("p%1.png").arg(page));
        bool done = false;
        session.exportPlot(page, path, QStringLiteral("png"), QSizeF(300, 200), 1, pane.get(),
                           [&](const Result<JSONValue> &) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
        // The pane's own picture, which Copy Image copies, too.
        const QImage shown = plots().image(page).convertToFormat(QImage::Format_ARGB32);
        // Both pictures get the same format with an alpha channel, so a transparent background
        // stays distinct from a white one.
        const QImage exported = QImage(path).convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(exported.isNull()) << code.toStdString();
        if (exported.isNull() || shown.isNull())
            return {};
        // Two pixels in from the corner lies in the page's margin, where nothing but the
        // background is drawn.
        EXPECT_EQ(QColor::fromRgba(shown.pixel(2, 2)), QColor::fromRgba(exported.pixel(2, 2))) << code.toStdString();
        return QColor::fromRgba(exported.pixel(2, 2));
    };
    EXPECT_EQ(corner(QStringLiteral("plot(cars)")), QColor(255, 255, 255, 255));
    // R's "lightblue" is 173, 216, 230. It is set with par() on the device that is already open.
    EXPECT_EQ(corner(QStringLiteral("par(bg = \"lightblue\"); plot(1)")), QColor(173, 216, 230, 255));
    // The device's own background, asked for when it opened.
    EXPECT_EQ(corner(QStringLiteral("dev.off(); dev.new(bg = \"transparent\"); plot(1)")).alpha(), 0);
    // The transparent background belonged to the device closed here, so the next plot must be
    // white again.
    EXPECT_EQ(corner(QStringLiteral("dev.off(); plot(1)")), QColor(255, 255, 255, 255));
}

TEST_F(PlotExport, ALinePlotsThumbnailKeepsItsAxes)
{
    // A large page, as in a wide pane on a dense screen: a thumbnail is a
    // seventh of it.
    pane->resize(1640, 1300);
    ASSERT_TRUE(waitUntil([&] { return live.workspace->plotSession().lastPlotSize().width() >= 1600; }));
    live.run(QStringLiteral("Sys.sleep(0.5)"));
    live.run(QStringLiteral("set.seed(3); plot(cumsum(rnorm(300)), type = \"l\")"));
    ASSERT_TRUE(waitUntil([&] { return plots().selected() && plots().selected()->geometry; }, 30000));
    const PlotStore::Page page = *plots().selected();
    PlotThumbnail thumbnail(plots(), page.id, [] {});
    thumbnail.show();
    // Until its small drawing comes, the console shows the page itself, in
    // its own shape, in the middle of the picture's room.
    const QRect fitted = PlotGeometry::aspectFit(page.imageSize(), QRectF(thumbnail.rect())).toRect();
    const QImage shot = thumbnail.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(fitted);
    ASSERT_FALSE(shot.isNull());
    QImage full = plots().image(page.id).convertToFormat(QImage::Format_RGB32);
    full.setDevicePixelRatio(1);
    ASSERT_FALSE(full.isNull());
    // The page drawn into the thumbnail's size as a plain bilinear scaling
    // does, for comparison: it samples past hairlines.
    QImage plain(shot.size(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(plain.rect()), full);
    }
    // The plot region's left and bottom edges, where the axes are drawn.
    const QRectF region = page.geometry->region();
    // The region is in fractions of the page with y counted upwards, while rows of a picture count
    // downwards, hence 1 - y. A lower edge at 0.2 in a picture 100 rows high is row 80. The 4
    // pixels taken off at the top and right keep the bands clear of the box's other corners.
    const int left = int(region.left() * shot.width());
    const int bottom = int((1 - region.top()) * shot.height());
    const int top = int((1 - region.bottom()) * shot.height()) + 4;
    const int right = int(region.right() * shot.width()) - 4;
    // Page pixels for each thumbnail pixel, across and down.
    const double sx = double(full.width()) / shot.width();
    const double sy = double(full.height()) / shot.height();
    // Darkness summed over a rectangle of a picture.
    const auto ink = [](const QImage &picture, QRect rect) {
        rect &= picture.rect();
        double sum = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                sum += 255 - qGray(picture.pixel(x, y));
        return sum;
    };
    // The share of the page's darkness a band of the small picture keeps,
    // against the same band of the page: about 1 when the ink is kept.
    const auto kept = [&](const QImage &small, QRect band) {
        const QRectF source(band.x() * sx, band.y() * sy, band.width() * sx, band.height() * sy);
        return ink(small, band) * sx * sy / ink(full, source.toRect());
    };
    // The lowest grey in a range of pixels, ends included and clamped to the picture. An empty
    // range gives 255, which counts as white.
    const auto darkest = [&](const QImage &small, int x0, int x1, int y0, int y1) {
        int least = 255;
        for (int y = std::max(0, y0); y <= std::min(small.height() - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(small.width() - 1, x1); ++x)
                least = std::min(least, qGray(small.pixel(x, y)));
        return least;
    };
    const struct {
        const char *name;
        QRect band;
    } axes[] = {
        {"the y axis", QRect(QPoint(left - 3, top), QPoint(left + 3, bottom - 4))},
        {"the x axis", QRect(QPoint(left + 4, bottom - 3), QPoint(right, bottom + 3))},
    };
    for (const auto &axis : axes) {
        SCOPED_TRACE(axis.name);
        EXPECT_GE(kept(shot, axis.band), 0.85) << "the thumbnail keeps the axis's ink";
        // The control: if plain scaling passed as well, the limit of 0.85 above would prove
        // nothing.
        EXPECT_LT(kept(plain, axis.band), 0.5) << "a plain scaling loses it: the measure tells";
        // And it shows all along: every row (or column) darker than the page.
        const bool vertical = axis.band.height() > axis.band.width();
        int steps = 0;
        int inked = 0;
        // Looks at every second row, or column for the x axis. The sum of ink alone could hide
        // gaps, with some stretches dark and others blank.
        for (int at = vertical ? axis.band.top() : axis.band.left();
             at <= (vertical ? axis.band.bottom() : axis.band.right()); at += 2, ++steps) {
            const int shade = vertical ? darkest(shot, axis.band.left(), axis.band.right(), at, at)
                                       : darkest(shot, at, at, axis.band.top(), axis.band.bottom());
            inked += shade < 245;
        }
        // More than nine tenths of the samples must be darker than near-white 245: with 50
        // samples, at least 46.
        EXPECT_GT(inked, steps * 9 / 10) << "shows along its length";
    }
    test::saveScreen(thumbnail, QStringLiteral("plot-thumbnail-line"));
}

TEST_F(PlotExport, ThemeReachesR)
{
    Workspace &ws = *live.workspace;
    EXPECT_EQ(ws.plotSession().appliedPlotTheme(), PlotTheme::key(true)) << "sent when R became ready";
    const QString accent = PlotTheme::accentHex();
    // Installed after the first theme was sent, so themes starts at 0 and counts just the changes
    // made from here on.
    live.run(QString::fromUtf8(recordRequests));
    EXPECT_EQ(printed(QStringLiteral("cat(toupper(palette()[1]))")), accent);

    live.preferences.set(QStringLiteral("modernPlots"), false);
    ASSERT_TRUE(waitUntil([&] { return ws.plotSession().appliedPlotTheme().value(0) == "off"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(themes)")), "1");
    // Neither setting the same value again nor changing a preference that has no part in the theme
    // may lead to a request.
    live.preferences.set(QStringLiteral("modernPlots"), false);
    live.preferences.set(QStringLiteral("digits"), qint64(7));
    pumpEvents(50);
    EXPECT_EQ(printed(QStringLiteral("cat(themes)")), "1") << "an unchanged theme is not sent again";
    // With the style off, R's own palette is back, and its first colour is black.
    EXPECT_EQ(printed(QStringLiteral("plot(1); cat(palette()[1])")), "black");

    // A new R hears the theme again.
    ws.restartR();
    // Both conditions are needed: the new R has to be idle and to have been told the theme. It has
    // lost the recording wrappers with the old R, so the checks below read the palette instead of
    // the count.
    ASSERT_TRUE(waitUntil([&] { return ws.session().status() == RSession::Status::idle() && !ws.plotSession().appliedPlotTheme().isEmpty(); }, 60000));
    live.preferences.set(QStringLiteral("modernPlots"), true);
    ASSERT_TRUE(waitUntil([&] { return ws.plotSession().appliedPlotTheme().value(0) == "on"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(toupper(palette()[1]))")), accent);
    // The user's own palette wins over a later theme.
    live.run(QStringLiteral("palette(c(\"red\", \"green\"))"));
    live.preferences.set(QStringLiteral("modernPlots"), false);
    ASSERT_TRUE(waitUntil([&] { return ws.plotSession().appliedPlotTheme().value(0) == "off"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(palette()[1])")), "red");
}

// Horizontal tick labels as wide as "0.0015" in a 2 × 2 page: the y title
// is drawn with its inner edge on its mgp line, the labels end the widest
// label's width beyond theirs, both counted in the page's margin lines.
TEST_F(PlotExport, ModernMarginsKeepTheYTitleClearOfItsTickLabels)
{
    ASSERT_EQ(live.workspace->plotSession().appliedPlotTheme().value(0), QStringLiteral("on"));
    const QString measure = QStringLiteral(
        "local({ line <- par(\"mai\")[2] / par(\"mar\")[2];"
        " labels <- format(axTicks(2));"
        " wide <- max(strwidth(labels, units = \"inches\", cex = par(\"cex.axis\"))) / line;"
        " cat(par(\"las\"), labels[length(labels)], par(\"mgp\")[2] + wide, par(\"mgp\")[1]) })");
    const QString histogram =
        QStringLiteral("set.seed(1); x <- rnorm(1000, sd = 250); par(mfrow = c(2, 2)); hist(x, freq = FALSE)");
    const struct {
        const char *name;
        QString setup;
        // Whether the labels should end before the title. The second case expects an overlap, so
        // the test would notice a measure that always finds room.
        bool clear;
    } cases[] = {
        {"Modern", QStringLiteral("graphics.off()"), true},
        // R's own margins, which the style had before: the measure tells.
        {"R's own margins", QStringLiteral("graphics.off(); par(mar = c(5.1, 4.1, 4.1, 2.1), mgp = c(3, 1, 0))"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the devices first, so margins and the 2 × 2 layout of the case before don't carry
        // over.
        live.run(c.setup);
        live.run(histogram);
        const QStringList values = printed(measure).split(u' ');
        ASSERT_EQ(values.size(), 4) << values.join(u' ').toStdString();
        EXPECT_EQ(values[0], QStringLiteral("1")) << "horizontal labels";
        // Pins the label being measured. With shorter ones both cases might have room and the
        // comparison would say nothing.
        EXPECT_EQ(values[1], QStringLiteral("0.0015"));
        const double labelsEnd = values[2].toDouble();
        const double titleLine = values[3].toDouble();
        EXPECT_EQ(labelsEnd < titleLine, c.clear) << "labels end at line " << labelsEnd << ", title at " << titleLine;
    }
}

TEST_F(PlotExport, Screens)
{
    drawCars();
    PlotInteractionOverlay *overlay = pane->card()->overlay();
    ASSERT_TRUE(overlay);
    const PlotGeometry &geometry = overlay->plotGeometry();
    ASSERT_FALSE(geometry.points().isEmpty());
    // One of the 50 points that the cars data set gives.
    const PlotGeometry::Point &point = geometry.points()[30];
    const QPointF at = *geometry.viewPoint(point.x, point.y, overlay->imageRect());
    const QRectF plot = overlay->plotRect();
    // Asks the pane for its overlay at each shot and sets the preview again for each appearance.
    // The pointer taken at the top of the test may not be the current one after another plot is
    // drawn.
    const auto shoot = [&](const QString &name, const PlotInteractionOverlay::Preview &preview) {
        test::inBothAppearances([&](const QString &suffix) {
            pane->card()->overlay()->setPreview(preview);
            test::saveScreen(*pane, name + suffix);
        });
    };
    // A few pixels beside the point, not on it: the pointer needs to be near to bring up the
    // point's card.
    shoot(QStringLiteral("plot-point-tooltip"), {at + QPointF(3, 2), std::nullopt});
    ASSERT_EQ(overlay->callout(), overlay->tooltipCard());
    EXPECT_TRUE(overlay->rect().contains(overlay->callout()->geometry())) << "the call-out inside the image";
    // High up at four fifths of the width, where the pointer picks no point and the plain readout
    // has to show instead.
    shoot(QStringLiteral("plot-readout"), {plot.topLeft() + QPointF(plot.width() * 0.8, 20), std::nullopt});
    ASSERT_EQ(overlay->callout(), overlay->readoutBadge());
    // The pair holds the corners of a drag, 90 × 90 pixels around the pointer: from 60 left and 40
    // above it to 30 right and 50 below.
    shoot(QStringLiteral("plot-drag-band"),
          {plot.center(), std::pair(plot.center() - QPointF(60, 40), plot.center() + QPointF(30, 50))});

    live.run(QStringLiteral("hist(c(1, 2, 2, 3, 3, 3, 4, 4, 5))"));
    ASSERT_TRUE(waitUntil([&] { return pane->card() && pane->card()->overlay() && !pane->card()->overlay()->plotGeometry().bars().isEmpty(); }, 30000));
    // Fetched anew, since the overlay taken for the scatter plot need not be the one that shows
    // the histogram.
    PlotInteractionOverlay *bars = pane->card()->overlay();
    // The middle of the third bar in the overlay's coordinates, so the hit further down must carry
    // index 2.
    const QRectF barRect = bars->plotGeometry().viewRect(bars->plotGeometry().bars()[2], bars->imageRect());
    shoot(QStringLiteral("plot-histogram-bar"), {barRect.center(), std::nullopt});
    ASSERT_TRUE(bars->hit() && bars->hit()->asBar());
    EXPECT_EQ(bars->hit()->asBar()->bar.index, 2) << "the highlight on the right bar";

    // The save dialog with its options.
    auto *options = new PlotExportOptions(QSizeF(504, 360), live.preferences, pane.get());
    // Opens the real dialog, which the export tests replace with their own runner. The call must
    // come back while the dialog is open, as the search below runs after it.
    PlotsPane::runExportPanel({QStringLiteral("plot-1.png"), live.folder.path(), QStringLiteral("png"), options},
                              pane.get(), [](const std::optional<QString> &) {});
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Looked up by class name among the visible top-level widgets, because
            // runExportPanel() hands back no pointer here.
            if (widget->inherits("QFileDialog") && widget->isVisible())
                dialog = widget;
        }
        return dialog != nullptr;
    }, 10000));
    test::saveScreen(*dialog, QStringLiteral("plot-save-dialog"));
    dialog->close();
}
