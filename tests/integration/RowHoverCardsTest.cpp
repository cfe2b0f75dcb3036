// Hover cards outside the editors over the real R: change chips, object
// rows and column rows of the navigator and nodes of the object map open
// the card R describes, beside their row; and the screens of cards with a
// lineage, its "+N more", the code that made an object and the plain card.
#include "LiveWorkspace.h"
#include "../Vesk/Screens.h"

#include "App/HoverService.h"
#include "Editor/HoverCardView.h"
#include "Editor/HoverController.h"
#include "Editor/HoverPanel.h"
#include "Editor/PopupGeometry.h"
#include "Views/Console/WorkspaceChangeChip.h"
#include "Views/Console/WorkspaceChangeChips.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverPopover.h"
#include "Views/Hover/LineageGraph.h"
#include "Views/Hover/RowHoverCards.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/Navigator/WorkspaceMap.h"
#include "Views/Navigator/WorkspaceMapCanvas.h"
#include "Views/Navigator/WorkspaceNavigator.h"
#include "Views/Navigator/WorkspaceObjectModel.h"
#include "Views/Navigator/WorkspacePane.h"
#include "ValueAssertions.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTreeView>

using namespace vesk;
using vesk::test::LiveWorkspace;
using test::waitUntil;

namespace {

// The fixture both tests start from: a started R holding the objects whose cards are checked. The
// expected titles, links and code further down follow from the script run here, so a change to it
// has to be carried into those expectations.
struct LiveRows : LiveWorkspace {
    LiveRows()
    {
        // Set before any hover, and far below the 300 that the removed chip is given, so a card
        // that was going to open would have done so by then.
        preferences.set(QStringLiteral("hoverDelay"), qint64(20));
        workspace->startR(false);
        EXPECT_TRUE(idle());
        // The script fixes the lineage: m reads df, and many reads df, m, source1, source2 and f.
        // So df is used by m and many, while m has df on one side and many on the other.
        EXPECT_TRUE(run(QStringLiteral("df <- data.frame(a = 1:3, b = c(2.5, 1, 4))\nm <- lm(a ~ b, df)\n"
                                       "f <- function(x) x\nsource1 <- 1; source2 <- 2\n"
                                       "many <- df$a + m$rank + source1 + source2 + f(1)"))
                        .ok);
    }
    Workspace &w() { return *workspace; }
};

void moveTo(QWidget *widget, QPoint at)
{
    // The position is in the widget's own coordinates and no button is down, so this reads as
    // hovering, not dragging. The event goes straight to the widget and the real pointer stays
    // where it is.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// The card of `cards` once it is open, about `title`.
HoverCard *opened(RowHoverCards *cards, const QString &title)
{
    // Waiting for the title and not just for a card matters when the pointer goes from one row to
    // the next, since the previous row's card may still be open. The long limit leaves R time to
    // answer.
    EXPECT_TRUE(waitUntil([&] { return cards->card() && cards->card()->info().title == title; }, 60000))
        << title.toStdString();
    // A timeout is recorded without stopping, so this can be null or a card with another title.
    // Callers check for null before they use it.
    return cards->card();
}

// The popover lies beside `row` (global), inside the screen.
void besideRow(const RowHoverCards *cards, const QRect &row, const QWidget *window)
{
    const QRect frame = cards->popover()->geometry();
    // Either side will do, because the side with room depends on where the window stands on the
    // screen.
    EXPECT_TRUE(frame.left() >= row.right() || frame.right() <= row.left()) << "over its row";
    EXPECT_TRUE(PopupGeometry::area(window).contains(frame));
    // Together with the next check, the popover's vertical span has to take in the row's centre,
    // so a card that is beside the row but far above or below it fails.
    EXPECT_LE(frame.top(), row.center().y());
    EXPECT_GE(frame.bottom(), row.center().y());
}

} // namespace

// Goes through the three surfaces in turn over one workspace. The chips' card and the navigator's
// card are each seen to close before the next surface is used.
TEST(RowHoverCardsLive, ChipsRowsColumnsAndMapNodesOpenTheirCards)
{
    LiveRows t;

    // Chips: added and changed ones have cards, a removed one none. The
    // pointer an earlier test left behind stays off them.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    QWidget console;
    console.setGeometry(40, 40, 520, 120);
    // The list is written by hand, but m and df have to be names that exist in R, since their
    // cards are filled from there.
    const QList<WorkspaceChange> changes = {
        {WorkspaceChange::Kind::Added, QStringLiteral("m"), QStringLiteral("lm"), false},
        {WorkspaceChange::Kind::Changed, QStringLiteral("df"), QStringLiteral("data.frame \u00b7 3 \u00d7 2"), true},
        {WorkspaceChange::Kind::Removed, QStringLiteral("gone"), std::nullopt, false},
    };
    auto *chips = new WorkspaceChangeChips(t.w(), changes, 8, &console);
    chips->move(12, 12);
    chips->resize(496, 40);
    console.show();
    // Fatal, because the steps below index chips 0 to 2.
    ASSERT_EQ(chips->chips().size(), 3);
    RowHoverCards *chipCards = chips->hoverCards();
    enter(chips->chips()[2]);
    // Nothing can be waited for when no card is expected, so events simply run for a while before
    // the check.
    test::pumpEvents(300);
    EXPECT_EQ(chipCards->card(), nullptr) << "a removed object has no card";
    leave(chips->chips()[2]);
    enter(chips->chips()[0]);
    HoverCard *card = opened(chipCards, QStringLiteral("m"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->lineageView(), nullptr);
    // The formula's a and b are columns of df, so df is the only object that m comes from.
    EXPECT_EQ(card->info().from, QStringList{QStringLiteral("df")});
    const QRect chipRow(chips->chips()[0]->mapToGlobal(QPoint()), chips->chips()[0]->size());
    besideRow(chipCards, chipRow, &console);
    test::inBothAppearances([&](const QString &suffix) {
        test::pumpEvents(100);
        test::saveWithPanel(console, *chipCards->popover(), QStringLiteral("row-hover-chip") + suffix);
    });
    leave(chips->chips()[0]);
    enter(chips->chips()[1]);
    EXPECT_NE(opened(chipCards, QStringLiteral("df")), nullptr);
    leave(chips->chips()[1]);
    EXPECT_TRUE(waitUntil([&] { return chipCards->card() == nullptr; }));

    // The navigator's object rows and column rows.
    WorkspaceNavigator navigator(t.w());
    navigator.resize(280, 420);
    navigator.show();
    WorkspaceObjectModel &model = *navigator.model();
    const QModelIndex df = model.indexOf(QStringLiteral("df"));
    ASSERT_TRUE(df.isValid());
    // Without this the column rows have no place on screen, and visualRect would give an empty
    // rectangle for the one hovered below.
    navigator.list()->expand(df);
    QWidget *viewport = navigator.list()->viewport();
    moveTo(viewport, navigator.list()->visualRect(df).center());
    card = opened(navigator.hoverCards(), QStringLiteral("df"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().kind, HoverInfo::Kind::object);
    EXPECT_EQ(card->info().usedBy, (QStringList{QStringLiteral("m"), QStringLiteral("many")}));
    const QRect item = navigator.list()->visualRect(df);
    // The row is taken over the viewport's full width, not just the item's own rectangle, so the
    // popover must clear the whole row.
    besideRow(navigator.hoverCards(), QRect(viewport->mapToGlobal(QPoint(0, item.y())), QSize(viewport->width(), item.height())),
              &navigator);
    test::inBothAppearances([&](const QString &suffix) {
        test::pumpEvents(100);
        test::saveWithPanel(navigator, *navigator.hoverCards()->popover(), QStringLiteral("row-hover-object") + suffix);
    });
    // Row 1 beneath df is its second column, b.
    const QModelIndex column = model.index(1, 0, df);
    ASSERT_EQ(model.column(column)->name, QStringLiteral("b"));
    moveTo(viewport, navigator.list()->visualRect(column).center());
    card = opened(navigator.hoverCards(), QStringLiteral("b"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().kind, HoverInfo::Kind::column);
    EXPECT_NE(card->factsView(), nullptr);
    EXPECT_EQ(card->info().summaryCode(), QStringLiteral("summary(df[[\"b\"]])"));
    // This point has to lie below the last row for the card to close. Many more objects in the
    // fixture could put a row there.
    moveTo(viewport, QPoint(4, viewport->height() - 4));
    EXPECT_TRUE(waitUntil([&] { return navigator.hoverCards()->card() == nullptr; }));

    // A node of the map.
    t.w().viewState().setWorkspaceShowsMap(true);
    NavigatorView view(t.w());
    view.resize(300, 460);
    view.show();
    auto *pane = qobject_cast<WorkspacePane *>(view.pane());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->map(), nullptr);
    WorkspaceMapCanvas *canvas = pane->map()->canvas();
    // Stays -1 when no node is called m, which the check after the loop catches before the index
    // is used.
    int node = -1;
    for (int i = 0; i < canvas->nodes().size(); ++i)
        if (canvas->nodes()[i].object.name == QLatin1String("m"))
            node = i;
    ASSERT_GE(node, 0);
    moveTo(canvas, canvas->nodes()[node].rect.center());
    card = opened(canvas->hoverCards(), QStringLiteral("m"));
    ASSERT_NE(card, nullptr);
    // Only the statement that made m is expected, although it was run as part of a longer script.
    EXPECT_EQ(card->info().code, QStringLiteral("m <- lm(a ~ b, df)"));
    test::inBothAppearances([&](const QString &suffix) {
        test::pumpEvents(100);
        test::saveWithPanel(view, *canvas->hoverCards()->popover(), QStringLiteral("row-hover-map") + suffix);
    });
    moveTo(canvas, QPoint(2, 2));
    EXPECT_TRUE(waitUntil([&] { return canvas->hoverCards()->card() == nullptr; }));
}

TEST(RowHoverCardsLive, ScreensOfLineageCodeAndThePlainCard)
{
    LiveRows t;
    // wide reads six objects (df, many, source1, source2, f and m) and nine more read it, which
    // makes its lineage long on both sides.
    ASSERT_TRUE(t.run(QStringLiteral("wide <- cbind(df, many, source1, source2, f(3), m$rank, df$b * 2)\n"
                                     "use1 <- wide; use2 <- wide; use3 <- wide; use4 <- wide; use5 <- wide\n"
                                     "use6 <- wide; use7 <- wide; use8 <- wide; use9 <- wide"))
                    .ok);
    // Asks the hover service directly and draws the card without a popover. A fatal check in here
    // leaves only this lambda, so the next token is still tried.
    const auto shoot = [&](const QString &token, const QString &name) {
        std::optional<HoverInfo> info;
        // Tells a reply that holds nothing from no reply yet; info is empty in both cases.
        bool answered = false;
        t.w().hovers().hover(token, std::nullopt, t.workspace.get(), [&](std::optional<HoverInfo> reply) {
            info = std::move(reply);
            answered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }, 60000));
        ASSERT_HAS_VALUE(info) << token.toStdString();
        test::inBothAppearances([&](const QString &suffix) {
            // Built anew for each appearance, from the one reply.
            HoverCard card(t.w(), *info, std::nullopt, {});
            card.adjustSize();
            card.show();
            test::saveScreen(card, name + suffix);
            if (LineageGraph *graph = card.lineageView()) {
                const QList<LineageGraph::Connector> lines = graph->connectors();
                EXPECT_FALSE(lines.isEmpty());
            }
        });
    };
    shoot(QStringLiteral("m"), QStringLiteral("card-lineage-both"));
    shoot(QStringLiteral("wide"), QStringLiteral("card-lineage-more"));

    // The plain card, on the panel.
    HoverContent content;
    content.title = QStringLiteral("transform");
    content.subtitle = QStringLiteral("A stand-in content without a card");
    // Bold, code, italic and a link in one body, so the picture shows each kind of markup.
    content.body = QStringLiteral("Adds **columns** to a `data.frame`; see *also* [within](https://r-project.org).");
    content.code = QStringLiteral("df2 <- transform(df, c = a * b, d = log(b), e = paste0('row ', seq_len(nrow(df))))");
    // The actions have empty handlers, as they are only drawn. The last pairs a longer label with
    // a symbol name that is not meant to be found.
    content.actions = {HoverAction(QStringLiteral("Run"), QStringLiteral("play.fill"), {}),
                       HoverAction(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), {}),
                       HoverAction(QStringLiteral("Open in a new script"), QStringLiteral("no.such.symbol"), {})};
    test::inBothAppearances([&](const QString &suffix) {
        HoverCardView view;
        view.configure(content, 13, HoverPanel::plainWidth, {});
        view.show();
        test::saveScreen(view, QStringLiteral("card-plain") + suffix);
    });
}
