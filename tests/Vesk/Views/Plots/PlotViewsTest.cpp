// The inspector column, the plots pane and the console's plot thumbnails,
// offscreen, over a workspace whose store is filled with image files made
// here as R makes them.
#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Panes/DocumentStore.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/Inspector/InspectorTabBar.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Help/HelpPane.h"
#include "Views/Plots/PlotExportOptions.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Plots/PlotStripThumbnail.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Plots/PlotArea.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Window/SessionDetails.h"

#include "TestSupport.h"
#include "../Screens.h"
#include "Plots/PlotGeometry.h"
#include "WindowTestKit.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>

using namespace vesk;
using test::pumpEvents;
using test::waitUntil;

namespace {

// A workspace without R whose plot store the tests fill themselves. The member order matters: the
// preferences live in the folder and the workspace uses the preferences, so they are built in that
// order and destroyed in reverse, with the folder going last.
struct PlotFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    int files = 0;

    PlotFixture()
    {
        // The defaults have to be in place before the workspace is built from these preferences.
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // Finds no R, so nothing but the tests' own calls puts pages in the store.
        services.findR = [](const QString &) { return std::nullopt; };
        workspace = std::make_unique<Workspace>(preferences, services);
    }

    PlotStore &plots() { return workspace->plots(); }

    // A drawing of `width` × `height` points at scale 2: a small chart.
    QUrl drawing(int width, int height)
    {
        // Two pixels for each point, so a 400 × 300 drawing is an image of 800 × 600.
        QImage image(width * 2, height * 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(image.rect().adjusted(60, 40, -40, -60));
        painter.setBrush(QColor(0, 122, 255));
        // i * i % 7 scatters the dots in height without chance, so the picture is the same on each
        // run.
        for (int i = 0; i < 12; ++i)
            painter.drawEllipse(QPointF(80 + i * (image.width() - 160) / 12.0, image.height() - 80 - (i * i % 7) * 30), 6, 6);
        // The painter has to finish with the image before its resolution is changed and it is
        // saved.
        painter.end();
        // 5669 dots a metre are 144 to the inch, twice 72, which is what makes the doubled image
        // count as its size in points.
        image.setDotsPerMeterX(5669);
        image.setDotsPerMeterY(5669);
        // Each drawing gets a new file name, so drawing a page again gives it a new address as
        // well, and an earlier drawing's file is never written over.
        const QString path = folder.filePath(QStringLiteral("page-%1.png").arg(++files));
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path);
    }

    void addPages(int count, int width = 400, int height = 300)
    {
        // Numbers go on from the last page in the store: after 1, 2 and 3 the next batch starts at
        // 4, and an empty store starts at 1. A page already there is therefore not replaced by
        // this.
        const qint64 first = plots().pages().isEmpty() ? 1 : plots().pages().last().id + 1;
        for (int i = 0; i < count; ++i)
            plots().update(first + i, drawing(width, height), false, std::nullopt);
    }
};

} // namespace

TEST(InspectorView, BadgeTabsAndPanes)
{
    PlotFixture f;
    InspectorView view(*f.workspace);
    view.resize(420, 600);
    view.show();
    InspectorTabBar *bar = view.tabBar();
    EXPECT_EQ(bar->badgeText(InspectorTab::Plots), QString());
    f.addPages(1);
    EXPECT_EQ(bar->badgeText(InspectorTab::Plots), QStringLiteral("1"));
    // These pages name a file that does not exist. The badge counts pages, not pictures, and shows
    // 1 + 119 = 120 in full.
    for (int i = 0; i < 119; ++i)
        f.plots().update(100 + i, QUrl::fromLocalFile(f.folder.filePath("none.png")), false, std::nullopt);
    EXPECT_EQ(bar->badgeText(InspectorTab::Plots), QStringLiteral("120"));
    EXPECT_EQ(bar->badgeText(InspectorTab::Help), QString());
    EXPECT_EQ(bar->badgeText(InspectorTab::Viewer), QString());

    // The selected tab's click rebuilds nothing.
    QWidget *pane = view.pane();
    ASSERT_NE(qobject_cast<PlotsPane *>(pane), nullptr);
    // The click goes to the middle of the tab's own rectangle, because the tabs are areas of one
    // widget and not buttons of their own.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->buttonRect(InspectorTab::Plots).center().toPoint());
    EXPECT_EQ(view.pane(), pane);
    // Another tab's click hides the pane at once, makes that tab's and
    // destroys the old one when control is back in the event loop.
    QPointer<QWidget> gone = pane;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->buttonRect(InspectorTab::Help).center().toPoint());
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_NE(qobject_cast<HelpPane *>(view.pane()), nullptr);
    // Still alive though hidden. Destroying it inside the click would pull it away from under code
    // that may still be running in it.
    ASSERT_FALSE(gone.isNull());
    EXPECT_FALSE(gone->isVisible());
    // Carries out the pending deletions now, without waiting for an event loop to get to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // Changing the tab in the view state swaps the pane just as a click does, so the view follows
    // the state whoever sets it.
    f.workspace->viewState().setInspectorTab(InspectorTab::Plots);
    EXPECT_NE(qobject_cast<PlotsPane *>(view.pane()), nullptr);
}

