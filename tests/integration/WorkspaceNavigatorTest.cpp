// The Workspace and Debugger tabs over the real R: the object list with
// its groups, columns, relation badges, filter and ways of opening; the
// object menu per kind; the debug navigator through a nested call; the
// object map; and their screens.
#include "LiveWorkspace.h"
#include "../Vesk/Screens.h"

#include "Panes/DocumentStore.h"
#include "Editor/CodeEditorController.h"
#include "Panes/EditorDocument.h"
#include "R/RLiteral.h"
#include "Support/SystemColors.h"
#include "Views/Console/DebugBar.h"
#include "Views/Navigator/DebugFrameRow.h"
#include "Views/Navigator/DebugNavigator.h"
#include "Views/Navigator/DebugVariableRow.h"
#include "Views/Navigator/EnvironmentRow.h"
#include "Views/Navigator/NavigatorTabBar.h"
#include "Views/Navigator/NavigatorTabButton.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/Navigator/ObjectMenu.h"
#include "Views/Navigator/RelationsTransition.h"
#include "Views/Navigator/MapEdgeRoute.h"
#include "Views/Navigator/WorkspaceMap.h"
#include "Views/Navigator/WorkspaceMapCanvas.h"
#include "Views/Navigator/PaneCrossFade.h"
#include "Views/Navigator/WorkspaceMapToggle.h"
#include "Views/Navigator/WorkspaceNavigator.h"
#include "Views/Navigator/WorkspaceObjectDelegate.h"
#include "Views/Navigator/WorkspaceObjectModel.h"
#include "Views/Navigator/WorkspacePane.h"
#include "Views/PaneEmptyState.h"
#include "Views/PaneSuggestionButton.h"
#include "ValueAssertions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace vesk;
using vesk::test::LiveWorkspace;
using test::waitUntil;

namespace {

// The fixture for the live tests: it starts R on the inherited workspace and offers helpers that
// wait on the console, so a test can trigger an action in the window and then read what R printed
// for it. `ran` finds the cell by the exact code that was sent, `output` reads that cell as plain
// text, and `selectedData` tells which data document is in front.
struct LiveObjects : LiveWorkspace {
    // R is started and idle before the body of a test begins. The check is an EXPECT, since a
    // fatal assertion returns from its function and cannot stand in a constructor.
    LiveObjects()
    {
        workspace->startR(false);
        EXPECT_TRUE(idle());
    }
    Workspace &w() { return *workspace; }
    // Waits for the console to have run `code`.
    const ConsoleModel::Cell *ran(const QString &code)
    {
        // The cell is looked up again on each poll, because it may not exist yet when waiting
        // starts. A cell that exists and is no longer running is not enough: the session must be
        // idle too, so the next step does not meet R still busy. The wait lasts up to 60000 ms and
        // a timeout prints the code that was waited for.
        EXPECT_TRUE(waitUntil([&] {
            const ConsoleModel::Cell *cell = cellOf(code);
            return cell && cell->state != ConsoleModel::Cell::State::Running && idle(100);
        }, 60000)) << code.toStdString();
        // After a timeout this can be null, which `output` turns into an empty string.
        return cellOf(code);
    }
    // Waits through `ran`, then joins the plain text of the cell's items. The code must be spelled
    // exactly as the window sends it, so a matching output also proves the spelling: "`my data`"
    // with its backquotes, not "my data".
    QString output(const QString &code)
    {
        const ConsoleModel::Cell *cell = ran(code);
        return cell ? ConsoleModel::plainParts(cell->items, false).join(QString()) : QString();
    }
    // The expression and the title of the selected data document with a bar between them, or
    // nullopt when nothing is selected or the selection is not data. Both halves are needed,
    // because they differ for a name that has to be quoted: "`my data`|my data".
    std::optional<QString> selectedData()
    {
        const std::optional<OpenItem> selected = workspace->documents().selected();
        if (!selected || !selected->data())
            return std::nullopt;
        return selected->data()->expr() + u'|' + selected->data()->title();
    }
};

// The Workspace tab showing the object map.
struct LiveMap : LiveObjects {
    // Declared in the derived fixture, so it is destroyed before the workspace in the base, to
    // which the view was given a reference.
    std::unique_ptr<NavigatorView> view;
    LiveMap()
    {
        // Set before the view is built, so its first pane already holds the map and no swap from
        // the list takes place.
        w().viewState().setWorkspaceShowsMap(true);
        view = std::make_unique<NavigatorView>(w());
        // The width matters to the tests: at 300 a step with four nodes has to wrap, which the
        // stacked layout test relies on.
        view->resize(300, 460);
        view->show();
    }
    // Asked of the view at each call rather than stored. It is null when the view shows another
    // kind of pane, so the tests assert it before use.
    WorkspacePane *pane() const { return qobject_cast<WorkspacePane *>(view->pane()); }
};

// Sends a move with no button held straight to the widget, leaving the real pointer where it is.
// `sendEvent` delivers at once, so the caller sees the hover's effects before any animation has
// had the event loop to advance in.
void moveTo(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The menu's texts in order without the separators, so a comparison checks both the choice of
// entries and their sequence.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            out.append(action->text());
    }
    return out;
}

