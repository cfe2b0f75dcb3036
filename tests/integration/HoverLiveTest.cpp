// Hover cards over code fed by a workspace's real R: a script's editor,
// the console input and a console cell's code, with the pointer moved as a
// user moves it, and Ctrl-click to a definition.
#include "BuildPaths.h"
#include "App/ConsoleSession.h"
#include "../Vesk/Editor/EditorTestHost.h"
#include "LiveWorkspace.h"

#include "App/WorkspaceHooks.h"
#include "Editor/HoverController.h"
#include "Editor/HoverPanel.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverCards.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::waitUntil;

namespace {

// A workspace with a real R, hover cards installed and its files in a temporary folder. The member
// order matters: the preferences file lies in the folder and the workspace uses the preferences,
// so the workspace is destroyed first and the folder last. The installed delay callback holds this
// object's address, so the object must stay where it is.
struct LiveHover {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;

    LiveHover()
    {
        preferences.registerDefaults();
        preferences.set(QStringLiteral("hoverDelay"), qint64(20));
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // Answers each alert at once, so no dialog can wait for a user and stall the test.
        services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer reply) { reply(-1); };
        // Fills in the hooks before the workspace is built from these services.
        HoverCards::install(services.hooks, [this] { return preferences.hoverDelay(); });
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->startR(false);
        EXPECT_TRUE(idle());
    }
    ~LiveHover()
    {
        // R is shut down while the folder and preferences still exist. The hover factory is
        // registered through a static call and not on this workspace, so it has to be taken out
        // separately or it would outlive the test.
        workspace->shutDown();
        EditorPopups::registerFactory(EditorPopupKind::hover, nullptr);
    }
    bool idle()
    {
        return waitUntil([this] { return workspace->session().status() == RSession::Status::idle(); }, 60000);
    }
};

// Gives a point in the viewport's coordinates. Two pixels to the right of the caret's place lies
// on the character after the position and not on the border between two characters.
QPoint pointAt(VeskTextView &view, qint64 position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(int(position));
    const QRect rect = view.cursorRect(cursor);
    return QPoint(rect.left() + 2, rect.center().y());
}

// Null as long as the session has no hover popup, so callers test it before use.
HoverController *hoverOf(EditorSession &session)
{
    return dynamic_cast<HoverController *>(session.popups().popup(EditorPopupKind::hover));
}

// Rests the pointer on the text at `position` until a card shows.
HoverCard *rest(EditorSession &session, qint64 position)
{
    VeskTextView &view = *session.textView();
    // From a place without a name, as a pointer comes to one.
    QTest::mouseMove(view.viewport(), QPoint(view.viewport()->width() - 4, view.viewport()->height() - 4));
    QTest::mouseMove(view.viewport(), pointAt(view, position));
    // The controller is looked up again at each poll, because it may not exist until the pointer
    // has moved. On a timeout the state is reported and null returned, which the callers assert
    // on.
    if (!waitUntil([&] { return hoverOf(session) && hoverOf(session)->isVisible(); }, 30000)) {
        ADD_FAILURE() << "no card; controller " << (hoverOf(session) != nullptr) << ", candidate "
                      << (hoverOf(session) && hoverOf(session)->candidate()) << ", window shown "
                      << view.window()->isVisible();
        return nullptr;
    }
    // There is one panel to ask for, whichever editor the pointer rests in, so the card is valid
    // only until the next hover or hide.
    return qobject_cast<HoverCard *>(HoverPanel::existing()->card());
}