// The switch of tabs here comes from a handler of the very pane that is being replaced. This is
// the case the late deletion is for: the handler goes on running after the view has moved to
// another pane.
TEST(InspectorView, APaneOutlivesItsOwnClickThatSelectsAnotherTab)
{
    PlotFixture f;
    f.addPages(2);
    InspectorView view(*f.workspace);
    view.resize(420, 600);
    view.show();
    pumpEvents(10);
    QPointer<QWidget> plots = view.pane();
    ASSERT_NE(qobject_cast<PlotsPane *>(plots.data()), nullptr);
    auto *button = plots->findChild<QAbstractButton *>();
    ASSERT_NE(button, nullptr);
    // click() does nothing on a disabled button, and with no R running the first button found may
    // be one.
    button->setEnabled(true);
    // What a pane's own handler does after it has selected another tab:
    // it reads its own state.
    bool aliveAfterSwitch = false;
    // Runs inside click(), so the state changes, the view swaps its panes and the next line reads
    // the old one, all in a single call. Reading the object's name touches the pane itself and not
    // just the pointer.
    QObject::connect(button, &QAbstractButton::clicked, plots, [&] {
        f.workspace->viewState().setInspectorTab(InspectorTab::Viewer);
        aliveAfterSwitch = !plots.isNull() && !plots->objectName().isNull();
    });
    button->click();
    EXPECT_TRUE(aliveAfterSwitch);
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    // The swap has already happened by now, and only the old pane's destruction is still to come.
    EXPECT_NE(view.pane(), plots.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plots.isNull());
}

TEST(PlotsPane, PagerStripAndSpinner)
{
    PlotFixture f;
    PlotsPane pane(*f.workspace);
    pane.resize(420, 600);
    pane.show();
    EXPECT_TRUE(pane.emptyState()->isVisible());
    EXPECT_TRUE(pane.emptyState()->suggestions().isEmpty()) << "R is not running";

    f.addPages(1);
    pumpEvents(10);
    // One page needs no strip to choose from, so it appears only once there are more.
    EXPECT_FALSE(pane.strip()->isVisible());
    EXPECT_EQ(pane.counter()->text(), QStringLiteral("1 of 1"));
    EXPECT_FALSE(pane.previousButton()->isEnabled());
    EXPECT_FALSE(pane.nextButton()->isEnabled());
    ASSERT_NE(pane.card(), nullptr);

    f.addPages(2);
    f.plots().setSelectedPage(1);
    // The tiles for the new pages are looked at only after events have run. The steps below change
    // just the selection, and the counter and tiles are checked right after the click.
    pumpEvents(10);
    EXPECT_TRUE(pane.strip()->isVisible());
    EXPECT_EQ(pane.thumbnails().size(), 3);
    EXPECT_TRUE(pane.thumbnails()[0]->isSelected());
    EXPECT_EQ(pane.counter()->text(), QStringLiteral("1 of 3"));
    EXPECT_FALSE(pane.previousButton()->isEnabled());
    EXPECT_TRUE(pane.nextButton()->isEnabled());
    pane.nextButton()->click();
    EXPECT_EQ(pane.counter()->text(), QStringLiteral("2 of 3"));
    EXPECT_TRUE(pane.thumbnails()[1]->isSelected());
    EXPECT_EQ(pane.card()->page(), 2);

    // Page 42 is not in the store. The pane waits with a spinner, the counter falls back to the
    // first place, and both arrows are off since there is no place to step from.
    f.plots().setSelectedPage(42);
    EXPECT_NE(pane.spinner(), nullptr);
    EXPECT_EQ(pane.counter()->text(), QStringLiteral("1 of 3"));
    EXPECT_FALSE(pane.previousButton()->isEnabled());
    EXPECT_FALSE(pane.nextButton()->isEnabled());

    // Remove changes the store at once, without R.
    f.plots().setSelectedPage(3);
    // Page 3 was the last, so the selection goes to the one before it, page 2.
    pane.removeButton()->click();
    EXPECT_EQ(f.plots().pages().size(), 2);
    EXPECT_EQ(f.plots().selectedPage(), 2);
}

