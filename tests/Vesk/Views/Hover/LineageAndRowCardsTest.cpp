// Where an object came from on its hover card, the cards of rows outside
// the editors (their timing, the pointer inside the card, dismissal) and
// the plain card's layout, with a stand-in listing and stand-in answers.
#include "Editor/HoverCardView.h"
#include "Editor/HoverController.h"
#include "Editor/HoverPanel.h"
#include "Editor/PopupGeometry.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverPopover.h"
#include "Views/Hover/LineageGraph.h"
#include "Views/Hover/LineageNode.h"
#include "Views/Hover/RowHoverCards.h"

#include "App/ConsoleHistory.h"
#include "App/HoverService.h"
#include "App/Workspace.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "Preferences/Preferences.h"
#include "R/RSession.h"
#include "R/SessionEvent.h"
#include "Support/SystemFonts.h"
#include "TestSupport.h"

#include "../../Screens.h"
#include "ValueAssertions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using test::waitUntil;

namespace {

// Drives the lineage graph, the row cards, the popovers and the editors' card without a running R.
// Stage supplies the workspace: list() sends an environment listing through the session's event
// handler, know() fills the hover cache, and ran() reads back what clicks sent to the console. A
// widget test builds its widget on that workspace, lets settle() or waitUntil() run the event
// loop, and then reads geometry or state. Row card tests set the hoverDelay preference before they
// enter a row. The pure layout functions are compared with literal rectangles and need no Stage.
struct Stage {
    // The order of these members matters: the preferences need the folder's path and the workspace
    // needs the preferences, and destruction runs the other way round.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json"))};
    Workspace workspace{preferences};

    // The body runs after the members are built, so the workspace already exists when the defaults
    // are registered. Tests then override single values with set().
    Stage() { preferences.registerDefaults(); }

    // The listing R would send, as its JSON entries.
    void list(const QString &entries)
    {
        // Callers pass only the comma-separated objects of env; the working directory and the
        // empty attached and loaded lists are filled in here.
        const Result<JSONValue> json =
            JSONValue::parse((QStringLiteral(R"({"wd":"/","env":[)") + entries + QStringLiteral(R"(],"attached":[],"loaded":[]})")).toUtf8());
        ASSERT_HAS_VALUE(json);
        Result<RSessionState> state = RSessionState::fromJson(*json);
        ASSERT_HAS_VALUE(state);
        // Calling the handler directly takes effect before list() returns, so tests read the new
        // environment on the next line. A listing replaces the one before it: names it leaves out
        // are gone.
        workspace.session().onEvent()(SessionEvent(SessionEvent::State{*state, std::nullopt}));
    }
    // An answer R gave before, so none has to be asked.
    void know(const QString &token, HoverInfo info, const std::optional<QString> &qualifier = std::nullopt)
    {
        // The answer is stored under qualifier and token together, so a later enter() has to use
        // the same pair to find it.
        workspace.hovers().cache().insert(qualifier, token, std::move(info));
    }
    QStringList ran() const
    {
        QStringList out;
        // ran() is const, which makes the workspace const here, while consoleHistory() needs a
        // non-const one. The cast is only used for reading.
        for (const HistoryEntry &entry : const_cast<Workspace &>(workspace).consoleHistory().history())
            out.append(entry.code);
        return out;
    }
};

// With from and usedBy left empty the info has no lineage, and its card shows no graph.
HoverInfo object(const QString &title, QStringList from = {}, QStringList usedBy = {})
{
    HoverInfo made;
    made.kind = HoverInfo::Kind::object;
    made.title = title;
    made.subtitle = QStringLiteral("data.frame \u00b7 150 \u00d7 5");
    made.from = std::move(from);
    made.usedBy = std::move(usedBy);
    return made;
}

// Keys come in the order of nodes(), which the tests expect to be sources, then the object, then
// dependants.
QStringList keys(const LineageGraph &graph)
{
    QStringList out;
    for (const LineageNode *node : graph.nodes())
        out.append(node->key());
    return out;
}

// Numbering starts at 1, so names(2, "s") gives s1 and s2.
QStringList names(int count, const char *stem)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out.append(QString::fromLatin1(stem) + QString::number(i));
    return out;
}

