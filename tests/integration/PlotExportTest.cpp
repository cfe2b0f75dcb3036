// Zoom, export, plot windows and the plot theme with the real R: the
// pane's overlay and menus drive the workspace, which asks the kernel.
#include "LiveWorkspace.h"

#include "Panes/PlotStore.h"
#include "Panes/PlotTheme.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Plots/PlotExportOptions.h"
#include "Views/Plots/PlotInteractionOverlay.h"
#include "Views/Plots/PlotReadoutBadge.h"
#include "Views/Plots/PlotTooltipCard.h"
#include "Views/Plots/PlotWindow.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Plots/ResetZoomButton.h"

#include "../Vesk/Screens.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QSvgRenderer>

using namespace vesk;
using test::LiveWorkspace;
using test::pumpEvents;
using test::waitUntil;

namespace {

// Records, in R, what the kernel's export and theme requests receive.
const char *recordRequests = R"(local({
    v <- get(".vesk", envir = as.environment("vesk:kernel"))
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

void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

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
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<PlotWindow *>(widget))
                delete widget;
        }
    }

    PlotStore &plots() { return live.workspace->plots(); }
    QString printed(const QString &code)
    {
        live.run(code);
        const QList<ConsoleModel::Cell> &cells = live.workspace->console().cells();
        QString text;
        if (!cells.isEmpty() && cells.last().code == code) {
            for (const ConsoleModel::Item &item : cells.last().items) {
                if (const auto *output = std::get_if<ConsoleModel::Item::Output>(&item.kind))
                    text += output->text;
            }
        }
        return text.trimmed();
    }
    qint64 drawCars()
    {
        live.run(QStringLiteral("plot(cars)"));
        EXPECT_TRUE(waitUntil([&] { return pane->card() && plots().selected() && plots().selected()->geometry; },
                              30000));
        return plots().selectedPage().value_or(0);
    }
    bool redrawn(qint64 page, qint64 revision)
    {
        return waitUntil([&] { return plots().page(page) && plots().page(page)->revision > revision; }, 30000);
    }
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
    std::unique_ptr<PlotsPane> pane;
};

} // namespace

TEST_F(PlotExport, DragZoomsThroughRAndResetReturns)
{
    const qint64 page = drawCars();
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
    const std::optional<PlotZoom> zoom = plots().page(page)->zoom;
    ASSERT_TRUE(zoom) << "recorded at once";
    EXPECT_TRUE(pane->card()->resetButton()->isVisible()) << "the reset button shows before R answers";
    ASSERT_TRUE(redrawn(page, revision));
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

    // Zoomed and reset before R answers: the first reply is dropped.
    const qint64 before = plots().page(page)->revision;
    live.workspace->zoomPlot(page, *zoom);
    live.workspace->zoomPlot(page, std::nullopt);
    ASSERT_TRUE(redrawn(page, before));
    live.run(QStringLiteral("invisible(0)"));
    EXPECT_EQ(plots().page(page)->revision, before + 1);
    EXPECT_EQ(plots().page(page)->geometry->window(), original);
    // An equal zoom sends nothing.
    live.workspace->zoomPlot(page, std::nullopt);
    live.run(QStringLiteral("invisible(0)"));
    EXPECT_EQ(plots().page(page)->revision, before + 1);
}