// The first action whose text is exactly the title, or null. The match takes no abbreviations: an
// entry that ends in an ellipsis character must be asked for with it.
QAction *item(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

// Walks one list through its whole life on a single R session, so the order of the steps matters:
// objects made early are hovered, filtered, opened, removed and retyped later on. Changes made for
// one check, such as the focus, the filter and the expanded row, are put back before the next one.
TEST(WorkspaceNavigator, GroupsBadgesFilterAndOpening)
{
    LiveObjects t;
    WorkspaceNavigator navigator(t.w());
    navigator.resize(280, 420);
    navigator.show();
    // No object exists yet, so the list shows its hint in place of rows.
    EXPECT_TRUE(navigator.emptyLine()->isVisible());
    EXPECT_EQ(navigator.emptyLine()->text(), QStringLiteral("Objects you create appear here."));
    // One object for each of the three groups: a data frame, a fitted model and a function. The
    // model is fitted from df, which gives the relation that the hover checks below look for.
    ASSERT_TRUE(t.run(QStringLiteral("df <- data.frame(a = 1:3); m <- lm(a ~ 1, df); f <- function(x) x")).ok);
    EXPECT_FALSE(navigator.emptyLine()->isVisible());
    WorkspaceObjectModel &model = *navigator.model();
    ASSERT_EQ(model.rowCount(), 3);
    // Flattens one top-level row to its title followed by the names of its children, for example
    // "Data", "df". The groups are the model's top level and the objects are their children.
    const auto group = [&](int row) {
        QStringList out{model.groupTitle(model.index(row, 0))};
        for (int i = 0; i < model.rowCount(model.index(row, 0)); ++i)
            out.append(model.object(model.index(i, 0, model.index(row, 0)))->name);
        return out;
    };
    EXPECT_EQ(group(0), (QStringList{QStringLiteral("Data"), QStringLiteral("df")}));
    EXPECT_EQ(group(1), (QStringList{QStringLiteral("Values"), QStringLiteral("m")}));
    EXPECT_EQ(group(2), (QStringList{QStringLiteral("Functions"), QStringLiteral("f")}));
    const QModelIndex df = model.indexOf(QStringLiteral("df"));
    // The detail gives the class, then rows by columns: `data.frame(a = 1:3)` has three rows and
    // one column, hence 3 × 1.
    EXPECT_EQ(EnvironmentRow::detail(*model.object(df)), QStringLiteral("data.frame \u00B7 3 \u00D7 1"));
    ASSERT_EQ(model.rowCount(df), 1);
    EXPECT_EQ(model.column(model.index(0, 0, df))->name, QStringLiteral("a"));
    // `1:3` makes integers in R, where `c(1, 2, 3)` would make doubles.
    EXPECT_EQ(model.column(model.index(0, 0, df))->type, QStringLiteral("integer"));
    // The column is in the model from the start although the row is collapsed. Expanding it later
    // changes what the view shows, not what the model holds.
    EXPECT_FALSE(navigator.list()->isExpanded(df));

    // Hovering m marks its input; hovering df marks what was made from it;
    // leaving clears the focus.
    QWidget *viewport = navigator.list()->viewport();
    // The row is looked up anew for every hover. `visualRect` answers in the viewport's
    // coordinates, so the event has to go to the viewport and not to the tree view around it.
    const auto hover = [&](const QString &name) {
        moveTo(viewport, navigator.list()->visualRect(model.indexOf(name)).center());
    };
    hover(QStringLiteral("m"));
    EXPECT_EQ(t.w().viewState().focusedObject(), QStringLiteral("m"));
    // The badge grows in from 0.9 and fades in, then settles.
    const RelationsTransition *transition = navigator.delegate()->transition();
    ASSERT_HAS_VALUE(transition->badge(QStringLiteral("df")));
    // Read straight after the hover, with no events processed in between. Anything that ran the
    // event loop before these two lines could let the animation finish and make them fail.
    EXPECT_LT(transition->badge(QStringLiteral("df"))->opacity, 1);
    EXPECT_LT(transition->badge(QStringLiteral("df"))->scale, 1);
    ASSERT_TRUE(waitUntil([&] { return !transition->running(); }));
    EXPECT_EQ(transition->badge(QStringLiteral("df"))->opacity, 1);
    EXPECT_EQ(transition->badge(QStringLiteral("df"))->scale, 1);
    const ObjectRelations *relations = &navigator.delegate()->relations();
    ASSERT_HAS_VALUE(relations->badge(QStringLiteral("df")));
    EXPECT_EQ(relations->badge(QStringLiteral("df"))->text, QStringLiteral("input"));
    EXPECT_EQ(relations->badge(QStringLiteral("df"))->help, QStringLiteral("df is used to make m"));
    // The focused object carries no badge itself, and f has no part in making m, so df is the only
    // one of the three that is marked.
    EXPECT_FALSE(relations->badge(QStringLiteral("m")));
    EXPECT_FALSE(relations->badge(QStringLiteral("f")));
    hover(QStringLiteral("df"));
    // Fetched again after the focus moved, so the checks read the relations of df and not those of
    // m.
    relations = &navigator.delegate()->relations();
    EXPECT_EQ(relations->badge(QStringLiteral("m"))->text, QStringLiteral("made from it"));
    EXPECT_EQ(relations->badge(QStringLiteral("m"))->help, QStringLiteral("m was made from df"));
    // Another view took the focus: this row's late exit leaves it alone.
    t.w().viewState().setFocusedObject(QStringLiteral("f"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(t.w().viewState().focusedObject(), QStringLiteral("f"));
    // Clears the focus by hand, since the leave above was meant to keep it.
    t.w().viewState().setFocusedObject(std::nullopt);

    // The filter matches lower-cased names, untrimmed; an empty result
    // shows no message.
    t.w().viewState().setNavigatorFilter(QStringLiteral("DF"));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(group(0), (QStringList{QStringLiteral("Data"), QStringLiteral("df")}));
    t.w().viewState().setNavigatorFilter(QStringLiteral(" DF"));
    // The leading space counts as part of the filter, and neither df, m nor f contains one.
    EXPECT_EQ(model.rowCount(), 0);
    // The hint is for a workspace without objects. Here three exist and are merely filtered out.
    EXPECT_FALSE(navigator.emptyLine()->isVisible());
    t.w().viewState().setNavigatorFilter(QString());

    // Return opens a data frame; a double click prints a function.
    navigator.list()->setCurrentIndex(model.indexOf(QStringLiteral("df")));
    QTest::keyClick(navigator.list(), Qt::Key_Return);
    // Polled, because the document is opened with R's help and may come after the key press has
    // returned.
    ASSERT_TRUE(waitUntil([&] { return t.selectedData() == QStringLiteral("df|df"); }));
    // Counts the double clicks that the tree view itself recognised, so a fault in the hand-made
    // mouse events shows here and not as missing output further down.
    QSignalSpy doubleClicks(navigator.list(), &QTreeView::doubleClicked);
    // A tree view takes a double click only after a press on the same
    // row, which QTest::mouseDClick does not give it.
    const QPoint onF = navigator.list()->visualRect(model.indexOf(QStringLiteral("f"))).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, onF);
    // The event carries the viewport's position and the global one, with the left button both as
    // the cause and as held, as in a real second press. The release comes after it and completes
    // the sequence.
    QMouseEvent twice(QEvent::MouseButtonDblClick, onF, viewport->mapToGlobal(onF), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &twice);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onF);
    ASSERT_EQ(doubleClicks.count(), 1);
    // Waits for a console cell whose code is just `f`, which is how a function is printed. R
    // echoes the source of the function, so the text can be matched.
    EXPECT_TRUE(t.output(QStringLiteral("f")).contains(QStringLiteral("function(x) x")));

    // A name that is not syntactic goes to R in backquotes.
    ASSERT_TRUE(t.run(QStringLiteral("assign('my data', data.frame(b = 1:2))")).ok);
    // The list is addressed by the plain name. The backquotes belong to the expression that goes
    // to R, not to the model.
    navigator.list()->setCurrentIndex(model.indexOf(QStringLiteral("my data")));
    QTest::keyClick(navigator.list(), Qt::Key_Return);
    // Expression and title part ways here: R needs the quoted form, while the tab shows the name
    // as the user knows it.
    ASSERT_TRUE(waitUntil([&] { return t.selectedData() == QStringLiteral("`my data`|my data"); }));
    // Assistive technology sees the rows in view order; objects offer
    // "Open", which does what Return does; group titles offer nothing.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(navigator.list());
    ASSERT_NE(list, nullptr);
    // Finds a row among the accessible children by its name, searching again at each call because
    // the positions change when rows are expanded. Null means that the row is not exposed.
    const auto row = [&](const QString &name) -> QAccessibleInterface * {
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i) && list->child(i)->text(QAccessible::Name) == name)
                return list->child(i);
        }
        return nullptr;
    };
    ASSERT_NE(row(QStringLiteral("Data")), nullptr);
    EXPECT_EQ(row(QStringLiteral("Data"))->role(), QAccessible::Heading);
    EXPECT_TRUE(row(QStringLiteral("Data"))->actionInterface()->actionNames().isEmpty());
    ASSERT_NE(row(QStringLiteral("df")), nullptr);
    // Headings count as children too: "Data" is child 0, so df, the first object below it, is
    // child 1.
    EXPECT_EQ(list->indexOfChild(row(QStringLiteral("df"))), 1);
    EXPECT_EQ(row(QStringLiteral("df"))->parent(), list);
    ASSERT_EQ(row(QStringLiteral("m"))->actionInterface()->actionNames(), QStringList{QStringLiteral("Open")});
    row(QStringLiteral("df"))->actionInterface()->doAction(QStringLiteral("Open"));
    // "my data" was in front before, so df returning to the front shows that the action opened it.
    ASSERT_TRUE(waitUntil([&] { return t.selectedData() == QStringLiteral("df|df"); }));
    // m, a list, opens as data too.
    row(QStringLiteral("m"))->actionInterface()->doAction(QStringLiteral("Open"));
    ASSERT_TRUE(waitUntil([&] { return t.selectedData() == QStringLiteral("m|m"); }));
    // Expanding a data frame lists its column after it.
    navigator.list()->setExpanded(model.indexOf(QStringLiteral("df")), true);
    ASSERT_NE(row(QStringLiteral("a")), nullptr);
    // With df expanded the order is "Data" 0, "df" 1, "a" 2, and "my data" moves down behind the
    // column.
    EXPECT_EQ(list->indexOfChild(row(QStringLiteral("a"))), 2);
    EXPECT_TRUE(row(QStringLiteral("a"))->actionInterface()->actionNames().isEmpty());
    // Collapsed again, so the steps below find the rows as they were.
    navigator.list()->setExpanded(model.indexOf(QStringLiteral("df")), false);

    // The action is triggered directly on a menu that is not shown. What is tested is the command
    // it sends, which must quote the name.
    std::unique_ptr<ObjectMenu> menu(new ObjectMenu(t.w(), *model.object(model.indexOf(QStringLiteral("my data")))));
    item(*menu, QStringLiteral("Print"))->trigger();
    EXPECT_TRUE(t.output(QStringLiteral("`my data`")).contains(QStringLiteral("b")));
    // A removed selection lets Return pass.
    navigator.list()->setCurrentIndex(model.indexOf(QStringLiteral("m")));
    ASSERT_TRUE(t.run(QStringLiteral("rm(m)")).ok);
    // Checked without polling: by the time `run` has returned, the model must already have dropped
    // the row.
    EXPECT_FALSE(model.indexOf(QStringLiteral("m")).isValid());
    // Nothing is selected after it, and Return opens no neighbour.
    EXPECT_FALSE(navigator.list()->currentIndex().isValid());
    EXPECT_FALSE(navigator.list()->selectionModel()->hasSelection());
    // Remembered as the reference for a check that something does not happen: the document in
    // front must be the same after Return.
    const std::optional<QString> shownBefore = t.selectedData();
    QTest::keyClick(navigator.list(), Qt::Key_Return);
    // There is no condition to wait for when nothing should happen, so the event loop runs for 200
    // ms to give a wrongly opened neighbour the time to appear.
    test::pumpEvents(200);
    EXPECT_EQ(t.selectedData(), shownBefore);
    // An object whose row moves to another group stays selected.
    navigator.list()->setCurrentIndex(model.indexOf(QStringLiteral("my data")));
    // The same name now holds an integer vector instead of a data frame, so its row leaves the
    // "Data" group.
    ASSERT_TRUE(t.run(QStringLiteral("`my data` <- 1:3")).ok);
    // df stays in "Data", which makes its parent the yardstick: the move is done once the two rows
    // no longer share a parent.
    ASSERT_TRUE(waitUntil([&] {
        return model.indexOf(QStringLiteral("my data")).parent() != model.indexOf(QStringLiteral("df")).parent();
    }));
    // The index for the name is looked up after the move, so this compares the selection with the
    // new row and not with the old position.
    EXPECT_EQ(navigator.list()->currentIndex(), model.indexOf(QStringLiteral("my data")));
}

