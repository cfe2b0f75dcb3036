// Where the keys go in a window: the script just shown takes them, and no
// toolbar button ever holds them. The menus are installed as the
// application does it: Ctrl+N, Ctrl+O and Ctrl+W are theirs.
#include "Shell/WindowMenus.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Views/Documents/DocumentTab.h"
#include "Views/Documents/DocumentTabBar.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "WindowTestKit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// The text view of the selected script, if it has the focus.
bool selectedScriptHasFocus(Workspace &workspace)
{
    const std::optional<OpenItem> selected = workspace.documents().selected();
    if (!selected || !selected->isScript())
        return false;
    EditorSession *session = selected->script()->controller().session();
    return session && session->textView()->hasFocus();
}

} // namespace

TEST(WindowFocus, TheShownScriptTakesTheKeysAndNoToolbarButtonDoes)
{
    WindowTestKit kit;
    const QString first = kit.write(QStringLiteral("first.R"), "a <- 1\n");
    const QString second = kit.write(QStringLiteral("second.R"), "b <- 2\n");
    // An R that is found, so the window shows its editor area rather than
    // the notice that R is missing.
    Workspace::Services services = kit.servicesWithEndingR();
    WindowMenus::Application application;
    services.hooks.installMenuBar = WindowMenus::installer(application);
    std::unique_ptr<WorkspaceWindow> window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    DocumentStore &documents = workspace.documents();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    for (QAbstractButton *button : window->toolbar()->findChildren<QAbstractButton *>()) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }

    // Ctrl+N: the new script's editor takes the next keys, Space included.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" x"));
    EXPECT_FALSE(workspace.viewState().showPalette());
    EXPECT_EQ(documents.selected()->script()->text(), QStringLiteral(" x"));

    // File › New Script.
    QAction *newScript = window->findChild<QAction *>(QStringLiteral("newScript"));
    ASSERT_NE(newScript, nullptr);
    window->toolbar()->setFocus();
    newScript->trigger();
    ASSERT_TRUE(waitUntil([&] { return documents.scripts().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));

    // The tab bar's "+".
    auto *tabBar = window->findChild<DocumentTabBar *>();
    ASSERT_NE(tabBar, nullptr);
    const qsizetype before = documents.scripts().size();
    tabBar->newButton()->click();
    ASSERT_TRUE(waitUntil([&] { return documents.scripts().size() == before + 1; }));
    EXPECT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));

    // File › Open…, as the palette's file rows open, and a click on
    // another tab.
    kit.desktop.openPanelAnswer = {first};
    window->toolbar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return documents.selected() && documents.selected()->script()->url() ==
                                                                      QUrl::fromLocalFile(first); }));
    EXPECT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));
    documents.open(QUrl::fromLocalFile(second));
    ASSERT_TRUE(waitUntil([&] { return documents.selected()->script()->url() == QUrl::fromLocalFile(second); }));
    window->toolbar()->setFocus();
    DocumentTab *firstTab = nullptr;
    for (DocumentTab *tab : tabBar->findChildren<DocumentTab *>())
        if (tab->isVisible() && tab->toolTip().contains(QStringLiteral("first.R")))
            firstTab = tab;
    ASSERT_NE(firstTab, nullptr);
    QTest::mouseClick(firstTab, Qt::LeftButton, {}, QPoint(12, firstTab->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return documents.selected()->script()->url() == QUrl::fromLocalFile(first); }));
    EXPECT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));

    // A modified tab closed with "Don't Save" hands the keys to the next one.
    documents.selected()->script()->storeEditedText(QStringLiteral("a <- 3\n"));
    kit.answers = {2};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return kit.alerts.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return documents.selected() && documents.selected()->script()->url() != QUrl::fromLocalFile(first);
    }));
    EXPECT_TRUE(waitUntil([&] { return selectedScriptHasFocus(workspace); }));
    EXPECT_EQ(qobject_cast<QAbstractButton *>(QApplication::focusWidget()), nullptr);
}