// Laid out as the card shows it.
void settle(QWidget &widget)
{
    // Layout work is posted to the event loop and one pass can post more of it, hence several
    // rounds before positions are read.
    widget.adjustSize();
    widget.show();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void enterWidget(QWidget *widget)
{
    // The event is made by hand so the test does not depend on where the real pointer is.
    // sendEvent() delivers it before it returns.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

void leaveWidget(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

} // namespace

TEST(LineageGraph, ColumnsNodesAndConnectors)
{
    Stage s;
    struct Case {
        const char *name;
        QStringList from;
        QStringList usedBy;
        QStringList keys;
        QStringList notes;
        // left counts the curves that arrive from sources, right those that go out to dependants.
        int left;
        int right;
    };
    // Only the first six sources get a node, so nine leave 9 - 6 = 3 for the note. An empty from
    // gives the note "source" and an empty usedBy gives "not used yet". The prefixes in:, center:
    // and out: keep nodes apart that share a name, such as x on both sides or m as its own source.
    const QList<Case> cases = {
        {"a source with two dependants", {}, {"fit", "pred"}, {"center:m", "out:fit", "out:pred"}, {"source"}, 0, 2},
        {"nothing made of it", {"df"}, {}, {"in:df", "center:m"}, {"not used yet"}, 1, 0},
        {"nine sources", names(9, "s"), {"out"},
         {"in:s1", "in:s2", "in:s3", "in:s4", "in:s5", "in:s6", "center:m", "out:out"}, {"+3 more"}, 6, 1},
        {"a name on both sides", {"x"}, {"x"}, {"in:x", "center:m", "out:x"}, {}, 1, 1},
        {"its own name among its sources", {"m", "df"}, {}, {"in:m", "in:df", "center:m"}, {"not used yet"}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineageGraph graph(s.workspace, QStringLiteral("m"), c.from, c.usedBy, {});
        settle(graph);
        EXPECT_EQ(keys(graph), c.keys);
        EXPECT_EQ(graph.notes(), c.notes);
        const LineageNode *center = graph.node(QStringLiteral("center:m"));
        ASSERT_NE(center, nullptr);
        // Connectors are in the graph's coordinates, so the node's position is mapped there first.
        // QRectF is needed because the right() of an integer QRect is one less than the true edge:
        // for x 10 and width 50 it gives 59, not 60.
        const QRectF middle(center->mapTo(&graph, QPoint()), QSizeF(center->size()));
        int left = 0;
        int right = 0;
        // Every curve joins the middle of a node's edge to the object's.
        for (const LineageGraph::Connector &line : graph.connectors()) {
            // For an object's box at (100, 40) of 80 by 20, a source's curve ends at (100, 50) and
            // a dependant's starts at (180, 50). The x comparison then makes sure the curve runs
            // from left to right.
            if (line.end == QPointF(middle.left(), middle.center().y())) {
                ++left;
                EXPECT_LT(line.start.x(), line.end.x());
            } else if (line.start == QPointF(middle.right(), middle.center().y())) {
                ++right;
                EXPECT_GT(line.end.x(), line.start.x());
            } else {
                ADD_FAILURE() << "a curve that misses the object";
            }
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        for (const LineageNode *node : graph.nodes()) {
            const QRectF box(node->mapTo(&graph, QPoint()), QSizeF(node->size()));
            const QList<LineageGraph::Connector> lines = graph.connectors();
            // A source must have a curve leaving the middle of its right edge, a dependant one
            // reaching the middle of its left edge. The object's own node meets either condition,
            // so it needs no case of its own.
            const bool ends = std::any_of(lines.begin(), lines.end(), [&](const auto &line) {
                return line.start == QPointF(box.right(), box.center().y()) ||
                       line.end == QPointF(box.left(), box.center().y());
            });
            EXPECT_TRUE(ends) << node->key().toStdString();
        }
        // Without the object's node there is nothing to join.
        graph.node(QStringLiteral("center:m"))->hide();
        // No events are processed after hide(), so connectors() has to follow the node's
        // visibility at once.
        EXPECT_TRUE(graph.connectors().isEmpty());
    }
}

TEST(LineageGraph, NodesFollowTheListingAndOpenOrPrint)
{
    Stage s;
    // The entries differ in what they leave out: v has a single dimension, raw has no class at
    // all, and f is a function. The tooltips and clicks below depend on these differences.
    s.list(QStringLiteral(R"({"name":"iris","kind":"data","class":["data.frame"],"dim":[150,5]},)"
                          R"({"name":"v","kind":"value","class":["numeric"],"type":"double","dim":[3]},)"
                          R"({"name":"f","kind":"function","class":["function"]},)"
                          R"({"name":"raw","kind":"value","type":"double"})"));
    ASSERT_EQ(s.workspace.environment().objects().size(), 4);
    int dismissed = 0;
    // "my data" is deliberately not in the listing, which makes it the case of a name R does not
    // know.
    LineageGraph graph(s.workspace, QStringLiteral("m"), {"iris", "my data", "f"}, {"v", "raw"}, [&] { ++dismissed; });
    settle(graph);

    struct Case {
        const char *key;
        const char *tooltip;
        QString symbol;
    };
    // A tooltip is the class with its dimensions when there are two, the class alone for v, and
    // the type for raw, which has no class. An unlisted name shows itself and the cube symbol. An
    // empty symbol here means that it is not checked.
    const QList<Case> cases = {
        {"in:iris", "data.frame \u00b7 150 \u00d7 5", s.workspace.environment().objects()[0].symbol()},
        {"in:my data", "my data", "cube"},
        {"out:v", "numeric", {}},
        {"out:raw", "double", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const LineageNode *node = graph.node(QString::fromUtf8(c.key));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->toolTip(), QString::fromUtf8(c.tooltip));
        if (!c.symbol.isEmpty()) {
            EXPECT_EQ(node->symbol(), c.symbol);
        }
    }

    // A name R does not list is printed, as R source; a function too.
    graph.node(QStringLiteral("in:my data"))->click();
    graph.node(QStringLiteral("in:f"))->click();
    // A name with a space is only valid R source inside backquotes, while f is printed as it
    // stands.
    EXPECT_EQ(s.ran(), (QStringList{QStringLiteral("`my data`"), QStringLiteral("f")}));
    // A data frame opens its data tab, once.
    graph.node(QStringLiteral("in:iris"))->click();
    graph.node(QStringLiteral("in:iris"))->click();
    // The count covers the clicks on "my data", f and twice on iris: a click dismisses the card
    // even when its tab is already open.
    EXPECT_EQ(dismissed, 4);
    qsizetype tabs = 0;
    // Both the expression and the title have to match, so a tab that shows iris under another
    // title would not be counted.
    for (const OpenItem &item : s.workspace.documents().items())
        if (item.data() && item.data()->expr() == QLatin1String("iris") && item.data()->title() == QLatin1String("iris"))
            ++tabs;
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(s.ran().size(), 2);

    // A new listing reaches the open graph.
    s.list(QStringLiteral(R"({"name":"my data","kind":"data","class":["tbl_df","data.frame"],"dim":[2,1]})"));
    // Of two classes the tooltip shows the first. The nodes themselves stay, since their names
    // were given to the graph when it was built; iris has left the listing and falls back to its
    // name and the cube.
    EXPECT_EQ(graph.node(QStringLiteral("in:my data"))->toolTip(), QStringLiteral("tbl_df \u00b7 2 \u00d7 1"));
    EXPECT_EQ(graph.node(QStringLiteral("in:iris"))->toolTip(), QStringLiteral("iris"));
    EXPECT_EQ(graph.node(QStringLiteral("in:iris"))->symbol(), QStringLiteral("cube"));
}

TEST(HoverCard, ShowsTheLineageAndTheCodeThatMadeTheObject)
{
    Stage s;
    HoverInfo plain = object(QStringLiteral("x"));
    // Neither sources nor dependants nor code are set, so the card creates no view for them and
    // returns null.
    HoverCard bare(s.workspace, plain, std::nullopt, {});
    EXPECT_EQ(bare.lineageView(), nullptr);
    EXPECT_EQ(bare.codeView(), nullptr);

    HoverInfo made = object(QStringLiteral("m"), {}, {QStringLiteral("pred")});
    QString code;
    // Thirty long lines are meant to overflow the code box in both directions, so that both scroll
    // bars have a range to check.
    for (int i = 1; i <= 30; ++i)
        code += QStringLiteral("step%1 <- transform(df, a_rather_long_column_name = b * %1, another = c + d)\n").arg(i);
    // The last line has no line break after it. With one, the box would open on an empty line
    // below the assignment.
    made.code = code + QStringLiteral("m <- lm(a ~ 1, df)");
    HoverCard card(s.workspace, made, std::nullopt, {});
    settle(card);
    ASSERT_NE(card.lineageView(), nullptr) << "dependants alone show the graph";
    ASSERT_NE(card.codeView(), nullptr);
    QScrollArea *box = card.codeView();
    EXPECT_LE(box->height() + 16, HoverCard::codeMaxHeight);
    // Opened on its last line, at its start.
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "long lines scroll instead of wrapping";
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
}

TEST(RowHoverCards, WaitsThenOpensBesideTheRowAndClosesAfterThePointerLeaves)
{
    Stage s;
    // A short wait keeps the test quick. The value is stored as a qint64, like the other delays in
    // these tests.
    s.preferences.set(QStringLiteral("hoverDelay"), qint64(20));
    s.know(QStringLiteral("df"), object(QStringLiteral("df")));
    QWidget host;
    host.setGeometry(100, 100, 300, 400);
    host.show();
    RowHoverCards cards(s.workspace, &host);
    // The spy has to be connected before the first enter(), or an early question would go
    // uncounted.
    QSignalSpy asked(&cards, &RowHoverCards::asked);
    const QRect row(120, 200, 200, 22);

    // Crossing the row faster than its wait asks nothing.
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    cards.leave();
    // This is far longer than the 20 ms delay, so a timer that leave() failed to stop would have
    // fired by now.
    test::pumpEvents(250);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(cards.card(), nullptr);

    // Resting on it opens the card beside it, inside the screen.
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    ASSERT_TRUE(waitUntil([&] { return cards.card() != nullptr; }));
    EXPECT_EQ(asked.count(), 1);
    HoverPopover *panel = cards.popover();
    ASSERT_TRUE(panel->isVisible());
    const QRect frame = panel->geometry();
    // Either side will do, because the room on the screen decides which one is taken.
    EXPECT_TRUE(frame.left() >= row.right() || frame.right() <= row.left()) << "beside the row, not over it";

    // From the row into the card: it stays; out of the card: it goes.
    cards.leave();
    // Leaving the row starts the closing wait, and entering the panel within that time has to
    // cancel it. The pause that follows outlasts closeWait by 150 ms, so a wait still running
    // would have closed the card.
    enterWidget(panel);
    test::pumpEvents(RowHoverCards::closeWait + 150);
    EXPECT_NE(cards.card(), nullptr);
    EXPECT_TRUE(cards.insideCard());
    QElapsedTimer clock;
    clock.start();
    leaveWidget(panel);
    ASSERT_TRUE(waitUntil([&] { return cards.card() == nullptr; }));
    // The 5 ms allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), RowHoverCards::closeWait - 5);
    EXPECT_FALSE(panel->isVisible());

    // A button dismisses at once, though the pointer is in the card; the
    // next card on the row still closes when the pointer leaves.
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    ASSERT_TRUE(waitUntil([&] { return cards.card() != nullptr; }));
    cards.leave();
    enterWidget(panel);
    ASSERT_FALSE(cards.card()->buttons().isEmpty());
    // Nothing is waited for after the click: the card must be gone when click() returns, with no
    // closing wait.
    cards.card()->buttons().first()->click();
    EXPECT_EQ(cards.card(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    // The panel was hidden under the pointer and no leave event was sent, so dismissal has to
    // reset this itself. If it stayed true, the next card would be taken to hold the pointer and
    // would not close.
    EXPECT_FALSE(cards.insideCard());
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    ASSERT_TRUE(waitUntil([&] { return cards.card() != nullptr; }));
    cards.leave();
    EXPECT_TRUE(waitUntil([&] { return cards.card() == nullptr; }));
}

TEST(RowHoverCards, TheDefaultWaitANegativeDelayAndABusyR)
{
    Stage s;
    QWidget host;
    host.show();
    RowHoverCards cards(s.workspace, &host);
    QSignalSpy asked(&cards, &RowHoverCards::asked);
    const QRect row(10, 10, 200, 22);

    // R is not running and nothing is cached: no card, and nothing kept.
    s.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    // The question is counted even though R cannot answer it. The pause after it gives a wrongly
    // opened card time to appear.
    ASSERT_TRUE(waitUntil([&] { return asked.count() == 1; }));
    test::pumpEvents(50);
    EXPECT_EQ(cards.card(), nullptr);
    // Ends this hover, so that the later enter() on the same row starts a new one with its own
    // wait.
    cards.leave();
    s.know(QStringLiteral("df"), object(QStringLiteral("df")));

    // The default delay with the answer at hand: 250 + 80 ms.
    s.preferences.set(QStringLiteral("hoverDelay"), qint64(250));
    QElapsedTimer clock;
    clock.start();
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    ASSERT_TRUE(waitUntil([&] { return cards.card() != nullptr; }));
    // Only the lower bound is tested, since a busy machine may open the card later than that.
    EXPECT_GE(clock.elapsed(), 330);
    // The answer came from the cache this time, yet asked was emitted again: the signal reports
    // the question, not a request to R.
    EXPECT_EQ(asked.count(), 2) << "asked again";
    cards.dismiss();

    // Cards are off.
    s.preferences.set(QStringLiteral("hoverDelay"), qint64(-1));
    cards.enter(QStringLiteral("df"), std::nullopt, row);
    // With a negative delay neither the question nor the card may come, and leave() without a
    // pending card must change nothing.
    test::pumpEvents(150);
    cards.leave();
    test::pumpEvents(50);
    EXPECT_EQ(asked.count(), 2);
    EXPECT_EQ(cards.card(), nullptr);
}

// A card goes with its target: on Escape, a click elsewhere, the object
// leaving R's environment, and the rows' view going away; the pointer
// alone used to close it.
TEST(RowHoverCards, CloseWhenTheirTargetGoesOrTheUserTurnsAway)
{
    Stage s;
    s.preferences.set(QStringLiteral("hoverDelay"), qint64(0));
    // df has to be listed first for its removal to be noticed later. The second object stays
    // behind, so that listing is not simply empty.
    s.list(QStringLiteral(R"({"name":"df","kind":"data","class":["data.frame"],"type":"list","size":10,"length":1},)"
                          R"({"name":"other","kind":"value","class":["numeric"],"type":"double","size":10,"length":1})"));
    s.know(QStringLiteral("df"), object(QStringLiteral("df")));
    QWidget host;
    host.setGeometry(100, 100, 300, 400);
    // The host owns this widget and deletes it, so the test does not.
    auto *elsewhere = new QWidget(&host);
    elsewhere->setGeometry(0, 0, 50, 50);
    host.show();
    RowHoverCards cards(s.workspace, &host);
    const QRect row(120, 200, 200, 22);
    // Each step below closes the card, so each starts by opening it again. The result is returned
    // so that the caller can stop the test when no card comes.
    const auto open = [&] {
        cards.enter(QStringLiteral("df"), std::nullopt, row);
        return waitUntil([&] { return cards.card() != nullptr; });
    };

    ASSERT_TRUE(open());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the host and not to the panel, so closing has to work on events meant for
    // other widgets.
    QCoreApplication::sendEvent(&host, &escape);
    EXPECT_EQ(cards.card(), nullptr) << "Escape";

    ASSERT_TRUE(open());
    // Inside the card a click is the card's own.
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 5), cards.popover()->mapToGlobal(QPointF(5, 5)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cards.popover(), &inside);
    EXPECT_NE(cards.card(), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), elsewhere->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(elsewhere, &press);
    EXPECT_EQ(cards.card(), nullptr) << "a click elsewhere, such as the one that opens the row's menu";
    // The delay is 0, so 100 ms leave time for a new card to show if the row still counted as
    // hovered.
    test::pumpEvents(100);
    EXPECT_EQ(cards.card(), nullptr) << "and no card of the row comes back by itself";

    ASSERT_TRUE(open());
    // The card closes while the listing is being delivered, before list() returns.
    s.list(QStringLiteral(R"({"name":"other","kind":"value","class":["numeric"],"type":"double","size":10,"length":1})"));
    EXPECT_EQ(cards.card(), nullptr) << "the object was removed";

    s.list(QStringLiteral(R"({"name":"df","kind":"data","class":["data.frame"],"type":"list","size":10,"length":1})"));
    // The answer is stored again, so this step does not depend on whether the cache survives a
    // change of the environment.
    s.know(QStringLiteral("df"), object(QStringLiteral("df")));
    ASSERT_TRUE(open());
    // hide() delivers its event at once, so the card must be gone without a pass through the event
    // loop.
    host.hide();
    EXPECT_EQ(cards.card(), nullptr) << "the rows' view went away";
}

// The panel is as wide as its card, and a card that scrolls keeps its bar
// on the screen at the screen's right edge.
TEST(HoverPopover, AsWideAsItsCardAndOnScreenWithItsBar)
{
    Stage s;
    QWidget host;
    host.show();
    // The part of the screen that popups for this host may use; the bounds below are measured
    // against it.
    const QRect area = PopupGeometry::area(&host);
    // All parts are oversized on purpose: the preview forces the width, and the long summary, code
    // and lineage force the height.
    HoverInfo info = object(QStringLiteral("df"), names(12, "from"), names(12, "used"));
    info.preview = QStringLiteral("a very long line of printed output that is wider than any card ").repeated(3);
    info.summary = QStringLiteral("summary line\n").repeated(30);
    info.code = QStringLiteral("df <- read.csv('data.csv')\n").repeated(20);

    HoverPopover panel(&host);
    auto *card = new HoverCard(s.workspace, info, std::nullopt, [] {});
    // The anchor ends close to the right edge of the area, so the trailing side has no room and
    // the panel must move to stay inside.
    panel.present(card, QRect(area.right() - 40, area.center().y(), 30, 16), HoverPopover::Side::trailing);
    // The long printed lines widen the card as far as the screen allows.
    EXPECT_GT(card->width(), HoverCard::cardWidth);
    EXPECT_LE(card->width(), area.width());
    const QRect frame = panel.geometry();
    EXPECT_LE(frame.right(), area.right());
    EXPECT_GE(frame.left(), area.left());
    const QScrollArea *scroll = panel.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The bar adds its width only when the card is taller than the panel. A card 700 wide and 900
    // high in a panel 800 high, with a bar of 15, makes a panel 715 wide; at a height of 600 it
    // would be 700.
    EXPECT_EQ(frame.width(),
              card->width() + (card->height() > frame.height() ? scroll->verticalScrollBar()->sizeHint().width() : 0));

    // The editors' panel, by the same rules.
    HoverContent content;
    content.title = QStringLiteral("df");
    // The editors' panel gets a function and not a finished card: it calls it with its own dismiss
    // callback, which the new card's buttons then use.
    content.card = [&](std::function<void()> dismiss) -> QWidget * {
        return new HoverCard(s.workspace, info, std::nullopt, std::move(dismiss));
    };
    HoverPanel *shared = HoverPanel::shared();
    shared->present(content, QRect(area.right() - 40, area.center().y(), 30, 16), 13, &host, nullptr);
    const QRect editorFrame = shared->geometry();
    EXPECT_LE(editorFrame.right(), area.right());
    EXPECT_GE(editorFrame.left(), area.left());
    ASSERT_NE(shared->card(), nullptr);
    // Below the word there is room for part of the card only: it scrolls.
    ASSERT_LT(editorFrame.height(), shared->card()->height());
    // The assertion before this one has shown that the card scrolls, so here the bar's width is
    // added without a condition.
    EXPECT_EQ(editorFrame.width(),
              shared->card()->width() + shared->findChild<QScrollArea *>()->verticalScrollBar()->sizeHint().width());
    // The panel is shared and outlives this test, while the content's function refers to locals.
    // Hiding it here keeps the card from staying up after they are gone.
    shared->hideCard(false);
}

// A tibble's print, as R writes it at the width the kernel prints previews
// in: the card is wide and tall enough to show it whole, and over a window
// with a menu bar it stays below the bar, even for a row at the very top.
TEST(HoverPopover, ATibblesPrintShowsWholeBelowTheMenuBar)
{
    Stage s;
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget);
    window.resize(900, 600);
    window.show();
    // Positions on the screen are only reliable once the window is shown, and the menu bar's
    // bottom edge is computed from them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    HoverInfo info = object(QStringLiteral("orders"));
    info.subtitle = QStringLiteral("tbl_df \u00b7 6 \u00d7 7");
    // The spaces, including those at the ends of lines, are part of R's column alignment, and the
    // widest line decides how wide the card must be.
    info.preview = QStringLiteral(
        "# A tibble: 6 \u00d7 7\n"
        "     id store region revenue units date       returned\n"
        "  <int> <chr> <chr>    <dbl> <int> <date>     <lgl>   \n"
        "1     1 Bath  North    1200.    12 2024-01-01 FALSE   \n"
        "2     2 Leeds North     830.     8 2024-01-02 TRUE    \n"
        "3     3 York  North     455      5 2024-01-03 FALSE   \n"
        "4     4 Bath  North     991.    10 2024-01-04 FALSE   \n"
        "5     5 Hull  North    1320     14 2024-01-05 TRUE    \n"
        "6     6 Leeds North     610.     6 2024-01-06 FALSE   ");
    // Mapping the bar's full height gives the first screen row below it, so a panel whose top
    // equals this value does not cover the bar.
    const int barBottom = window.menuBar()->mapToGlobal(QPoint(0, window.menuBar()->height())).y();
    // Panel and card are built anew in each appearance, and the suffix keeps the saved pictures
    // apart.
    test::inBothAppearances([&](const QString &suffix) {
        HoverPopover panel(window.centralWidget());
        auto *card = new HoverCard(s.workspace, info, std::nullopt, [] {});
        // A row at the top of the window, as the Workspace tab's first one.
        const QPoint top = window.centralWidget()->mapToGlobal(QPoint(20, 2));
        // A card centred on a row this high would reach above the window, so the panel has to be
        // pushed down to clear the bar.
        panel.present(card, QRect(top, QSize(120, 16)), HoverPopover::Side::trailing);
        EXPECT_GE(panel.geometry().top(), barBottom) << "over the menu bar";
        const auto *preview = card->previewView()->findChild<QScrollArea *>();
        ASSERT_NE(preview, nullptr);
        // A scroll bar whose maximum is 0 has nothing to scroll to, which means the whole print is
        // visible in that direction.
        EXPECT_EQ(preview->horizontalScrollBar()->maximum(), 0) << "the print is cut at the side";
        EXPECT_EQ(preview->verticalScrollBar()->maximum(), 0) << "the print is cut at the bottom";
        test::saveWithPanel(window, panel, QStringLiteral("hover-tibble") + suffix);
    });
}

TEST(HoverPopover, BesideTheAnchorInsideTheArea)
{
    const QRect area(0, 0, 1000, 800);
    const QSize card(380, 300);
    struct Case {
        const char *name;
        QRect anchor;
        HoverPopover::Side side;
        QRect frame;
    };
    // The gap to the anchor is 6 and the margin to the area 4. The first case gives x = 100 + 200
    // + 6 = 306 and y = 310 - 150 = 160; to the left of x 500 it is 500 - 6 - 380 = 114.
    // Vertically the centred position is clamped between 4 and 800 - 4 - 300 = 496. If neither
    // side fits, the card goes to the right margin, 1000 - 4 - 380 = 616, and covers the anchor.
    const Case cases[] = {
        {"right of a row, centred", {100, 300, 200, 20}, HoverPopover::Side::trailing, {306, 160, 380, 300}},
        {"no room on the right", {500, 300, 300, 20}, HoverPopover::Side::trailing, {114, 160, 380, 300}},
        {"left of a word", {600, 300, 40, 16}, HoverPopover::Side::leading, {214, 158, 380, 300}},
        {"no room on the left", {100, 300, 40, 16}, HoverPopover::Side::leading, {146, 158, 380, 300}},
        {"kept below the top", {100, 10, 200, 20}, HoverPopover::Side::trailing, {306, 4, 380, 300}},
        {"kept above the bottom", {100, 790, 200, 10}, HoverPopover::Side::trailing, {306, 496, 380, 300}},
        {"room on neither side", {20, 300, 960, 20}, HoverPopover::Side::trailing, {616, 160, 380, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoverPopover::placement(card, c.anchor, area, c.side), c.frame);
    }
    // A card higher than the area is cut to 800 - 2 * 4 = 792 and starts at the top margin.
    EXPECT_EQ(HoverPopover::placement(QSize(380, 2000), QRect(100, 300, 200, 20), area, HoverPopover::Side::trailing),
              QRect(306, 4, 380, 792));
}

TEST(HoverCardView, LaysOutItsRows)
{
    using Row = HoverCardView::Row;
    struct Case {
        const char *name;
        // A row is its natural size, the space above it, and whether it is a block stretched to
        // the content's width.
        QList<Row> rows;
        int maxWidth;
        QList<QRect> frames;
        QSize size;
    };
    // The padding is 12 on each side and the least width 204, unless maxWidth is smaller. In the
    // third case the second row starts at 12 + 16 + 8 = 36, the height is 36 + 40 + 12 = 88 and
    // the width 300 + 24 = 324. A row of 500 is cut to 420 - 24 = 396, and the block of 60 grows
    // to 204 - 24 = 180.
    const QList<Case> cases = {
        {"a title alone", {{{100, 16}, 0, false}}, 420, {{12, 12, 100, 16}}, {204, 40}},
        {"too narrow for the minimum", {{{100, 16}, 0, false}}, 150, {{12, 12, 100, 16}}, {150, 40}},
        {"a wide row sets the width", {{{100, 16}, 0, false}, {{300, 40}, 8, false}}, 420,
         {{12, 12, 100, 16}, {12, 36, 300, 40}}, {324, 88}},
        {"wider than allowed", {{{500, 16}, 0, false}}, 420, {{12, 12, 396, 16}}, {420, 40}},
        {"a code block spans the content", {{{100, 16}, 0, false}, {{60, 30}, 8, true}}, 420,
         {{12, 12, 100, 16}, {12, 36, 180, 30}}, {204, 78}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HoverCardView::Arrangement arranged = HoverCardView::arrange(c.rows, c.maxWidth);
        EXPECT_EQ(arranged.frames, c.frames);
        EXPECT_EQ(arranged.size, c.size);
    }
    // The content is the width less both paddings: 150 - 24 = 126.
    EXPECT_EQ(HoverCardView::arrange({{{100, 16}, 0, false}}, 150).contentWidth, 126);

    QSize size;
    // With a gap of 6 the first three end at 182 + 100 = 282, within 300. The button of 500 starts
    // a new line at 24 + 6 = 30 and keeps its width although it exceeds the limit, so the total
    // width is 500. The last line starts at 60, and 60 + 22 = 82.
    const QList<QRect> buttons = HoverCardView::wrapButtons({{80, 24}, {90, 24}, {100, 24}, {500, 24}, {40, 22}}, 300, &size);
    EXPECT_EQ(buttons, (QList<QRect>{{0, 0, 80, 24}, {86, 0, 90, 24}, {182, 0, 100, 24}, {0, 30, 500, 24}, {0, 60, 40, 22}}));
    EXPECT_EQ(size, QSize(500, 82));
    // The size still holds the previous result, so this also shows that it is written when there
    // are no buttons.
    HoverCardView::wrapButtons({}, 300, &size);
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(HoverCardView, ShowsOnlyWhatTheContentHoldsAndDismissesBeforeActing)
{
    HoverCardView view;
    // Reads the rows afresh on each call, so the same helper serves after both calls of
    // configure().
    auto rowNames = [&] {
        QStringList out;
        for (const auto &[name, frame] : view.rows())
            out.append(name);
        return out;
    };
    HoverContent content;
    content.title = QStringLiteral("x");
    content.subtitle = QString();
    content.code = QString();
    const QSize alone = view.configure(content, 13, 420, {});
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("title")}) << "empty subtitle, code and body add nothing";
    EXPECT_EQ(alone.width(), 204);

    // Long texts stop at their lines.
    const QFont titleFont = SystemFonts::system(13, QFont::DemiBold);
    const QFont subtitleFont = SystemFonts::system(11);
    // Two hundred words need far more lines than the title or the subtitle may have, so both reach
    // their limits.
    const QString words = QStringLiteral("word ").repeated(200);
    content.title = words;
    content.subtitle = words;
    content.body = QStringLiteral("with `code`");
    content.code = QStringLiteral("x <- c(") + QStringLiteral("1, ").repeated(100) + QStringLiteral("1)");
    QStringList order;
    // The second action has an unknown symbol and no function. It must still get a button with its
    // text, and it is never clicked here.
    content.actions = {HoverAction(QStringLiteral("Run"), QStringLiteral("play.fill"), [&] { order.append(QStringLiteral("run")); }),
                       HoverAction(QStringLiteral("Mystery"), QStringLiteral("no.such.symbol"), {})};
    // The view is configured a second time, so the new content has to replace the rows of the
    // first.
    view.configure(content, 13, 420, [&] { order.append(QStringLiteral("dismiss")); });
    EXPECT_EQ(rowNames(), (QStringList{"title", "subtitle", "body", "code", "actions"}));
    const QList<std::pair<QString, QRect>> rows = view.rows();
    const StyledText plainTitle{words, {}};
    // 396 is the greatest width 420 less the paddings. A height equal to three measured lines and
    // below four shows that the text was cut by its line limit and did not merely end there.
    EXPECT_EQ(rows[0].second.height(), HoverCardView::measure(plainTitle, titleFont, 396, 3, QTextOption::WordWrap).height());
    EXPECT_LT(rows[0].second.height(), HoverCardView::measure(plainTitle, titleFont, 396, 4, QTextOption::WordWrap).height());
    EXPECT_EQ(rows[1].second.height(), HoverCardView::measure(plainTitle, subtitleFont, 396, 2, QTextOption::WordWrap).height());
    // An integer QRect's bottom() is its top plus height less 1, hence the + 1; the 2 is the space
    // between the rows. A title 48 high from 12 has bottom 59, so the subtitle starts at 62.
    EXPECT_EQ(rows[1].second.top(), rows[0].second.bottom() + 1 + 2);
    EXPECT_EQ(rows[3].second.width(), view.width() - 24) << "the code block spans the content";
    EXPECT_GT(rows[3].second.height(), 30) << "a long line of code wraps";
    ASSERT_EQ(view.buttons().size(), 2);
    EXPECT_EQ(view.buttons()[1]->text(), QStringLiteral("Mystery"));
    // Both callbacks write to the same list during the click, so the list shows their order: the
    // card is dismissed first and the action runs after it.
    view.buttons()[0]->click();
    EXPECT_EQ(order, (QStringList{"dismiss", "run"}));
}

TEST(HoverCardView, TheBodysInlineMarkdown)
{
    const QPalette palette = QApplication::palette();
    // Only the markers go: the two spaces and the line break stay. In the result x is at 2, b at
    // 5, c at 7 and d at 9, which are the positions looked up below.
    const StyledText text = HoverCardView::markdown(QStringLiteral("a `x`  **b**\n*c* [d](https://e.org)"), 12, palette);
    EXPECT_EQ(text.text, QStringLiteral("a x  b\nc d"));
    const QTextCharFormat code = text.formatAt(2);
    const QFontMetricsF fixed(code.font());
    // The narrow i and the wide M advance equally only in a fixed-width font.
    EXPECT_DOUBLE_EQ(fixed.horizontalAdvance(QLatin1Char('i')), fixed.horizontalAdvance(QLatin1Char('M')));
    // Code is set half a point smaller than the body: 12 gives 11.5.
    EXPECT_DOUBLE_EQ(code.font().pointSizeF(), SystemFonts::monospaced(11.5).pointSizeF());
    EXPECT_TRUE(text.formatAt(5).font().bold());
    EXPECT_TRUE(text.formatAt(7).font().italic());
    EXPECT_EQ(text.formatAt(9).foreground().color(), palette.color(QPalette::Link));
    EXPECT_EQ(text.formatAt(9).anchorHref(), QStringLiteral("https://e.org"));
    EXPECT_EQ(text.formatAt(0), QTextCharFormat()) << "plain text keeps the label's format";
}