// Checks the entries for one object of each kind, then triggers commands and waits for the exact
// code that each sends to the console. It ends with a look at how the menu is drawn and with a
// name that needs quoting.
TEST(WorkspaceNavigator, ObjectMenuPerKind)
{
    LiveObjects t;
    ASSERT_TRUE(t.run(QStringLiteral("df <- data.frame(a = 1:3); l <- list(1); f <- function(x) x; e <- new.env(); "
                                     "x <- 1; assign('my data', 2)"))
                    .ok);
    // Returns a copy of the object with that name. An unknown name is recorded as a failure and
    // yields an empty object, because a fatal assertion cannot be used in a function that returns
    // a value.
    const auto object = [&](const QString &name) {
        for (const REnvObject &o : t.w().environment().objects()) {
            if (o.name == name)
                return o;
        }
        ADD_FAILURE() << name.toStdString();
        return REnvObject();
    };
    // The four entries that close every menu in the table below, whatever the object is.
    const QStringList tail{QStringLiteral("Describe with Analyst"), QStringLiteral("Ask About This\u2026"),
                           QStringLiteral("Copy Name"), QStringLiteral("Remove")};
    // The kinds differ at the front only. "View Data" is for data frames and lists, "Summary" for
    // data frames alone, "Debug Next Call" for functions alone, and an environment or a plain
    // number gets just "Print" and "Structure".
    const std::pair<const char *, QStringList> cases[] = {
        {"df", QStringList{QStringLiteral("View Data"), QStringLiteral("Print"), QStringLiteral("Structure"),
                           QStringLiteral("Summary")} + tail},
        {"l", QStringList{QStringLiteral("View Data"), QStringLiteral("Print"), QStringLiteral("Structure")} + tail},
        {"f", QStringList{QStringLiteral("Print"), QStringLiteral("Structure"), QStringLiteral("Debug Next Call")} + tail},
        {"e", QStringList{QStringLiteral("Print"), QStringLiteral("Structure")} + tail},
        {"x", QStringList{QStringLiteral("Print"), QStringLiteral("Structure")} + tail},
    };
    for (const auto &[name, items] : cases) {
        ObjectMenu menu(t.w(), object(QString::fromLatin1(name)));
        EXPECT_EQ(titles(menu), items) << name;
    }
    ObjectMenu frame(t.w(), object(QStringLiteral("df")));
    item(frame, QStringLiteral("Structure"))->trigger();
    // The output of `str` has a tab after the colon and two spaces after "of", so the expected
    // text must keep both.
    EXPECT_TRUE(t.output(QStringLiteral("str(df)")).contains(QStringLiteral("'data.frame':\t3 obs. of  1 variable")));
    item(frame, QStringLiteral("Summary"))->trigger();
    // "Median" is a label that `summary` prints for a numeric column, and a is one. It stands in
    // the output but not in the command.
    EXPECT_TRUE(t.output(QStringLiteral("summary(df)")).contains(QStringLiteral("Median")));
    ObjectMenu function(t.w(), object(QStringLiteral("f")));
    item(function, QStringLiteral("Debug Next Call"))->trigger();
    // Waits until `debugonce` has finished. The call below must come after it, or f would run
    // through without stopping.
    t.ran(QStringLiteral("debugonce(f)"));
    // R 4.2's isdebugged() does not see debugonce(); the next call stops.
    t.w().run(QStringLiteral("f(1)"), ExecOrigin::console(), std::nullopt, 1);
    // The call stops inside f and does not finish by itself, so the test waits for the debugging
    // status. Waiting for the session to become idle would not end here.
    ASSERT_TRUE(waitUntil([&] { return t.w().session().status().kind() == RSession::Status::Kind::Debugging; }, 60000));
    // `Q` leaves R's browser and abandons the call, which brings the session back to idle for the
    // commands that follow.
    t.w().debugger().sendDebuggerCommand(QStringLiteral("Q"));
    ASSERT_TRUE(t.idle());
    // Remove is drawn in red, unlike its neighbours.
    ObjectMenu shown(t.w(), object(QStringLiteral("x")));
    // The menu is not shown on screen, so its style and its size have to be settled by hand before
    // it is drawn into the image.
    shown.ensurePolished();
    shown.adjustSize();
    const QImage image = shown.grab().toImage();
    // Counts the clearly red pixels in the row of one action, with the area cut to the image so
    // that no pixel outside it is read. A pixel of (220, 60, 50) counts, while white fails on
    // green and blue and a dark grey fails on red. Each comparison adds 0 or 1.
    const auto reds = [&](QAction *action) {
        const QRect area = shown.actionGeometry(action) & image.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.red() > 180 && pixel.green() < 120 && pixel.blue() < 120;
            }
        }
        return count;
    };
    ASSERT_NE(shown.removeAction(), nullptr);
    EXPECT_EQ(shown.removeAction()->text(), QStringLiteral("Remove"));
    // A lower bound rather than an exact number, because the blended pixels at the edges of
    // letters can fall outside the limits and their number depends on the font.
    EXPECT_GT(reds(shown.removeAction()), 10);
    EXPECT_EQ(reds(item(shown, QStringLiteral("Copy Name"))), 0);

    // The same object is named in two ways: the clipboard receives the plain name, while the
    // command for R carries the backquotes.
    ObjectMenu odd(t.w(), object(QStringLiteral("my data")));
    item(odd, QStringLiteral("Copy Name"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("my data"));
    item(odd, QStringLiteral("Remove"))->trigger();
    // The environment is read only after the removal has run, otherwise the object could still be
    // listed.
    t.ran(QStringLiteral("rm(`my data`)"));
    EXPECT_TRUE(std::none_of(t.w().environment().objects().cbegin(), t.w().environment().objects().cend(),
                             [](const REnvObject &o) { return o.name == QStringLiteral("my data"); }));
}