TEST(PlotsPane, TheStripKeepsTheCurrentPlotInView)
{
    PlotFixture f;
    PlotsPane pane(*f.workspace);
    pane.resize(420, 600);
    pane.show();
    pumpEvents(10);
    // True only if the page's whole tile lies inside the visible part of the strip. The tile is
    // mapped to the viewport, so scrolling counts. A page that has no tile gives false.
    const auto inView = [&](qint64 page) {
        for (PlotStripThumbnail *thumbnail : pane.thumbnails()) {
            if (thumbnail->page() != page)
                continue;
            const QRect shown(thumbnail->mapTo(pane.strip()->viewport(), QPoint(0, 0)), thumbnail->rect().size());
            return pane.strip()->viewport()->rect().contains(shown);
        }
        return false;
    };
    // A batch as R reports it: each page new, each selected in turn, all
    // in one turn of the event loop.
    for (int i = 1; i <= 30; ++i)
        f.plots().update(i, f.drawing(400, 300), true, std::nullopt);
    pumpEvents(10);
    // Needed for the checks below as well: for a missing tile inView is false, so without this
    // count the check on page 1 could pass on an empty strip.
    ASSERT_EQ(pane.thumbnails().size(), 30);
    EXPECT_TRUE(inView(30));
    // With page 1 out of sight the thirty tiles do not all fit, so the strip really had to scroll
    // to show the last.
    EXPECT_FALSE(inView(1));
    f.plots().setSelectedPage(2);
    pumpEvents(10);
    EXPECT_TRUE(inView(2));
    // A narrower pane keeps it in view too.
    f.plots().setSelectedPage(29);
    // The selection and the new width come in one turn of the event loop, so the tile has to end
    // up in view at the narrower width.
    pane.resize(300, 600);
    pumpEvents(10);
    EXPECT_TRUE(inView(29));
    // Away behind another tab while the appearance changes and a plot is
    // selected: back, the strip shows the selected one.
    pane.hide();
    // Nothing of the pane is on screen at this point, so the strip has to remember the selection,
    // or read it again, when it is shown.
    f.plots().setSelectedPage(30);
    QPalette dark = pane.palette();
    // A palette change is how a widget learns of a new appearance. It comes after the selection,
    // so whatever it makes the strip do must not lose the selected page's place.
    dark.setColor(QPalette::Window, Qt::black);
    pane.setPalette(dark);
    pumpEvents(10);
    pane.show();
    pumpEvents(10);
    EXPECT_TRUE(inView(30));
}

TEST(PlotsPane, TheControlsAreOneCentredRowClearOfTheEdges)
{
    PlotFixture f;
    f.addPages(2);
    for (int width : {420, 360, 640}) {
        SCOPED_TRACE(width);
        PlotsPane pane(*f.workspace);
        pane.resize(width, 600);
        pane.show();
        pumpEvents(10);
        // The row is reached through its buttons: the improve button's parent is the whole bar,
        // and the previous button's parent is the pager group inside it.
        QWidget *bar = pane.improveButton()->parentWidget();
        const QRect improve = pane.improveButton()->geometry();
        const QRect pager = pane.previousButton()->parentWidget()->geometry();
        EXPECT_GE(pager.left(), 14);
        // QRect::right() is the last column inside, so the empty columns after the button are
        // width - 1 - right. In a bar of 420 a right of 405 leaves 14.
        EXPECT_LE(improve.right(), bar->width() - 1 - 14) << "the button's border is whole";
        // The same room on both sides of the row.
        EXPECT_NEAR(pager.left(), bar->width() - 1 - improve.right(), 1);
        // The two sides may differ by one, since an odd number of spare columns cannot be halved.
        EXPECT_EQ(pager.center().y(), improve.center().y());
    }
}