// Presses the first button with this text and returns right after the click, as the click may take
// down the card whose buttons are being walked.
void pressButton(HoverCard &card, const QString &title)
{
    for (QPushButton *button : card.buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

QString helpURL(Workspace &workspace)
{
    return workspace.help().currentURL() ? workspace.help().currentURL()->toString() : QString();
}

// Grabs the screen and not the widget, so that the card's panel is in the picture together with
// the window under it.
void saveComposed(const QWidget &around, const QString &name)
{
    QScreen *screen = around.screen();
    ASSERT_NE(screen, nullptr);
    // Leaves 20 pixels to the left and above, and 420 to the right and below where the card may
    // reach. A frame of 600 by 80 gives an area of 1040 by 520, cut off at the screen's edges.
    const QRect area = around.frameGeometry().adjusted(-20, -20, 420, 420).intersected(screen->geometry());
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(image.isNull());
    QDir().mkpath(vesk::test::binaryDir() + QStringLiteral("/screens"));
    EXPECT_TRUE(image.save(vesk::test::binaryDir() + QStringLiteral("/screens/") + name));
}

} // namespace

TEST(HoverLive, CardsInAScriptTheConsoleInputAndAConsoleCell)
{
    LiveHover live;
    Workspace &workspace = *live.workspace;
    // df has to exist in R before the first hover, so the run is waited out.
    workspace.run(QStringLiteral("df <- mtcars"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(live.idle());

    // A script's editor, its provider the workspace's.
    EditorHost script(QStringLiteral("m <- mean(df$mpg)\n"));
    // This editor stands alone, outside the workspace's own views, so its requests are passed to
    // the workspace's hook by hand.
    script.view->setHoverProvider([&workspace](const HoverRequest &request, QObject *context, auto reply) {
        workspace.hooks().hoverContent(workspace, request, context, std::move(reply));
    });
    script.view->move(120, 160);
    // In "m <- mean(df$mpg)" position 6 is the "e" of mean.
    HoverCard *card = rest(script.session(), 6);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().title, QStringLiteral("mean"));
    saveComposed(*script.view, QStringLiteral("hover-panel-script.png"));
    // Typing goes on in the editor and takes the card down.
    script.textView().setFocus();
    // Puts the caret at the very end, so the typed "x" leaves the offsets before it alone and
    // position 6 is still in mean for the next hover.
    script.session().setSelection({script.session().text().size(), 0});
    script.type(QStringLiteral("x"));
    EXPECT_TRUE(script.session().text().endsWith(QStringLiteral("x")));
    EXPECT_FALSE(hoverOf(script.session())->isVisible());
    card = rest(script.session(), 6);
    ASSERT_NE(card, nullptr);
    pressButton(*card, QStringLiteral("Open Help"));
    EXPECT_EQ(helpURL(workspace), QStringLiteral("rhelp://r/library/base/help/mean"));
    // Following the link to the help page also takes the card down.
    EXPECT_FALSE(HoverPanel::existing()->isVisible());

    // The console input.
    ConsoleInput input(workspace, 13);
    input.resize(600, 80);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    workspace.consoleSession().setInput(QStringLiteral("summary(df)"));
    // The input's text arrives from the console session, so the editor must have it before a
    // position in it means anything.
    ASSERT_TRUE(waitUntil([&] { return input.editor()->session() &&
                                       input.editor()->session()->text() == QStringLiteral("summary(df)"); }));
    // Position 9 of "summary(df)" is the "f" of df; the name starts at 8.
    card = rest(*input.editor()->session(), 9);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().kind, HoverInfo::Kind::object);
    EXPECT_EQ(card->info().subtitle, QStringLiteral("data.frame \u00b7 32 \u00d7 11"));
    // The card is put away before the click, so that the click goes to the text.
    hoverOf(*input.editor()->session())->hide();

    // Ctrl-click on df opens its data tab.
    VeskTextView &inputView = *input.editor()->session()->textView();
    QTest::mouseClick(inputView.viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(inputView, 9));
    // The tab opens some time after the click. Scripts are skipped before data() is used, since
    // only the other items are read as data tabs.
    ASSERT_TRUE(waitUntil([&] {
        for (const OpenItem &item : workspace.documents().items()) {
            if (!item.isScript() && item.data()->title() == QStringLiteral("df"))
                return true;
        }
        return false;
    }));

    // A console cell's code.
    ConsoleCellHeader header(workspace);
    ConsoleModel::Cell cell;
    cell.code = QStringLiteral("plot(df$wt, df$mpg)");
    // The cell is made by hand and given as finished; its code is not run.
    cell.state = ConsoleModel::Cell::State::Done;
    header.setCell(cell, 13);
    header.resize(600, 40);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // The cell's editor has the workspace's provider; the pointer is
    // handed to its controller as the text view hands it on.
    EditorSession &cellSession = *header.editor()->session();
    ASSERT_TRUE(cellSession.hooks().hoverProvider);
    ASSERT_TRUE(cellSession.hooks().onJumpToDefinition);
    // ensure() hands back a controller without a pointer event having come first, which the lookup
    // in hoverOf does not promise.
    auto *cellHover = dynamic_cast<HoverController *>(cellSession.popups().ensure(EditorPopupKind::hover));
    ASSERT_NE(cellHover, nullptr);
    // In "plot(df$wt, df$mpg)" position 8 is the "w" of wt. The name follows "df$", so the card is
    // that of a column and not of an object.
    cellHover->pointerDidMove(pointAt(*cellSession.textView(), 8));
    ASSERT_TRUE(waitUntil([&] { return cellHover->isVisible(); }, 30000));
    card = qobject_cast<HoverCard *>(HoverPanel::existing()->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->info().kind, HoverInfo::Kind::column);
    EXPECT_EQ(card->info().title, QStringLiteral("wt"));
    EXPECT_EQ(card->buttons().size(), 2);
}