TEST_F(PlotExport, ExportsEachFormatThroughThePanel)
{
    live.run(QString::fromUtf8(recordRequests));
    const qint64 page = drawCars();
    QTemporaryDir out;
    std::optional<QString> answer;
    PlotsPane::ExportPanel asked;
    pane->setExportPanelRunner([&](const PlotsPane::ExportPanel &panel, QObject *,
                                   std::function<void(const std::optional<QString> &)> chosen) {
        asked = panel;
        panel.options->setWidth(QStringLiteral("7"));
        panel.options->setHeight(QStringLiteral("5"));
        panel.options->setDpi(300);
        chosen(answer);
    });
    const PlotZoom zoom{{5, 20}, {10, 80}};
    plots().setZoom(zoom, page);
    for (const char *format : {"png", "pdf", "svg"}) {
        const QString name = QString::fromLatin1(format);
        answer = out.filePath(QStringLiteral("plot.") + name);
        pane->exportPlot(page, name);
        live.run(QStringLiteral("invisible(0)"));
        EXPECT_EQ(asked.name, QStringLiteral("plot-") + QString::number(page) + u'.' + name);
        EXPECT_EQ(asked.folder, live.workspace->workingDirectory());
        QFile file(*answer);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << format;
        const QByteArray bytes = file.readAll();
        if (name == "png") {
            EXPECT_TRUE(bytes.startsWith("\x89PNG"));
            EXPECT_EQ(QImageReader(*answer).size(), QSize(2100, 1500));
        } else if (name == "pdf") {
            EXPECT_TRUE(bytes.startsWith("%PDF"));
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
    EXPECT_EQ(printed(QStringLiteral("cat(length(exports), exports[[3]]$scale == 300 / 72, exports[[1]]$xlim, "
                                     "exports[[1]]$ylim)")),
              "3 TRUE 5 20 10 80");

    // Cancelled: nothing sent, nothing saved.
    live.preferences.set(QStringLiteral("plotExportDPI"), qint64(72));
    answer.reset();
    pane->exportPlot(page, QStringLiteral("png"));
    EXPECT_EQ(printed(QStringLiteral("cat(length(exports))")), "3");
    EXPECT_EQ(live.preferences.plotExportDPI(), 72);

    // A missing folder: R's reason in the alert, the resolution still saved.
    const std::pair<const char *, const char *> failures[] = {
        {"png", "could not open file"}, {"pdf", "cannot open file"}, {"svg", "cairo error"}};
    for (const auto &[format, reason] : failures) {
        live.alerts.clear();
        live.preferences.set(QStringLiteral("plotExportDPI"), qint64(72));
        answer = out.filePath(QStringLiteral("missing/plot.")) + QString::fromLatin1(format);
        pane->exportPlot(page, QString::fromLatin1(format));
        ASSERT_TRUE(waitUntil([&] { return !live.alerts.isEmpty(); }, 30000)) << format;
        EXPECT_EQ(live.alerts[0].message, "The plot could not be exported.");
        EXPECT_TRUE(live.alerts[0].informativeText.contains(QString::fromLatin1(reason)))
            << live.alerts[0].informativeText.toStdString();
        EXPECT_EQ(live.preferences.plotExportDPI(), 300);
    }
}

TEST_F(PlotExport, WindowsShowTheBitmapThenThePdf)
{
    const qint64 page = drawCars();
    pane->openInWindow(page);
    pane->openInWindow(page);
    QList<PlotWindow *> shown = windows();
    ASSERT_EQ(shown.size(), 2) << "each open makes a window";
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Plot ") + QString::number(page));
    EXPECT_EQ(shown[0]->size(), QSize(900, 680));
    EXPECT_NE(shown[0]->temporaryFolder(), shown[1]->temporaryFolder());
    for (PlotWindow *window : shown) {
        ASSERT_TRUE(waitUntil([&] { return window->showsPdf(); }, 30000));
        EXPECT_TRUE(waitUntil([&] { return !QDir(window->temporaryFolder()).exists(); }, 5000));
    }
    test::saveScreen(*shown[0], QStringLiteral("plot-window"));
    for (PlotWindow *window : shown)
        delete window;

    // With R stopped the window keeps the bitmap, silently.
    live.workspace->shutDown();
    ASSERT_TRUE(waitUntil([&] {
        const RSession::Status::Kind kind = live.workspace->session().status().kind();
        return kind == RSession::Status::Kind::Stopped || kind == RSession::Status::Kind::NotStarted;
    }, 30000));
    pane->openInWindow(page);
    shown = windows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !QDir(shown[0]->temporaryFolder()).exists(); }, 10000));
    EXPECT_FALSE(shown[0]->showsPdf());
    EXPECT_TRUE(live.alerts.isEmpty());
}