// Goes through what decides whether R has to draw a page again: the size it was drawn at, whether
// there is such a page at all, and whether R has added to it since.
TEST(PlotSession, RedrawsOnlyWhatIsNotDrawnAtTheSize)
{
    PlotFixture f;
    f.addPages(1, 720, 540);
    const PlotStore::Page *page = f.plots().page(1);
    EXPECT_FALSE(PlotSession::needsRedraw(page, QSizeF(720, 540)));
    // Less than a point of difference is not worth a drawing. The pane reports its room in steps
    // of 8, so the 728 below is the smallest real change up from 720.
    EXPECT_FALSE(PlotSession::needsRedraw(page, QSizeF(720.4, 540)));
    EXPECT_TRUE(PlotSession::needsRedraw(page, QSizeF(728, 540)));
    EXPECT_TRUE(PlotSession::needsRedraw(nullptr, QSizeF(720, 540)));
    // The size still fits, but the record marks the picture as out of date. The page pointer taken
    // above is asked again, so the change is visible through it.
    f.plots().record(1, false);
    EXPECT_TRUE(PlotSession::needsRedraw(page, QSizeF(720, 540))) << "R drew on it since";
    EXPECT_FALSE(f.workspace->plotSession().hasCurrentPicture(1));
}

// The export panel (Qt's own file dialog with the size and resolution
// below it) takes the appearance, light or dark, as the window does.
TEST(PlotsPane, TheExportPanelFollowsTheAppearance)
{
    PlotFixture f;
    test::inBothAppearances([&](const QString &suffix) {
        PlotExportOptions options(QSizeF(400, 300), f.preferences);
        QObject context;
        // The call returns while the dialog is still open, so `options` and `context` have to stay
        // alive until the dialog is rejected further down.
        PlotsPane::runExportPanel({QStringLiteral("plot-1.png"), f.folder.path(), QStringLiteral("png"), &options},
                                  &context, [](const std::optional<QString> &) {});
        QFileDialog *dialog = nullptr;
        // The panel is not handed back, so it is looked for among the top-level windows. Only a
        // visible one counts, which passes over a dialog from the previous round that is closed
        // but not yet destroyed.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<QFileDialog *>(top); found && found->isVisible())
                dialog = found;
        }
        ASSERT_NE(dialog, nullptr);
        // saveScreen gives back where it put the picture, and the pixels are read from that saved
        // file.
        const QImage shown = QImage(test::saveScreen(*dialog, QStringLiteral("plot-export-panel") + suffix));
        const QColor window = QApplication::palette().color(QPalette::Window);
        EXPECT_EQ(dialog->palette().color(QPalette::Window), window);
        // The dialog's face, a corner away from its controls.
        EXPECT_LT(std::abs(shown.pixelColor(4, shown.height() - 4).lightness() - window.lightness()), 24);
        // Closes the panel and lets the events run, so that it is gone before the other appearance
        // is set.
        dialog->reject();
        pumpEvents(50);
    });
}

TEST(PlotsPane, ReportsItsRoom)
{
    PlotFixture f;
    PlotsPane pane(*f.workspace);
    // Chosen to give round numbers: 428 - 28 = 400 and 652 - 52 = 600.
    pane.resize(428, 652);
    pane.show();
    pumpEvents(10);
    // With no plots the pane less 28 by 52.
    EXPECT_EQ(f.workspace->plotSession().lastPlotSize(), QSizeF(400, 600));
    f.addPages(1);
    pane.resize(628, 652);
    pumpEvents(10);
    const QSizeF room = pane.plotArea()->room();
    // With a plot the room is that of the plot area, each side rounded to the nearest multiple of
    // 8, so 597 would be reported as 600. Small changes of the pane's size then do not ask for new
    // drawings.
    EXPECT_EQ(f.workspace->plotSession().lastPlotSize(), QSizeF(std::round(room.width() / 8) * 8, std::round(room.height() / 8) * 8));
}