// Stops R inside a call within a call and follows the navigator through it: entering the debugger,
// choosing either frame, leaving the tab, and ending the session with the empty state and its one
// switch. The numbered script fixes the lines that the frames must name.
TEST(DebugNavigator, NestedCallFramesVariablesAndTheEmptyState)
{
    LiveObjects t;
    const QString script = QDir(t.projectPath()).filePath(QStringLiteral("nested.R"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("f <- function(x) {\n"      // 1
               "  y <- x * 2\n"              // 2
               "  browser()\n"               // 3
               "  y\n"                       // 4
               "}\n"                         // 5
               "g <- function() {\n"         // 6
               "  z <- \"outer\"\n"          // 7
               "  f(1)\n"                    // 8
               "}\n");                       // 9
    file.close();
    // Sourced from a file and not typed at the console, so that the frames can name a file and a
    // line. The path goes in as an R string literal, which takes care of any characters that need
    // escaping.
    ASSERT_TRUE(t.run(QStringLiteral("source(%1)").arg(RLiteral::string(script))).ok);
    NavigatorView view(t.w());
    view.resize(280, 460);
    view.show();
    EXPECT_EQ(view.paneTab(), NavigatorTab::Workspace);
    // Hidden on purpose, so that the column being visible after the stop can only come from
    // entering the debugger.
    t.w().viewState().setShowSidebar(false);

    t.w().run(QStringLiteral("g()"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<DebugState> &debug = t.w().debugger().debug();
        // The status alone is not enough, because the frames are needed too. Two are expected:
        // `g()` and the `f(1)` that it calls.
        return t.w().session().status().kind() == RSession::Status::Kind::Debugging && debug && debug->frames.size() == 2;
    }, 60000));
    // Entering the debugger brings its tab forward, and the column with it.
    EXPECT_EQ(t.w().viewState().navigatorTab(), NavigatorTab::Debug);
    EXPECT_TRUE(t.w().viewState().showSidebar());
    auto *debug = qobject_cast<DebugNavigator *>(view.pane());
    ASSERT_NE(debug, nullptr);
    ASSERT_TRUE(debug->showsStack());
    // The innermost call comes first in the rows, while the index counts from the outermost one.
    // Row 0 is therefore `f(1)` with index 1, and row 1 is `g()` with index 0.
    const QList<DebugFrameRow *> frames = debug->frameRows();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->frame().call, QStringLiteral("f(1)"));
    EXPECT_EQ(frames[0]->index(), 1);
    EXPECT_TRUE(frames[0]->isHighlighted());
    EXPECT_EQ(frames[1]->frame().call, QStringLiteral("g()"));
    EXPECT_EQ(frames[1]->index(), 0);
    EXPECT_FALSE(frames[1]->isHighlighted());
    EXPECT_TRUE(DebugBar::location(t.w().debugger().debug()).startsWith(QStringLiteral("Paused in f(1)")))
        << DebugBar::location(t.w().debugger().debug()).toStdString();
    QStringList variables;
    for (const DebugVariableRow *row : debug->variableRows())
        variables.append(row->variable().name + u' ' + DebugVariableRow::badgeText(row->variable()));
    EXPECT_EQ(variables, (QStringList{QStringLiteral("x num"), QStringLiteral("y num")}));
    // The selected Debugger tab is white; the Workspace tab stays plain.
    for (NavigatorTabButton *button : view.tabBar()->buttons()) {
        if (button->tab() == NavigatorTab::Debug) {
            EXPECT_EQ(button->symbolColor(), QColor(Qt::white));
        }
    }

    // Each frame names where it is paused: f(1) at its browser(), g() where
    // it calls f(1), not where it was called from (the console).
    ASSERT_EQ(frames[0]->frame().file, script);
    EXPECT_EQ(frames[0]->frame().line, 3);
    ASSERT_EQ(frames[1]->frame().file, script);
    EXPECT_EQ(frames[1]->frame().line, 8);
    const auto revealedLine = [&]() -> qint64 {
        const std::optional<OpenItem> selected = t.w().documents().selected();
        if (!selected || !selected->isScript() || selected->script()->path() != script)
            return 0;
        const std::shared_ptr<EditorDocument> document = selected->script();
        const auto &reveal = document->controller().pendingReveal();
        return reveal ? document->text().left(reveal->range.location).count(u'\n') + 1 : 0;
    };
    // g()'s frame: its line, its variables, and it is the one highlighted.
    QTest::mouseClick(frames[1], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return revealedLine() == 8; })) << revealedLine();
    // Asks the view for its pane at each poll instead of using `debug`. If the pane is not the
    // debug navigator, the list is empty and the wait simply goes on.
    const auto shownVariables = [&] {
        QStringList names;
        if (auto *pane = qobject_cast<DebugNavigator *>(view.pane()))
            for (const DebugVariableRow *row : pane->variableRows())
                names.append(row->variable().name);
        return names;
    };
    // g() has assigned just z before it calls `f(1)`, so x and y must be gone from the list.
    ASSERT_TRUE(waitUntil([&] { return shownVariables() == QStringList{QStringLiteral("z")}; }))
        << shownVariables().join(u',').toStdString();
    // Fetched again after the change of frame, and the rows are taken from it anew. The pointers
    // in `frames` are not used from here on.
    debug = qobject_cast<DebugNavigator *>(view.pane());
    ASSERT_EQ(debug->frameRows().size(), 2);
    EXPECT_FALSE(debug->frameRows()[0]->isHighlighted());
    EXPECT_TRUE(debug->frameRows()[1]->isHighlighted());
    // The picture is taken while the outer frame is chosen, so the highlight is seen on the second
    // row.
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("debug-navigator-stack") + suffix); });
    // And back to f(1)'s.
    QTest::mouseClick(debug->frameRows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return revealedLine() == 3; })) << revealedLine();
    ASSERT_TRUE(waitUntil([&] { return shownVariables() == (QStringList{QStringLiteral("x"), QStringLiteral("y")}); }));
    debug = qobject_cast<DebugNavigator *>(view.pane());
    EXPECT_TRUE(debug->frameRows()[0]->isHighlighted());

    // While paused, an unselected Debugger tab is orange.
    t.w().viewState().setNavigatorTab(NavigatorTab::Workspace);
    for (NavigatorTabButton *button : view.tabBar()->buttons()) {
        if (button->tab() == NavigatorTab::Debug) {
            EXPECT_EQ(button->symbolColor(), SystemColors::orange(button->palette()));
        }
    }
    // The Debugger tab must be in front again, or the pane fetched below would not be a debug
    // navigator.
    t.w().viewState().setNavigatorTab(NavigatorTab::Debug);
    t.w().debugger().sendDebuggerCommand(QStringLiteral("Q"));
    ASSERT_TRUE(t.idle());
    debug = qobject_cast<DebugNavigator *>(view.pane());
    ASSERT_NE(debug, nullptr);
    // The session being idle does not mean that the navigator has already dropped its stack, hence
    // the second wait.
    ASSERT_TRUE(waitUntil([&] { return !debug->showsStack(); }));
    ASSERT_EQ(debug->emptyState()->suggestionButtons().size(), 1);
    EXPECT_EQ(debug->emptyState()->suggestions().at(0).title, QStringLiteral("Turn on debug on error"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("debug-navigator-empty") + suffix); });
    // The one suggestion is a switch: the first click turns debugging on error on and changes its
    // title, and the second turns it off again.
    QTest::mouseClick(debug->emptyState()->suggestionButtons().at(0), Qt::LeftButton);
    EXPECT_TRUE(t.w().debugger().debugOnError());
    // Still one entry: the suggestion is replaced by its counterpart, not joined by it.
    ASSERT_EQ(debug->emptyState()->suggestions().size(), 1);
    EXPECT_EQ(debug->emptyState()->suggestions().at(0).title, QStringLiteral("Debug on error is on"));
    QTest::mouseClick(debug->emptyState()->suggestionButtons().at(0), Qt::LeftButton);
    EXPECT_FALSE(t.w().debugger().debugOnError());
}