TEST_F(PlotExport, ThemeReachesR)
{
    Workspace &ws = *live.workspace;
    EXPECT_EQ(ws.appliedPlotTheme(), PlotTheme::key(true)) << "sent when R became ready";
    const QString accent = PlotTheme::accentHex();
    live.run(QString::fromUtf8(recordRequests));
    EXPECT_EQ(printed(QStringLiteral("cat(toupper(palette()[1]))")), accent);

    live.preferences.set(QStringLiteral("modernPlots"), false);
    ASSERT_TRUE(waitUntil([&] { return ws.appliedPlotTheme().value(0) == "off"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(themes)")), "1");
    live.preferences.set(QStringLiteral("modernPlots"), false);
    live.preferences.set(QStringLiteral("digits"), qint64(7));
    pumpEvents(50);
    EXPECT_EQ(printed(QStringLiteral("cat(themes)")), "1") << "an unchanged theme is not sent again";
    EXPECT_EQ(printed(QStringLiteral("plot(1); cat(palette()[1])")), "black");

    // A new R hears the theme again.
    ws.restartR();
    ASSERT_TRUE(waitUntil([&] { return ws.session().status() == RSession::Status::idle() && !ws.appliedPlotTheme().isEmpty(); }, 60000));
    live.preferences.set(QStringLiteral("modernPlots"), true);
    ASSERT_TRUE(waitUntil([&] { return ws.appliedPlotTheme().value(0) == "on"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(toupper(palette()[1]))")), accent);
    // The user's own palette wins over a later theme.
    live.run(QStringLiteral("palette(c(\"red\", \"green\"))"));
    live.preferences.set(QStringLiteral("modernPlots"), false);
    ASSERT_TRUE(waitUntil([&] { return ws.appliedPlotTheme().value(0) == "off"; }, 10000));
    EXPECT_EQ(printed(QStringLiteral("cat(palette()[1])")), "red");
}

TEST_F(PlotExport, Screens)
{
    drawCars();
    PlotInteractionOverlay *overlay = pane->card()->overlay();
    ASSERT_TRUE(overlay);
    const PlotGeometry &geometry = overlay->plotGeometry();
    ASSERT_FALSE(geometry.points().isEmpty());
    const PlotGeometry::Point &point = geometry.points()[30];
    const QPointF at = *geometry.viewPoint(point.x, point.y, overlay->imageRect());
    const QRectF plot = overlay->plotRect();
    const auto shoot = [&](const QString &name, const PlotInteractionOverlay::Preview &preview) {
        test::inBothAppearances([&](const QString &suffix) {
            pane->card()->overlay()->setPreview(preview);
            test::saveScreen(*pane, name + suffix);
        });
    };
    shoot(QStringLiteral("plot-point-tooltip"), {at + QPointF(3, 2), std::nullopt});
    ASSERT_EQ(overlay->callout(), overlay->tooltipCard());
    EXPECT_TRUE(overlay->rect().contains(overlay->callout()->geometry())) << "the call-out inside the image";
    shoot(QStringLiteral("plot-readout"), {plot.topLeft() + QPointF(plot.width() * 0.8, 20), std::nullopt});
    ASSERT_EQ(overlay->callout(), overlay->readoutBadge());
    shoot(QStringLiteral("plot-drag-band"),
          {plot.center(), std::pair(plot.center() - QPointF(60, 40), plot.center() + QPointF(30, 50))});

    live.run(QStringLiteral("hist(c(1, 2, 2, 3, 3, 3, 4, 4, 5))"));
    ASSERT_TRUE(waitUntil([&] { return pane->card() && pane->card()->overlay() && !pane->card()->overlay()->plotGeometry().bars().isEmpty(); }, 30000));
    PlotInteractionOverlay *bars = pane->card()->overlay();
    const QRectF barRect = bars->plotGeometry().viewRect(bars->plotGeometry().bars()[2], bars->imageRect());
    shoot(QStringLiteral("plot-histogram-bar"), {barRect.center(), std::nullopt});
    ASSERT_TRUE(bars->hit() && bars->hit()->asBar());
    EXPECT_EQ(bars->hit()->asBar()->bar.index, 2) << "the highlight on the right bar";

    // The save dialog with its options.
    auto *options = new PlotExportOptions(QSizeF(504, 360), live.preferences, pane.get());
    PlotsPane::runExportPanel({QStringLiteral("plot-1.png"), live.folder.path(), QStringLiteral("png"), options},
                              pane.get(), [](const std::optional<QString> &) {});
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QFileDialog") && widget->isVisible())
                dialog = widget;
        }
        return dialog != nullptr;
    }, 10000));
    test::saveScreen(*dialog, QStringLiteral("plot-save-dialog"));
    dialog->close();
}
