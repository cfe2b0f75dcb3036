// The command palette in its window: the key and the toolbar button open
// it over everything, the key closes it again, and a row's panel opens
// with the palette already gone.
#include "Keys/LineEditShortcuts.h"
#include "Views/Palette/CommandPalette.h"
#include "Views/Palette/PaletteRow.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "WindowTestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

// The view state's flag and the widget found by CommandPalette::shown are both checked after the
// key, so that neither can change without the other.
TEST(WindowPalette, KeyAndToolbarOpenItOverTheWindowAndTheKeyClosesIt)
{
    WindowTestKit kit;
    LineEditShortcuts giveBack;
    // A filter on the application sees a key before the focused widget does, so it can act ahead
    // of a line edit's own Ctrl+K. It is taken off again at the end.
    qApp->installEventFilter(&giveBack);
    std::unique_ptr<WorkspaceWindow> window = kit.window();
    Workspace &workspace = window->workspace();
    window->activateWindow();
    // A widget has focus only in the active window, so the wait for the field's focus below
    // depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(workspace.viewState().showPalette());
    CommandPalette *palette = CommandPalette::shown(window.get());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->geometry(), window->rect());
    EXPECT_EQ(palette->panel()->y(), window->centralWidget()->y() + CommandPalette::panelTop);
    ASSERT_TRUE(waitUntil([&] { return palette->field()->hasFocus(); }));

    // The key in the palette's own field closes it, though a line edit
    // would take Ctrl+K for itself.
    QTest::keyClicks(palette->field(), QStringLiteral("re"));
    QTest::keyClick(palette->field(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(workspace.viewState().showPalette());
    EXPECT_EQ(CommandPalette::shown(window.get()), nullptr);

    // The button only opens.
    QToolButton *button = window->toolbar()->paletteButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Search commands, objects, files and help (Ctrl+K)"));
    button->click();
    CommandPalette *opened = CommandPalette::shown(window.get());
    ASSERT_NE(opened, nullptr);
    button->click();
    EXPECT_EQ(CommandPalette::shown(window.get()), opened);
    // Empty, so the "re" typed before the palette closed has not come back with it.
    EXPECT_EQ(opened->query(), QString());
    qApp->removeEventFilter(&giveBack);
}

TEST(WindowPalette, ARowsPanelOpensWithThePaletteGone)
{
    WindowTestKit kit;
    Workspace::Services services = kit.services();
    // Stays empty until the panel is asked for, which tells a panel that never opened from one
    // that opened at the right time.
    std::optional<bool> paletteShownAtPanel;
    std::unique_ptr<WorkspaceWindow> window;
    // The lambda holds the window pointer by reference because the window is made only afterwards,
    // from these services. It answers with no folder, so nothing is opened.
    services.documentPlatform.folderPanel = [&](const DocumentPlatform::FolderPanel &, QObject *,
                                                DocumentPlatform::Chosen chosen) {
        paletteShownAtPanel = window->workspace().viewState().showPalette() || CommandPalette::shown(window.get());
        chosen(std::nullopt);
    };
    window = kit.window(false, &services);
    window->workspace().viewState().setShowPalette(true);
    CommandPalette *palette = CommandPalette::shown(window.get());
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(palette->field(), QStringLiteral("open folder"));
    ASSERT_FALSE(palette->rows().isEmpty());
    ASSERT_EQ(palette->rows()[0]->item().title, QStringLiteral("Open Folder\u2026"));
    // The palette is destroyed some time after Return, so from here on only this guarded pointer
    // may be asked about it.
    QPointer<CommandPalette> gone(palette);
    QTest::keyClick(palette->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return paletteShownAtPanel.has_value(); }));
    EXPECT_FALSE(*paletteShownAtPanel);
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
}