TEST(PlotsPane, CopyImagePutsOnlyTheImage)
{
    PlotFixture f;
    f.addPages(1);
    PlotsPane pane(*f.workspace);
    // Something to find again: asking for page 99, which is not there, must leave the clipboard as
    // it was and not empty it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    pane.copyImage(99);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    pane.copyImage(1);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    // The earlier text is gone, and the page's file is not offered either, so a program that takes
    // the paste can only get the picture.
    EXPECT_FALSE(data->hasText());
    EXPECT_FALSE(data->hasUrls());
}

TEST(PlotThumbnail, SizesAndClick)
{
    // A picture is fitted into 240 × 150 at its own aspect, and a small one is enlarged: 120 × 50
    // doubles to 240 × 100, while 300 × 600 is held by its height to 75 × 150.
    const std::pair<QSizeF, QSizeF> sizes[] = {
        {{480, 300}, {240, 150}}, {{300, 600}, {75, 150}}, {{120, 50}, {240, 100}}, {{1, 1}, {150, 150}}};
    for (const auto &[image, shown] : sizes)
        EXPECT_EQ(PlotThumbnail::fittedSize(image), shown) << image.width() << " x " << image.height();

    PlotFixture f;
    f.addPages(2, 480, 300);
    f.workspace->viewState().setShowInspector(false);
    f.workspace->viewState().setInspectorTab(InspectorTab::Viewer);
    int shown = 0;
    PlotThumbnail thumbnail(f.plots(), 1, [&] { ++shown; });
    EXPECT_EQ(thumbnail.shownSize(), QSize(240, 150));
    EXPECT_EQ(thumbnail.toolTip(), QStringLiteral("Plot 1. Click to open it in the Plots pane."));
    // Another page is selected first, so that the click has something to change.
    f.plots().setSelectedPage(2);
    thumbnail.click();
    EXPECT_EQ(f.plots().selectedPage(), 1);
    EXPECT_EQ(shown, 1);
    PlotThumbnail missing(f.plots(), 9, [] {});
    // The store has no page 9 yet, so the thumbnail takes up no room.
    EXPECT_TRUE(missing.shownSize().isEmpty());
    // Every page takes its thumbnail's room, whatever its large picture's
    // shape: a page a loop passed over, and one drawn for a tall pane.
    f.plots().record(9, false);
    f.plots().setDrawingSize({400, 600});
    EXPECT_EQ(missing.shownSize(), QSize(240, 150));
    // Fitted by its own shape this picture would be 100 × 150. The thumbnail keeps the 240 × 150
    // it had before the picture came, so the text around it does not move.
    f.plots().update(9, f.drawing(400, 600), false, std::nullopt);
    EXPECT_EQ(missing.shownSize(), QSize(240, 150));
    // Shown, it asks for its thumbnail, until it has one.
    QList<qint64> wanted;
    missing.setThumbnailWanted([&](qint64 page) { wanted.append(page); });
    // Painting is what makes the thumbnail ask, and grab() paints it without a window on screen.
    missing.grab();
    EXPECT_EQ(wanted, QList<qint64>{9});
    f.plots().setThumbnail(9, f.drawing(240, 150));
    missing.grab();
    // Still the one request from before: with a small drawing in the store the second painting
    // asks for nothing.
    EXPECT_EQ(wanted, QList<qint64>{9});
    EXPECT_EQ(missing.toolTip(), QStringLiteral("Plot 9. Click to open it in the Plots pane."));
}