// Follows one small workspace through the map: how objects fall into bands, how a focus fades the
// rest, what a click does, how the filter changes the connections, and how the map gives way to
// the list. The fades are read twice, right after their cause and again once they have settled.
TEST(WorkspaceMap, BandsEdgesFocusAndClicks)
{
    LiveMap t;
    NavigatorView &view = *t.view;
    auto *pane = t.pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->map(), nullptr);
    ASSERT_NE(view.filterBar(), nullptr);
    ASSERT_NE(qobject_cast<WorkspaceMapToggle *>(view.filterBar()->tail()), nullptr);
    WorkspaceMapCanvas *canvas = pane->map()->canvas();
    EXPECT_HAS_VALUE(canvas->messageRect());
    // b is computed from a, while k and d have no relation to anything. That gives one source, one
    // step below it and two loose objects.
    ASSERT_TRUE(t.run(QStringLiteral("a <- 1; b <- a + 1; k <- 5; d <- data.frame(z = 1)")).ok);
    QStringList bands;
    for (const WorkspaceMapCanvas::Band &band : canvas->bands())
        bands.append(band.title);
    EXPECT_EQ(bands, (QStringList{QStringLiteral("Sources"), QStringLiteral("Step 1"), QStringLiteral("Not connected")}));
    EXPECT_FALSE(canvas->messageRect().has_value());
    ASSERT_EQ(canvas->edges().size(), 1);
    // The position of the object in the canvas's node list, or -1 if it is not drawn. Edges refer
    // to their ends by this position, so it can be compared with `from` and `to` directly.
    const auto node = [&](const QString &name) {
        for (int i = 0; i < canvas->nodes().size(); ++i) {
            if (canvas->nodes()[i].object.name == name)
                return i;
        }
        return -1;
    };
    EXPECT_EQ(canvas->edges()[0].from, node(QStringLiteral("a")));
    EXPECT_EQ(canvas->edges()[0].to, node(QStringLiteral("b")));
    // An object without connections is drawn in the compact form, one that belongs to a chain is
    // not.
    EXPECT_TRUE(canvas->nodes()[node(QStringLiteral("k"))].compact);
    EXPECT_FALSE(canvas->nodes()[node(QStringLiteral("b"))].compact);

    // Hovering b fades all but b and its direct relations.
    const auto centre = [&](const QString &name) { return canvas->nodes()[node(name)].rect.center(); };
    moveTo(canvas, centre(QStringLiteral("b")));
    EXPECT_EQ(t.w().viewState().focusedObject(), QStringLiteral("b"));
    // The fade eases in: k starts whole and ends at 0.4, b's tint grows.
    EXPECT_GT(canvas->transition().opacity(QStringLiteral("k")), 0.9);
    EXPECT_LT(canvas->transition().focusAmount(QStringLiteral("b")), 0.1);
    ASSERT_TRUE(waitUntil([&] { return !canvas->transition().running(); }));
    EXPECT_DOUBLE_EQ(canvas->transition().opacity(QStringLiteral("k")), 0.4);
    // a is a direct input of b and stays whole, although it is not the focused node.
    EXPECT_DOUBLE_EQ(canvas->transition().opacity(QStringLiteral("a")), 1);
    EXPECT_DOUBLE_EQ(canvas->transition().focusAmount(QStringLiteral("b")), 1);
    EXPECT_TRUE(canvas->relations().related(QStringLiteral("a")));
    EXPECT_TRUE(canvas->relations().related(QStringLiteral("b")));
    EXPECT_FALSE(canvas->relations().related(QStringLiteral("k")));
    EXPECT_FALSE(canvas->relations().related(QStringLiteral("d")));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("workspace-map") + suffix); });
    // Straight onto a: focus follows; a late exit of b would not clear it.
    moveTo(canvas, centre(QStringLiteral("a")));
    EXPECT_EQ(t.w().viewState().focusedObject(), QStringLiteral("a"));
    // Stands for another view that takes the focus while the canvas still has a under the pointer.
    // The -1 below means that the pointer is over no node, and that must not clear a focus which
    // is no longer the canvas's own.
    t.w().viewState().setFocusedObject(QStringLiteral("k"));
    canvas->hoverNode(-1);
    EXPECT_EQ(t.w().viewState().focusedObject(), QStringLiteral("k"));

    // A click opens data and prints anything else.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(QStringLiteral("a")));
    // a is a plain number, so the click prints it in the console. R shows it as "[1] 1".
    EXPECT_TRUE(t.output(QStringLiteral("a")).contains(QStringLiteral("[1] 1")));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(QStringLiteral("d")));
    ASSERT_TRUE(waitUntil([&] { return t.selectedData() == QStringLiteral("d|d"); }));
    ASSERT_NE(canvas->menuAt(centre(QStringLiteral("d"))), nullptr);
    EXPECT_EQ(titles(*canvas->menuAt(centre(QStringLiteral("d"))))[0], QStringLiteral("View Data"));

    // The filter hides a: b is no longer connected.
    t.w().viewState().setNavigatorFilter(QStringLiteral("b"));
    bands.clear();
    for (const WorkspaceMapCanvas::Band &band : canvas->bands())
        bands.append(band.title);
    EXPECT_EQ(bands, QStringList{QStringLiteral("Not connected")});
    EXPECT_TRUE(canvas->edges().isEmpty());
    t.w().viewState().setNavigatorFilter(QString());

    // The toggle swaps the map for the list in place, the map's picture
    // fading out over the list; its accent disc eases out.
    auto *toggle = qobject_cast<WorkspaceMapToggle *>(view.filterBar()->tail());
    // The map was chosen before the view existed, so the toggle stands at its end value without
    // having animated.
    EXPECT_EQ(toggle->mapAmount(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(t.w().viewState().workspaceShowsMap());
    // Still above one half just after the click: the setting has changed at once, while the
    // drawing is only beginning to follow it.
    EXPECT_GT(toggle->mapAmount(), 0.5);
    // The pane holds either the list or the map, and the accessor of the other one returns null.
    EXPECT_NE(pane->list(), nullptr);
    EXPECT_EQ(pane->map(), nullptr);
    ASSERT_NE(pane->crossFade(), nullptr);
    EXPECT_GT(pane->crossFade()->opacity(), 0.5);
    EXPECT_EQ(pane->crossFade()->geometry(), pane->rect());
    // Qt draws sibling widgets in the order of the parent's children, so the last child is the
    // topmost.
    EXPECT_EQ(pane->children().last(), pane->crossFade()) << "on top of the list";
    // It takes no clicks: the list under it gets them.
    EXPECT_TRUE(pane->crossFade()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Both animations must end, and the fading picture must be gone from the pane afterwards, not
    // merely transparent.
    ASSERT_TRUE(waitUntil([&] { return toggle->mapAmount() == 0 && !pane->crossFade(); }));

    // Set from elsewhere, the choice swaps at once, with nothing to fade.
    t.w().viewState().setWorkspaceShowsMap(true);
    EXPECT_NE(pane->map(), nullptr);
    EXPECT_EQ(pane->crossFade(), nullptr);
}

namespace {

// Every edge leaves its input's bottom and ends on its node's top, with
// its path and its arrowhead clear of every other node and of the steps'
// titles on every side: none reads as a chain through another node, ends
// under one, runs along a border or crosses a title.
void expectEdgesReachTheirNodes(const WorkspaceMapCanvas &canvas)
{
    // One unit less than the distance that the router keeps, which leaves room for rounding and
    // for the sampling of curves.
    const qreal keep = MapEdgeRoute::clearance - 1;
    for (const WorkspaceMapCanvas::Edge &edge : canvas.edges()) {
        // The conversion to QRectF matters for the edges. With top 10 and height 30,
        // `QRect::bottom()` gives 39 while the QRectF gives 40, which is the real border where a
        // path starts.
        const QRectF from(canvas.nodes()[edge.from].rect);
        const QRectF to(canvas.nodes()[edge.to].rect);
        SCOPED_TRACE(canvas.nodes()[edge.from].object.name.toStdString() + " to "
                     + canvas.nodes()[edge.to].object.name.toStdString());
        const QPainterPath path = canvas.edgePath(edge);
        const QPointF start = path.pointAtPercent(0);
        // The end of the path's last element, so it is exact and does not depend on measuring
        // along the curve.
        const QPointF end = path.currentPosition();
        EXPECT_EQ(start.y(), from.bottom());
        // Strictly between the sides: a path that starts at a corner would look like part of the
        // border.
        EXPECT_TRUE(start.x() > from.left() && start.x() < from.right()) << start.x();
        EXPECT_EQ(end.y(), to.top());
        EXPECT_TRUE(end.x() > to.left() && end.x() < to.right()) << end.x();
        // Everything the edge has to avoid, with a name for the failure message. Its own two nodes
        // are left out, because the path touches both by design.
        QList<std::pair<QString, QRectF>> others;
        for (int i = 0; i < canvas.nodes().size(); ++i) {
            if (i != edge.from && i != edge.to)
                others.append({canvas.nodes()[i].object.name, QRectF(canvas.nodes()[i].rect)});
        }
        // The area of the words in a title is avoided, not the full width of the band, as an edge
        // has to cross the bands to get from step to step.
        for (const WorkspaceMapCanvas::Band &band : canvas.bands())
            others.append({band.title, canvas.titleWords(band)});
        // The box of the arrowhead, with its tip at the end of the path. An end at (100, 80) gives
        // x from 96.5 to 103.5 and y from 75 to 80.
        const QRectF chevron(end.x() - 3.5, end.y() - 5, 7, 5);
        for (const auto &[name, rect] : std::as_const(others)) {
            const QRectF kept = rect.adjusted(-keep, -keep, keep, keep);
            EXPECT_FALSE(kept.intersects(chevron)) << "the arrowhead under " << name.toStdString();
            // Tests 401 points along the path, about one unit apart on a path 400 long. It stops
            // at the first hit, so an obstacle is reported once and not for every point inside it.
            for (int step = 0; step <= 400; ++step) {
                const QPointF at = path.pointAtPercent(step / 400.0);
                if (kept.contains(at)) {
                    ADD_FAILURE() << "at " << at.x() << ", " << at.y() << " by " << name.toStdString();
                    break;
                }
            }
        }
    }
}

} // namespace

// A tibble with three children, one of them a step further down: every
// edge keeps clear of the nodes between its two ends, so none reads as a
// chain through another, and the class under each name is whole.
TEST(WorkspaceMap, EdgesGoAroundOtherNodes)
{
    LiveMap t;
    NavigatorView &view = *t.view;
    auto *pane = t.pane();
    ASSERT_TRUE(pane && pane->map());
    // The classes of a tibble are set by hand, so the test needs no package. `share` uses both
    // north and sales, which gives the edge that has to pass the step with north and south.
    ASSERT_TRUE(t.run(QStringLiteral(
                          "sales <- structure(data.frame(region = c('n', 's'), amount = c(3, 5)),\n"
                          "  class = c('tbl_df', 'tbl', 'data.frame'))\n"
                          "north <- sales[1, ]; south <- sales[2, ]\n"
                          "share <- north$amount / sum(sales$amount)"))
                    .ok);
    WorkspaceMapCanvas *canvas = pane->map()->canvas();
    // The four edges are sales to north, sales to south, north to share and sales to share.
    ASSERT_TRUE(waitUntil([&] { return canvas->edges().size() == 4; })) << canvas->edges().size();
    expectEdgesReachTheirNodes(*canvas);
    // The screen is taken once nothing is moving, so that it does not catch a half-finished fade.
    ASSERT_TRUE(waitUntil([&] { return !canvas->transition().running(); }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("workspace-map-tibble") + suffix); });
}

// A step too wide for the pane wraps, so a node stands under another of
// its step: the edges into the lower one, and out of it, still reach their
// nodes clear of the one above and of every title.
TEST(WorkspaceMap, EdgesReachNodesStackedInOneColumn)
{
    LiveMap t;
    NavigatorView &view = *t.view;
    auto *pane = t.pane();
    ASSERT_TRUE(pane && pane->map());
    // Four objects are made from base, which is more than one row of the narrow pane holds. The
    // two results then draw on them, so edges both enter and leave the wrapped step.
    ASSERT_TRUE(t.run(QStringLiteral(
                          "base <- c(3, 1, 2)\n"
                          "scaled <- base * 10; shifted <- base + 100; reversed <- rev(base); ordered <- sort(base)\n"
                          "combined <- ordered + scaled; ranked <- rank(reversed)"))
                    .ok);
    WorkspaceMapCanvas *canvas = pane->map()->canvas();
    // Seven edges: four from base, two into combined from ordered and scaled, and one from
    // reversed to ranked.
    ASSERT_TRUE(waitUntil([&] { return canvas->edges().size() == 7; })) << canvas->edges().size();
    // The fixture stacks: two nodes of one step, one under the other.
    bool stacked = false;
    for (const WorkspaceMapCanvas::Band &band : canvas->bands()) {
        for (int a : band.nodes) {
            for (int b : band.nodes) {
                const QRect upper = canvas->nodes()[a].rect;
                const QRect lower = canvas->nodes()[b].rect;
                // One node is under another when it starts below the other's bottom and their
                // horizontal extents overlap. A node compared with itself fails the first
                // condition, so the loops need not skip it.
                stacked = stacked
                    || (lower.top() > upper.bottom() && lower.left() < upper.right() && lower.right() > upper.left());
            }
        }
    }
    // Guards the fixture itself. If the step ever fitted in one row, the edge check below would
    // pass without having met a stacked node.
    ASSERT_TRUE(stacked) << "the pane is wide enough for every step in one row";
    expectEdgesReachTheirNodes(*canvas);
    ASSERT_TRUE(waitUntil([&] { return !canvas->transition().running(); }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("workspace-map-stacked") + suffix); });
}

