// A window's close flow and edited mark, answered through the test's
// presenter; R is never found.
#include "WindowTestKit.h"

#include <QDialog>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

TEST(WindowClosing, UnsavedScriptWalksTheReviewAndACancelKeepsEverything)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("draft.R"), "a <- 1\n");
    auto window = kit.window();
    QPointer<WorkspaceWindow> guard(window.get());
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(kit.registry.all().contains(&workspace));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vesk[*]"));
    workspace.documents().open(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !workspace.documents().scripts().isEmpty(); }));
    const std::shared_ptr<EditorDocument> script = workspace.documents().scripts().first();
    EXPECT_FALSE(window->isWindowModified());
    script->storeEditedText(QStringLiteral("a <- 2\n"));
    EXPECT_TRUE(window->isWindowModified());

    // Cancel: the window, its script and its session stay.
    kit.answers = {1};
    window->close();
    EXPECT_TRUE(waitUntil([&] { return kit.alerts.size() == 1; }));
    EXPECT_EQ(kit.alerts.first().message,
              QStringLiteral("Do you want to save the changes you made to \u201cdraft.R\u201d?"));
    test::pumpEvents(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(kit.count(QStringLiteral("endSession")), 0);
    EXPECT_TRUE(kit.registry.all().contains(&workspace));

    // Don't Save: the session ends, the registry lets go, the window closes
    // and the workspace ends once more as it goes.
    kit.answers = {2};
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(kit.alerts.size(), 2);
    EXPECT_TRUE(kit.registry.all().isEmpty());
    EXPECT_EQ(kit.count(QStringLiteral("endSession")), 2);
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("a <- 1\n"));

}

TEST(WindowClosing, EditedMarkFollowsSavingAndADeletedFile)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("kept.R"), "k <- 1\n");
    auto window = kit.window();
    DocumentStore &documents = window->workspace().documents();
    documents.open(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return !documents.scripts().isEmpty(); }));
    const std::shared_ptr<EditorDocument> script = documents.scripts().first();
    script->storeEditedText(QStringLiteral("k <- 2\n"));
    ASSERT_TRUE(window->isWindowModified());
    ASSERT_TRUE(test::saveNow(documents, *script, false));
    EXPECT_FALSE(window->isWindowModified());
    QFile::remove(file);
    documents.checkDisk();
    EXPECT_TRUE(window->isWindowModified());
}

TEST(WindowClosing, ASheetOnTheWindowRefusesWithABeep)
{
    WindowTestKit kit;
    auto window = kit.window();
    auto *sheet = new QDialog(window.get());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    window->close();
    test::pumpEvents(50);
    EXPECT_EQ(kit.beeps, 1);
    EXPECT_TRUE(window->isVisible());
    delete sheet;
    window->close();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(kit.beeps, 1);
}

TEST(WindowOpening, ANewWindowFitsItsScreenWithRoomForTheFrame)
{
    struct Case {
        QRect available;
        QSize opened;
    };
    const Case cases[] = {
        {QRect(0, 0, 2560, 1440), WorkspaceWindow::defaultSize},
        // A screen just the default size still shows the window's bottom.
        {QRect(0, 0, 1400, 900), QSize(1392, 860)},
        {QRect(0, 24, 1440, 876), QSize(1432, 836)},
        {QRect(0, 0, 800, 600), WorkspaceWindow::minimumWindowSize},
        {QRect(), WorkspaceWindow::defaultSize},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkspaceWindow::openingSize(c.available), c.opened) << c.available.width() << "x" << c.available.height();
}