TEST(PlotThumbnail, TheConsoleRowFollowsTheStore)
{
    PlotFixture f;
    f.addPages(1, 480, 300);
    ConsoleModel &console = f.workspace->console();
    // One finished run whose output is a single plot. It is in the console before the transcript
    // is made, so the transcript has to build the row from what is already there.
    console.begin(QStringLiteral("t1"), QStringLiteral("plot(cars)"), ExecOrigin::console());
    console.append(ConsoleModel::Item::Plot{1});
    console.flush();
    console.finish(QStringLiteral("t1"), ExecResult());
    ConsoleTranscript transcript(*f.workspace);
    transcript.resize(600, 500);
    transcript.show();
    pumpEvents(30);
    transcript.refreshNow();
    // The height of the row that holds the plot, or -1 if there is no such row. The two are kept
    // apart because a row may also be there with height 0, as at the end of this test.
    const auto plotRowHeight = [&]() -> int {
        for (ConsoleRowView *view : transcript.rowViews()) {
            const auto *item = std::get_if<ConsoleModel::Item>(&view->row().part);
            if (item && std::holds_alternative<ConsoleModel::Item::Plot>(item->kind))
                return view->height();
        }
        return -1;
    };
    const int height = plotRowHeight();
    // At least the 150 that a thumbnail's picture may take.
    EXPECT_GE(height, 150);
    // A new drawing at another aspect, and the small drawing coming: the
    // row keeps its height, so the transcript does not jump.
    f.plots().update(1, f.drawing(300, 600), false, std::nullopt);
    f.plots().setThumbnail(1, f.drawing(240, 150));
    pumpEvents(30);
    transcript.refreshNow();
    EXPECT_EQ(plotRowHeight(), height);
    // A click opens its page in the inspector's Plots tab.
    f.addPages(1, 480, 300);
    // The inspector is hidden and on another tab, and the page added last is not the thumbnail's,
    // so the click has to bring about each of the three things checked below.
    f.workspace->viewState().setShowInspector(false);
    f.workspace->viewState().setInspectorTab(InspectorTab::Viewer);
    const QList<PlotThumbnail *> thumbnails = transcript.findChildren<PlotThumbnail *>();
    ASSERT_EQ(thumbnails.size(), 1);
    thumbnails[0]->click();
    EXPECT_EQ(f.plots().selectedPage(), 1);
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Plots);
    EXPECT_TRUE(f.workspace->viewState().showInspector());
    // A cleared history takes the picture's room away.
    f.plots().reset();
    // The row itself stays and shrinks to nothing. Had it been removed, the height would be -1 and
    // this would not come true.
    ASSERT_TRUE(waitUntil([&] { return plotRowHeight() == 0; }));
}

TEST(SessionDetails, CountsThePlots)
{
    PlotFixture f;
    SessionDetails details(*f.workspace, [] {});
    // Finds the label "Plots" and takes the one after it in the order of the children, which is
    // its value. Stopping one short of the end keeps that next label in range, and "none" says
    // that the title was not found.
    const auto count = [&]() -> QString {
        const QList<QLabel *> labels = details.findChildren<QLabel *>();
        for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
            if (labels[i]->text() == QStringLiteral("Plots"))
                return labels[i + 1]->text();
        }
        return QStringLiteral("none");
    };
    EXPECT_EQ(count(), QStringLiteral("0"));
    f.addPages(3);
    EXPECT_EQ(count(), QStringLiteral("3"));
}