// Takes the pictures of the navigator, the object menu and the map with a workspace of many kinds
// of object. The states are set up in turn on one view, and each picture waits for the running
// transition to end.
TEST(WorkspaceNavigatorScreens, ObjectsOfEveryKindFocusedExpandedAndTheMenu)
{
    LiveObjects t;
    // Covers data frames, a model, a matrix, text and logical vectors, a list, an environment, a
    // date and functions. fit has an input, cars2, and a result, fitted2, so focusing it shows
    // relations in both directions.
    ASSERT_TRUE(t.run(QStringLiteral(
                          "cars2 <- head(cars, 20); fit <- lm(dist ~ speed, cars2); m <- matrix(1:6, 2)\n"
                          "labels <- c('low', 'mid', 'high'); flags <- c(TRUE, NA); l <- list(a = 1, b = 'x')\n"
                          "e <- new.env(); when <- Sys.Date(); fitted2 <- fitted(fit) + m[1, 1]\n"
                          "scale <- function(x, by = 2) x * by; plot_fit <- function(fit) plot(fit)"))
                    .ok);
    NavigatorView view(t.w());
    view.resize(300, 620);
    view.show();
    auto *pane = qobject_cast<WorkspacePane *>(view.pane());
    ASSERT_NE(pane, nullptr);
    WorkspaceNavigator *navigator = pane->list();
    ASSERT_NE(navigator, nullptr);
    // Lets the view finish its pending layout, since the position of a row is needed for the hover
    // below.
    QCoreApplication::processEvents();
    navigator->list()->setExpanded(navigator->model()->indexOf(QStringLiteral("cars2")), true);
    // Done after cars2 is expanded, because the added rows can move the row of fit.
    moveTo(navigator->list()->viewport(),
           navigator->list()->visualRect(navigator->model()->indexOf(QStringLiteral("fit"))).center());
    ASSERT_EQ(t.w().viewState().focusedObject(), QStringLiteral("fit"));
    ASSERT_TRUE(waitUntil([&] { return !navigator->delegate()->transition()->running(); }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("workspace-navigator") + suffix); });
    ObjectMenu *menu = navigator->menuAt(navigator->model()->indexOf(QStringLiteral("cars2")));
    ASSERT_NE(menu, nullptr);
    test::inBothAppearances([&](const QString &suffix) {
        // Repeated for each appearance, as the menu is drawn without being shown and its style and
        // size may change with the appearance.
        menu->ensurePolished();
        menu->adjustSize();
        test::saveScreen(*menu, QStringLiteral("object-menu") + suffix);
    });
    t.w().viewState().setWorkspaceShowsMap(true);
    // Without this, fit would keep the focus and the map would be pictured with its unrelated
    // nodes faded.
    t.w().viewState().setFocusedObject(std::nullopt);
    // The pane is fetched again after the switch instead of relying on the pointer from before it.
    auto *mapPane = qobject_cast<WorkspacePane *>(view.pane());
    ASSERT_TRUE(mapPane && mapPane->map());
    // The map was chosen through the state and not with the toggle, so no picture of the list lies
    // over it.
    EXPECT_EQ(mapPane->crossFade(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !mapPane->map()->canvas()->transition().running(); }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(view, QStringLiteral("workspace-map-many") + suffix); });
}