// A plot dragged out of its card and dropped on its own window opens
// nothing (its file is the page's image); the same file from elsewhere, or
// a plot from another window, is opened as any dropped file.
TEST(PlotCard, ADragBackOntoItsOwnWindowDoesNothing)
{
    test::WindowTestKit kit;
    std::unique_ptr<WorkspaceWindow> window = kit.window(false);
    std::unique_ptr<WorkspaceWindow> other = kit.window(false);
    const QString file = kit.write(QStringLiteral("page-1-2.png"), "png");
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    PlotCard own(1, window.get());
    own.setImage(image, QUrl::fromLocalFile(file));
    // The same page number, image and file as the first card. Only the window it belongs to
    // differs, so that alone can decide between the first two cases.
    PlotCard elsewhere(1, other.get());
    elsewhere.setImage(image, QUrl::fromLocalFile(file));

    struct Case {
        const char *name;
        // The case owns its data. The drag events keep only a plain pointer to it, so it has to
        // outlive both of them.
        std::unique_ptr<QMimeData> data;
        bool opens;
    };
    auto plain = std::make_unique<QMimeData>();
    plain->setUrls({QUrl::fromLocalFile(file)});
    Case cases[] = {
        {"its own plot", std::unique_ptr<QMimeData>(own.dragData()), false},
        {"another window's plot", std::unique_ptr<QMimeData>(elsewhere.dragData()), true},
        {"the file from the file manager", std::move(plain), true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at(window->width() / 2, window->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, c.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.opens);
        // Both are read before the drop, as it is the drop that could add a document or turn to
        // another tab.
        const qsizetype before = window->workspace().documents().items().size();
        const InspectorTab tab = window->workspace().viewState().inspectorTab();
        QDropEvent drop(at, Qt::CopyAction, c.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.opens);
        // For a drop that is refused, the check goes beyond the event: the documents and the tab
        // must be as they were.
        if (!c.opens) {
            EXPECT_EQ(window->workspace().documents().items().size(), before);
            EXPECT_EQ(window->workspace().viewState().inspectorTab(), tab);
        }
    }
}

// A strip tile of a line plot's small drawing: its curves as dark as the
// console's picture of it (half the drawing) shows them, far darker than
// the drawing averaged straight down to the strip's size, its white white.
TEST(PlotStripThumbnail, LinesReadAsInTheConsolesThumbnails)
{
    PlotFixture f;
    QImage page(PlotStore::thumbnailSize.toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    // Two lines one pixel thick, the hardest to keep when a picture is made smaller: a black one
    // that falls by a row every 7 columns and a level blue one at row 250.
    for (int x = 30; x < 450; ++x) {
        page.setPixel(x, 100 + x / 7, qRgb(0, 0, 0));
        page.setPixel(x, 250, qRgb(40, 90, 200));
    }
    // 2835 dots a metre are 72 to the inch, so here one pixel is one point.
    page.setDotsPerMeterX(2835);
    page.setDotsPerMeterY(2835);
    const QString path = f.folder.filePath(QStringLiteral("lines.png"));
    ASSERT_TRUE(page.save(path));
    // The page is recorded without a large picture, so the small drawing set on the next line is
    // what there is to show.
    f.plots().record(1, true);
    f.plots().setThumbnail(1, QUrl::fromLocalFile(path));

    PlotStripThumbnail strip(f.plots(), 1);
    strip.show();
    const QImage shot = strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Where the drawing lies inside the tile once fitted at its own aspect. The samples below are
    // cut to this rectangle, so the tile's edges do not count as ink.
    const QRectF fitted = PlotGeometry::aspectFit(PlotStore::thumbnailSize, QRectF(QPointF(), QSizeF(PlotStripThumbnail::size)));
    const QSize pixels = fitted.size().toSize();
    const QImage console = f.plots().thumbnail(1, PlotThumbnail::room().toSize(), 1);
    // The plain way to make the tile, kept for comparison: one smooth scaling from the full
    // drawing straight to the strip's size, which thins a line to a pale grey.
    const QImage averaged = QImage(path).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The darkest grey in the middle of a band of rows, as fractions down.
    const auto darkest = [](const QImage &picture, qreal from, qreal to) {
        // Starts at white and only goes down. The columns run over the middle half of the picture,
        // which keeps clear of the lines' ends.
        int least = 255;
        const int w = picture.width();
        const int h = picture.height();
        for (int y = int(from * h); y <= int(to * h); ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x)
                least = std::min(least, qGray(picture.pixel(x, y)));
        return least;
    };
    // The bands are fractions of the height, so they hold for pictures of any size. On a drawing
    // 300 high the diagonal crosses the middle half at rows 117 to 151, inside 120 to 156 for
    // nearly all of it, and the blue line is at 250 / 300 = 0.83.
    for (const auto &[name, from, to] : {std::tuple{"black diagonal", 0.4, 0.52}, std::tuple{"blue line", 0.8, 0.86}}) {
        SCOPED_TRACE(name);
        const int inStrip = darkest(shot.copy(fitted.toRect()), from, to);
        // A lower grey is darker, so the strip's line may be lighter than the console's by 12
        // levels at most.
        EXPECT_LE(inStrip, darkest(console, from, to) + 12);
        // Nearly twice the ink of the drawing averaged alone (255 is none).
        EXPECT_GE(255 - inStrip, 1.8 * (255 - darkest(averaged, from, to)));
    }
    // Six rows below the drawing's top is above both lines, so this is bare paper, and darkening
    // the lines must not have tinted it.
    EXPECT_GE(qGray(shot.pixel(fitted.toRect().center().x(), int(fitted.top()) + 6)), 250) << "white stays white";
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(strip, "plot-strip-lines" + suffix); });
}
