// The document area of a window without R: tabs, the jump bar, the
// disk-change bar, the proposal bar and the go-to-line sheet, each driven
// through its widgets.
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Documents/AutosaveStore.h"
#include "Documents/FileNameRules.h"
#include "Documents/SessionFiles.h"
#include "Documents/SessionLock.h"
#include "Views/Documents/DiskChangeBar.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/DocumentTab.h"
#include "Views/Documents/DocumentTabBar.h"
#include "Views/Documents/GoToLineSheet.h"
#include "Views/Documents/JumpBar.h"
#include "Views/Documents/NoticeBar.h"
#include "Views/Documents/ProposalBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "PathText.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Window/EditorConsoleSplit.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/RMissingNotice.h"
#include "Views/Navigator/FilesNavigator.h"
#include "Panes/FileListModel.h"

#include "WindowTestKit.h"
#include "App/ProposalReview.h"
#include "../../Screens.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// Dereferences the main area and its document area unchecked, so it is only for windows that have
// both. The reference is into the window and must not be used after the window is gone.
DocumentArea &documentArea(WorkspaceWindow &window)
{
    return *window.mainArea()->documentArea();
}

// Opens a local file and hands back its document. The document may not be there when open()
// returns, so the store is asked by URL until it is. When the wait runs out, the EXPECT records a
// failure but does not stop the test, and the caller gets a null pointer.
std::shared_ptr<EditorDocument> openFile(WorkspaceWindow &window, const QString &path)
{
    DocumentStore &documents = window.workspace().documents();
    documents.open(QUrl::fromLocalFile(path));
    EXPECT_TRUE(waitUntil([&] { return documents.script(QUrl::fromLocalFile(path)) != nullptr; }));
    return documents.script(QUrl::fromLocalFile(path));
}

// A shown window whose main area holds the documents and the console.
std::unique_ptr<WorkspaceWindow> documentWindow(WindowTestKit &kit)
{
    Workspace::Services services = kit.servicesWithEndingR();
    return kit.window(false, &services);
}

// `count` lines "v1 <- 1", "v2 <- 2", …, each ending in a line feed.
QString numberedLines(int count)
{
    QString text;
    // Counting starts at 1 so that line n reads "vn <- n", which lets tests find a line by its
    // text. One arg() call fills both places of %1: for i = 3 it gives "v3 <- 3".
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("v%1 <- %1\n").arg(i);
    return text;
}

// Lets queued signals and layout requests take effect. The second pass picks up events that
// handlers of the first one posted. It waits for nothing else, so anything that depends on an
// animation, a timer or file work needs waitUntil instead.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Follows one saved and one untitled tab through the states that decide what stands at the tab's
// end, then through their menus. The untitled script is made last and so is the selected one,
// which leaves the saved tab in the background, where the dot can show.
TEST(DocumentTabBar, EditedDotCloseOnHoverAndMenusByKind)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("project/analysis.R"), "x <- 1\n");
    auto window = documentWindow(kit);
    DocumentTabBar &bar = *documentArea(*window).tabBar();
    DocumentStore &documents = window->workspace().documents();
    const std::shared_ptr<EditorDocument> saved = openFile(*window, file);
    // Made with empty text, so it holds no unsaved work. The click on its close button at the end
    // relies on that: an edited script could not be expected to go without a question.
    const std::shared_ptr<EditorDocument> untitled = documents.newScript(QString(), CodeLanguage::r, std::nullopt);
    settle();
    ASSERT_EQ(bar.tabs().size(), 2);
    // Both references point into the bar's own tabs. They are taken after settle(), once the bar
    // holds two tabs, and untitledTab must not be used after the click that closes it.
    DocumentTab &savedTab = *bar.tab(saved->id());
    DocumentTab &untitledTab = *bar.tab(untitled->id());

    // The selected tab holds its close button; the other shows nothing
    // until it is edited, then the dot, and the button only while hovered.
    EXPECT_TRUE(untitledTab.isSelected());
    EXPECT_TRUE(untitledTab.showsCloseButton());
    EXPECT_FALSE(savedTab.showsCloseButton());
    EXPECT_FALSE(savedTab.showsEditedMark());
    // Changes the document directly, without going through an editor, so the tab has to learn of
    // the edit from the document while it stays unselected.
    saved->storeEditedText(QStringLiteral("x <- 2\n"));
    settle();
    EXPECT_TRUE(savedTab.showsEditedMark());
    // The width is noted with the dot showing and compared with the button showing. If the swap
    // changed it, the neighbouring tabs would shift under the pointer on hover.
    const int width = savedTab.width();
    savedTab.setHovered(true);
    EXPECT_TRUE(savedTab.showsCloseButton());
    EXPECT_FALSE(savedTab.showsEditedMark());
    EXPECT_EQ(savedTab.width(), width);
    savedTab.setHovered(false);
    EXPECT_TRUE(savedTab.showsEditedMark());
    // A selected tab without edits has no dot to bring back, so hovering it must not produce one.
    untitledTab.setHovered(true);
    EXPECT_FALSE(untitledTab.showsEditedMark());

    // The untitled script has no file, so the entries that need one (revert, show in the file
    // manager, copy the path) are left out of its menu rather than listed.
    EXPECT_EQ(untitledTab.menuTitles(), (QStringList{QStringLiteral("Close"), QStringLiteral("Save")}));
    EXPECT_EQ(savedTab.menuTitles(),
              (QStringList{QStringLiteral("Close"), QStringLiteral("Save"), QStringLiteral("Revert to Saved"),
                           QStringLiteral("Show in File Manager"), QStringLiteral("Copy Path")}));
    EXPECT_EQ(untitledTab.toolTip(), QStringLiteral("Not saved yet"));

    // Entries are triggered by their title, so the titles checked above double as keys here. The
    // clipboard must hold the plain local path, not a file URL.
    savedTab.trigger(QStringLiteral("Copy Path"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), file);
    savedTab.trigger(QStringLiteral("Show in File Manager"));
    // The kit keeps a list of the files asked for, which lets the test compare the request itself.
    // Exactly one entry is expected.
    EXPECT_EQ(kit.shownInFileManager, QStringList{file});

    // The close button of the clean untitled tab closes it at once.
    QTest::mouseClick(untitledTab.closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bar.tabs().size(), 1);
    // With the selected tab gone, the selection must pass to the tab that is left rather than stay
    // on a closed id or become empty.
    EXPECT_EQ(documents.selectedID(), saved->id());
}

// Eight tabs and more overflow the strip: it scrolls with a control on
// each side, and the current tab is always wholly in view.
TEST(DocumentTabBar, ManyTabsScrollAndKeepTheCurrentOneInView)
{
    WindowTestKit kit;
    auto window = documentWindow(kit);
    // A fixed width, together with ten long titles, makes the strip overflow. The scroll controls
    // checked below depend on that.
    window->resize(900, 600);
    DocumentTabBar &bar = *documentArea(*window).tabBar();
    DocumentStore &documents = window->workspace().documents();
    QList<std::shared_ptr<EditorDocument>> scripts;
    // Each file is opened in turn and becomes the current tab, so after the loop the tenth is
    // current and the strip should stand at its end.
    for (int i = 0; i < 10; ++i)
        scripts.append(openFile(*window, kit.write(QStringLiteral("project/data frame cleaning step %1.R").arg(i), "x\n")));
    // Maps the tab's rectangle into viewport coordinates and asks whether it lies entirely inside.
    // A tab cut by a single pixel on either side counts as not whole.
    const auto whole = [&](const std::shared_ptr<EditorDocument> &script) {
        const DocumentTab *tab = bar.tab(script->id());
        const QRect shown(tab->mapTo(bar.viewport(), QPoint(0, 0)), tab->size());
        return bar.viewport()->rect().contains(shown);
    };
    // Layout and scrolling follow the opening of the tabs at their own pace, so both the control
    // and the position of the last tab are waited for together.
    ASSERT_TRUE(waitUntil([&] { return bar.scrollForwardButton()->isVisible() && whole(scripts.last()); }));
    EXPECT_TRUE(bar.scrollBackButton()->isVisible());
    EXPECT_FALSE(bar.scrollForwardButton()->isEnabled()) << "the last tab is current, at the end";

    documents.setSelectedID(scripts.first()->id());
    ASSERT_TRUE(waitUntil([&] { return whole(scripts.first()); })) << "the first tab is not cut";
    // The strip now stands at its start, so there is nothing to go back to. This also means that
    // the first cut tab found below lies at the right edge.
    EXPECT_FALSE(bar.scrollBackButton()->isEnabled());
    // The right control brings the next cut tab in, one press a tab.
    const auto firstCut = [&] {
        // Goes from the left and returns the lowest index whose tab is not wholly shown, or -1
        // when every tab fits.
        for (qsizetype i = 0; i < scripts.size(); ++i) {
            if (!whole(scripts[i]))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype cut = firstCut();
    // Rules out both bad answers before the index is used: -1 would mean nothing is cut, and 0
    // would mean the first tab itself is.
    ASSERT_GT(cut, 0);
    bar.scrollForwardButton()->click();
    // Checked right after the click with no wait, so a press has to move the strip at once. A
    // delayed or animated scroll would fail here.
    EXPECT_TRUE(whole(scripts[cut]));
    // One press a tab needs fewer than ten presses to reach the end. The limit of 20 only keeps
    // the loop from running forever should the control never become disabled.
    for (int i = 0; i < 20 && bar.scrollForwardButton()->isEnabled(); ++i)
        bar.scrollForwardButton()->click();
    EXPECT_TRUE(whole(scripts.last()));
    // One step back from the end leaves something to the right again, so the forward control has
    // to be enabled once more.
    bar.scrollBackButton()->click();
    EXPECT_TRUE(bar.scrollForwardButton()->isEnabled());

    // A narrower window keeps the current tab whole.
    documents.setSelectedID(scripts[5]->id());
    ASSERT_TRUE(waitUntil([&] { return whole(scripts[5]); }));
    window->resize(620, 600);
    EXPECT_TRUE(waitUntil([&] { return whole(scripts[5]); }));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(bar, "document-tabs-overflow" + suffix); });
}

// A file name of 255 bytes is cut in the middle to the tab's widest, its
// extension kept; a short one is shown whole.
TEST(DocumentTabBar, ALongTitleIsCutToTheTabsWidest)
{
    WindowTestKit kit;
    auto window = documentWindow(kit);
    window->resize(900, 600);
    DocumentTabBar &bar = *documentArea(*window).tabBar();
    // 253 letters of one byte each plus the two bytes of ".R" make 255, the longest file name that
    // common Linux file systems take. The check below guards this sum.
    const QString longName = QString(253, u'q') + QStringLiteral(".R");
    ASSERT_EQ(longName.toUtf8().size(), 255);
    const std::shared_ptr<EditorDocument> along = openFile(*window, kit.write(QStringLiteral("project/") + longName, "x\n"));
    const std::shared_ptr<EditorDocument> brief = openFile(*window, kit.write(QStringLiteral("project/clean.R"), "x\n"));
    ASSERT_TRUE(waitUntil([&] { return bar.tab(along->id()) && bar.tab(brief->id()); }));
    const DocumentTab *longTab = bar.tab(along->id());
    // title() keeps the full name, while shownTitle() is what the label displays. Code that needs
    // the real name must not read the shown one.
    EXPECT_EQ(longTab->title(), longName);
    EXPECT_TRUE(longTab->shownTitle().endsWith(QStringLiteral(".R")));
    // U+2026 is the ellipsis that marks the cut. Together with the ".R" found at the end, it shows
    // that the cut is not made at the tail.
    EXPECT_TRUE(longTab->shownTitle().contains(QChar(0x2026)));
    // The label's own size hint is measured, with two pixels of tolerance. The next check gives
    // the whole tab 80 pixels beyond the title for what stands around it.
    EXPECT_LE(longTab->findChild<QLabel *>()->sizeHint().width(), DocumentTab::maxTitleWidth + 2);
    EXPECT_LT(longTab->width(), DocumentTab::maxTitleWidth + 80);
    EXPECT_EQ(bar.tab(brief->id())->shownTitle(), QStringLiteral("clean.R"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(bar, "document-tabs-long-title" + suffix); });
}

// Checks the new button and its menu: a plain click makes an empty script, and a menu entry makes
// one filled from a template. The two differ in whether they count as edited.
TEST(DocumentTabBar, NewMenuMakesTemplatedScripts)
{
    WindowTestKit kit;
    auto window = documentWindow(kit);
    DocumentTabBar &bar = *documentArea(*window).tabBar();
    DocumentStore &documents = window->workspace().documents();
    QMenu *menu = bar.newMenu();
    QStringList titles;
    // Separators are written as "-" so that the comparison covers their position as well as the
    // order of the entries.
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("R Script"), QStringLiteral("R Markdown"),
                                   QStringLiteral("Quarto Document"), QStringLiteral("-"),
                                   QStringLiteral("Open\u2026")}));
    EXPECT_EQ(bar.newButton()->toolTip(), QStringLiteral("New script (Ctrl+N)"));

    QTest::mouseClick(bar.newButton(), Qt::LeftButton);
    // Index 1 is "R Markdown" in the list checked above, so a change to the menu's order must be
    // carried over here.
    menu->actions().at(1)->trigger();
    settle();
    ASSERT_EQ(documents.items().size(), 2);
    const std::shared_ptr<EditorDocument> plain = documents.items().at(0).script();
    const std::shared_ptr<EditorDocument> report = documents.items().at(1).script();
    EXPECT_FALSE(bar.tab(plain->id())->showsEditedMark());
    EXPECT_EQ(report->title(), QStringLiteral("report.Rmd"));
    // Pins the template by its size in UTF-8 bytes. Any change to the template's text, even by one
    // character, needs this number changed too.
    EXPECT_EQ(report->text().toUtf8().size(), 193);
    EXPECT_EQ(documents.selectedID(), report->id());
    // A template's saved text is empty: it counts as edited from the start.
    EXPECT_TRUE(bar.tab(report->id())->showsEditedMark() || bar.tab(report->id())->isSelected());
    // A selected tab shows its close button where the dot would be, so the check above accepts
    // either. Selecting the other script uncovers the dot and makes the check strict.
    documents.setSelectedID(plain->id());
    settle();
    EXPECT_TRUE(bar.tab(report->id())->showsEditedMark());
}

// Shows that the jump bar has two separate directions: the caret decides the title it shows, while
// choosing an entry of its outline scrolls the editor and leaves the caret, and so the title,
// where they were.
TEST(DocumentArea, JumpBarFollowsTheCaretAndMovesOnlyTheView)
{
    WindowTestKit kit;
    QString text = QStringLiteral("# Load ----\nx <- 1\n");
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("y%1 <- %1\n").arg(i);
    text += QStringLiteral("## Model ----\nfit <- function(d) {\n  lm(y ~ x, d)\n}\n");
    const QString file = kit.write(QStringLiteral("project/R/fit.R"), text.toUtf8());
    auto window = documentWindow(kit);
    // The project is set before the file is opened, and the path shown in the bar begins at the
    // project's folder instead of at the root of the file system.
    window->workspace().setProject(QUrl::fromLocalFile(kit.path(QStringLiteral("project"))));
    const std::shared_ptr<EditorDocument> script = openFile(*window, file);
    settle();
    JumpBar *jump = documentArea(*window).jumpBar();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->pathNames(), (QStringList{QStringLiteral("project"), QStringLiteral("R"), QStringLiteral("fit.R")}));
    EXPECT_EQ(jump->currentTitle(), QStringLiteral("Load"));
    EXPECT_TRUE(jump->stateTexts().isEmpty());

    EditorSession *session = script->controller().session();
    ASSERT_NE(session, nullptr);
    QStringList entries;
    for (QAction *action : jump->outlineMenu()->actions())
        entries.append(action->text());
    // The "##" heading lies one level below "#" and is indented by three spaces. The function
    // stands without indent although it comes after that heading.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Load"), QStringLiteral("   Model"), QStringLiteral("fit")}));

    // Choosing "fit" scrolls to it, flashes it and leaves the caret.
    const TextRange caret = session->selection();
    // Index 2 is "fit" in the entries compared above.
    jump->outlineMenu()->actions().at(2)->trigger();
    settle();
    EXPECT_EQ(session->selection(), caret);
    EXPECT_EQ(jump->currentTitle(), QStringLiteral("Load"));
    EXPECT_GT(session->textView()->firstVisibleBlock().blockNumber(), 60);
    EXPECT_FALSE(session->textView()->flashRects().isEmpty());

    // The caret inside the function names it; an edit adds "Edited".
    script->controller().goTo(85, std::nullopt);
    settle();
    EXPECT_EQ(jump->currentTitle(), QStringLiteral("fit"));
    session->textView()->insertPlainText(QStringLiteral("z"));
    EXPECT_TRUE(waitUntil([&] { return jump->stateTexts() == QStringList{QStringLiteral("Edited")}; }));
}

// What the Call Stack, a traceback row and a jump to a definition do: the
// script comes to the front with the caret on the line, whether its editor
// was on screen, behind another tab, or not open at all.
TEST(DocumentArea, ARevealedLineGetsTheCaretInAnyTab)
{
    // Three files with the same text, of which only two are opened. The text is the same in each,
    // so the path has to be checked to know which one came to the front.
    WindowTestKit kit;
    const QString lines = numberedLines(120);
    const QString first = kit.write(QStringLiteral("project/a.R"), lines.toUtf8());
    const QString second = kit.write(QStringLiteral("project/b.R"), lines.toUtf8());
    const QString closed = kit.write(QStringLiteral("project/c.R"), lines.toUtf8());
    auto window = documentWindow(kit);
    window->workspace().setProject(QUrl::fromLocalFile(kit.path(QStringLiteral("project"))));
    DocumentStore &documents = window->workspace().documents();
    const std::shared_ptr<EditorDocument> a = openFile(*window, first);
    const std::shared_ptr<EditorDocument> b = openFile(*window, second);
    // Puts a.R in front, which leaves b.R open behind it for the first case.
    documents.setSelectedID(a->id());
    settle();

    struct Case {
        const char *name;
        QString file;
        qint64 line;
    };
    for (const Case &c : {Case{"behind another tab", second, 90}, Case{"on screen", second, 12},
                          Case{"not open", closed, 75}}) {
        SCOPED_TRACE(c.name);
        documents.reveal(c.file, c.line, true);
        // Waits for the whole chain: the right file selected, an editor session present, its view
        // visible, and the caret on the line. The session is tested for null because a newly
        // opened script may not have one yet.
        ASSERT_TRUE(test::waitUntil([&] {
            const std::optional<OpenItem> shown = documents.selected();
            if (!shown || !shown->isScript() || shown->script()->path() != c.file)
                return false;
            const EditorSession *session = shown->script()->controller().session();
            return session && session->textView()->isVisible()
                && shown->script()->controller().cursorLine() == c.line;
        })) << documents.selected()->script()->controller().cursorLine();
        EditorSession *session = documents.selected()->script()->controller().session();
        const QRect caret = session->textView()->cursorRect();
        // A caret on the right line could still lie outside the visible part, so its rectangle is
        // compared with the viewport.
        EXPECT_TRUE(session->textView()->viewport()->rect().contains(caret.center())) << "the line is in view";
        // The editor must also have the keyboard, so that typing goes to the revealed line without
        // a click.
        EXPECT_TRUE(session->textView()->hasFocus());
    }
}

// Edits a long script, leaves its tab and comes back, then compares text, selection, scroll
// position and undo steps with what was there before. At the end it undoes everything to show that
// the history itself survived.
TEST(DocumentArea, ATabSwitchKeepsTheUndoHistoryCaretAndScroll)
{
    WindowTestKit kit;
    const QString original = numberedLines(200);
    const QString first = kit.write(QStringLiteral("project/a.R"), original.toUtf8());
    const QString second = kit.write(QStringLiteral("project/b.R"), "b <- 2\n");
    auto window = documentWindow(kit);
    window->workspace().setProject(QUrl::fromLocalFile(kit.path(QStringLiteral("project"))));
    DocumentStore &documents = window->workspace().documents();
    const std::shared_ptr<EditorDocument> a = openFile(*window, first);
    openFile(*window, second);
    documents.setSelectedID(a->id());
    settle();

    // A typed line, then a deleted block, far down the script.
    EditorSession *session = a->controller().session();
    ASSERT_NE(session, nullptr);
    a->controller().goTo(150, 1);
    settle();
    session->textView()->setFocus();
    QTest::keyClicks(session->textView(), QStringLiteral("typed"));
    QTest::keyClick(session->textView(), Qt::Key_Return);
    const QString typed = session->text();
    // A range is a start and a length. A line such as "v160 <- 160" takes 12 characters with its
    // line feed, so 40 characters cover v160 to v162 (36) and the "v163" that begins the next
    // line.
    session->setSelection({typed.indexOf(QStringLiteral("v160 ")), 40});
    QTest::keyClick(session->textView(), Qt::Key_Backspace);
    // The offset is looked up in the text from before the deletion. It still holds because v155
    // lies ahead of the deleted block. One character is selected, so the length of a selection is
    // tested as well as its place.
    session->setSelection({typed.indexOf(QStringLiteral("v155 ")) + 2, 1});
    settle();
    const QString edited = a->text();
    // What was typed in the view must already have reached the document, otherwise the comparisons
    // after the switch would start from stale text.
    ASSERT_EQ(edited, session->text());
    const TextRange caret = session->selection();
    const int scroll = session->textView()->verticalScrollBar()->value();
    // Makes sure that the view is well away from the top. With a position near 0, a scroll that
    // was lost in the switch would go unnoticed.
    ASSERT_GT(scroll, 100);

    // Previous tab and next tab, as Ctrl+Shift+[ and Ctrl+Shift+] do.
    documents.select(1);
    settle();
    ASSERT_NE(documents.selected()->script(), a);
    documents.select(-1);
    settle();
    // The session is asked for again because the one from before the switch need not be the one in
    // use now.
    session = a->controller().session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->text(), edited);
    EXPECT_EQ(session->selection(), caret);
    EXPECT_EQ(a->controller().cursorLine(), 156);
    EXPECT_EQ(session->textView()->verticalScrollBar()->value(), scroll);
    EXPECT_TRUE(session->document()->isUndoAvailable());
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Typing"));
    test::saveScreen(*window, QStringLiteral("document-area-after-tab-switch"));

    // The block comes back, then the typing goes.
    session->textView()->undo();
    settle();
    EXPECT_EQ(a->text(), typed);
    // How many steps the typing is split into is left open. Up to ten undos are allowed, and the
    // text must then equal the file as it was first written.
    for (int i = 0; i < 10 && session->document()->isUndoAvailable(); ++i)
        session->textView()->undo();
    settle();
    EXPECT_EQ(a->text(), original);
}

// Compares the names the jump bar stands for with the texts its labels really show, first with
// room for all of them and then in a bar too narrow for them.
TEST(DocumentArea, JumpBarNamesTakeTheirWidthAndAreElidedOnlyWhenTheBarIsFull)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("project/analysis_scripts/other/long_named_model.R"), "x <- 1\n");
    auto window = documentWindow(kit);
    window->workspace().setProject(QUrl::fromLocalFile(kit.path(QStringLiteral("project"))));
    const std::shared_ptr<EditorDocument> script = openFile(*window, file);
    settle();
    JumpBar *jump = documentArea(*window).jumpBar();
    ASSERT_NE(jump, nullptr);
    ASSERT_EQ(jump->pathNames().size(), 4);
    // Reads the text on the labels, which may be shortened, whereas pathNames() gives the full
    // names. Taking the bar as an argument lets the same reading serve the window's bar and the
    // narrow one below.
    const auto shownIn = [](JumpBar &bar) {
        QStringList texts;
        for (QLabel *label : bar.pathLabels())
            texts.append(label->text());
        return texts;
    };
    const auto shown = [&] { return shownIn(*jump); };
    // With room, every name whole, each as wide as its text: the side
    // columns are put away so the editor column has the width.
    window->workspace().viewState().setShowSidebar(false);
    window->workspace().viewState().setShowInspector(false);
    window->resize(1200, 700);
    settle();
    EXPECT_EQ(shown(), jump->pathNames());
    // A label can hold its full text and still be drawn too narrow for it, so the width is
    // measured against the text as well.
    for (QLabel *label : jump->pathLabels())
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    vesk::test::saveScreen(*jump, QStringLiteral("jump-bar-long-names"));

    // Without, folder names end in an ellipsis, never cut off mid-letter.
    JumpBar bar(window->workspace(), script);
    bar.resize(330, bar.height());
    bar.show();
    settle();
    const QStringList narrow = shownIn(bar);
    // Makes sure that something was shortened. Without this, the loop below would also pass for a
    // bar that showed every name whole.
    EXPECT_NE(narrow, bar.pathNames());
    for (qsizetype i = 0; i < narrow.size(); ++i)
        EXPECT_TRUE(narrow[i] == bar.pathNames()[i] || narrow[i].endsWith(QChar(0x2026))) << narrow[i].toStdString();
    vesk::test::saveScreen(bar, QStringLiteral("jump-bar-long-names-narrow"));
}

// Takes a script through the three things that can happen to its file: changed and the user's text
// kept, changed and reloaded, and deleted. Only a change raises the bar.
TEST(DocumentArea, DiskChangeBarKeepsMineOrReloads)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("notes.R"), "a <- 1\n");
    auto window = documentWindow(kit);
    const std::shared_ptr<EditorDocument> script = openFile(*window, file);
    DocumentArea &area = documentArea(*window);
    DocumentStore &documents = window->workspace().documents();
    // Rewrites the file and gives it a time five seconds ahead, so it differs from the remembered
    // one even when both writes fall within the same tick of the clock. The ASSERT inside leaves
    // only the lambda, not the test.
    auto changeOnDisk = [&](const QByteArray &bytes) {
        // A later stamp than the one the store remembers.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        // The file is closed after writing and opened again before its time is set. Bytes still
        // waiting to be written would otherwise reach the disk afterwards and set the time back to
        // now.
        out.open(QIODevice::ReadWrite);
        out.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    };

    // The edit is left unsaved before the file changes, so there are two versions to choose
    // between: 2 in the editor and 3 on disk.
    script->storeEditedText(QStringLiteral("a <- 2\n"));
    changeOnDisk("a <- 3\n");
    // The check is called directly, so the test does not depend on when the program would look at
    // the disk by itself.
    documents.checkDisk();
    settle();
    DiskChangeBar *bar = area.diskChangeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("\u201cnotes.R\u201d changed on disk."));
    QTest::mouseClick(bar->keepMineButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(area.diskChangeBar(), nullptr);
    EXPECT_EQ(script->text(), QStringLiteral("a <- 2\n"));
    // Nothing has changed on disk since the choice, so a second check must stay silent. Keeping
    // one's own text has to settle that version of the file, not just hide the bar.
    documents.checkDisk();
    settle();
    EXPECT_EQ(area.diskChangeBar(), nullptr);

    changeOnDisk("a <- 4\n");
    QFile(file).setFileTime(QDateTime::currentDateTime().addSecs(20), QFileDevice::FileModificationTime);
    documents.checkDisk();
    settle();
    ASSERT_NE(area.diskChangeBar(), nullptr);
    QTest::mouseClick(area.diskChangeBar()->reloadButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(area.diskChangeBar(), nullptr);
    EXPECT_EQ(script->text(), QStringLiteral("a <- 4\n"));
    // After a reload the text equals the file, so the edit that was given up must not leave the
    // script marked as unsaved.
    EXPECT_FALSE(script->needsSave());

    // A deleted file shows no bar; the jump bar says "Deleted".
    script->storeEditedText(QStringLiteral("a <- 5\n"));
    QFile::remove(file);
    documents.checkDisk();
    settle();
    EXPECT_EQ(area.diskChangeBar(), nullptr);
    EXPECT_EQ(area.jumpBar()->stateTexts(), (QStringList{QStringLiteral("Deleted"), QStringLiteral("Edited")}));
}

// Follows a proposal from its arrival to its dismissal: the bar appears, the code it would replace
// is marked, a blocked run turns the explanation into a reminder, and Escape drops it with the
// script unchanged.
TEST(DocumentArea, ProposalShowsItsBarWithTheCodeMarked)
{
    WindowTestKit kit;
    auto window = documentWindow(kit);
    Workspace &workspace = window->workspace();
    const std::shared_ptr<EditorDocument> script =
        workspace.documents().newScript(QStringLiteral("x <- 1\n"), CodeLanguage::r, std::nullopt);
    settle();
    ScriptEditor *editor = documentArea(*window).scriptEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->proposalBar(), nullptr);

    // The proposal replaces the whole document and carries its own explanation, which the bar must
    // show as its detail.
    ScriptProposal proposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument,
                            QStringLiteral("y <- 2\n"), std::nullopt, QStringLiteral("Renames x."));
    ASSERT_TRUE(workspace.proposals().propose(proposal));
    settle();
    ProposalBar *bar = editor->proposalBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->title(), QStringLiteral("Analyst suggests a change"));
    EXPECT_EQ(bar->detail(), QStringLiteral("Renames x."));
    const QList<TextRange> marked =
        script->controller().session()->textView()->decorations().value(DecorationStyle::proposal);
    // "x <- 1" and its line feed are 7 characters, so a proposal for the whole document marks one
    // range of length 7 starting at 0.
    EXPECT_EQ(marked, (QList<TextRange>{TextRange{0, 7}}));
    // The bar slides in to lie inside the editor, over its foot.
    EXPECT_TRUE(waitUntil([&] { return editor->rect().contains(bar->geometry()); }));
    EXPECT_GT(bar->geometry().top(), editor->height() / 2);

    // A refused run shows the reminder in place of the explanation.
    EXPECT_TRUE(workspace.proposals().waitsForReview(*script, QStringLiteral("running the script")));
    settle();
    EXPECT_TRUE(bar->showsReminder());
    EXPECT_EQ(bar->detail(), QStringLiteral("Accept or discard it before running the script."));

    // Escape in the editor with nothing else to dismiss discards.
    script->controller().session()->textView()->setFocus();
    QTest::keyClick(script->controller().session()->textView(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(workspace.proposals().proposal().has_value());
    EXPECT_EQ(script->text(), QStringLiteral("x <- 1\n"));
    // The proposal is gone at once, but the bar may take a moment to leave, so only its removal is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return editor->proposalBar() == nullptr; }));
}

// Covers what the field accepts, the order in which the sheet closes and the caret moves, and a
// request made while no script is selected.
TEST(DocumentArea, GoToLineEnablesGoByTheParseAndMovesTheCaretOnce)
{
    WindowTestKit kit;
    auto window = documentWindow(kit);
    DocumentStore &documents = window->workspace().documents();
    const std::shared_ptr<EditorDocument> script =
        documents.newScript(QStringLiteral("a\nbb\nccc\ndddd\n"), CodeLanguage::r, std::nullopt);
    settle();
    documents.setShowsGoToLine(true);
    settle();
    GoToLineSheet *sheet = documentArea(*window).goToLineSheet();
    ASSERT_NE(sheet, nullptr);
    // The text has four line feeds, and the empty line after the last one counts too, so the range
    // goes up to 5.
    EXPECT_EQ(sheet->field()->placeholderText(), QStringLiteral("Line or line:column (1\u20135)"));

    // Lines and columns count from 1, so 0 is refused in either place. Spaces and a plus sign are
    // allowed, and so is an empty column after the colon. The twenty nines exceed what 64 bits
    // hold and must be refused rather than wrap round.
    const struct {
        const char *text;
        bool go;
    } cases[] = {{"", false},  {"  ", false}, {"0", false},     {"-2", false},  {"x", false},
                 {"1:2:3", false}, {":3", false}, {"2:0", false}, {"2:a", false}, {"99999999999999999999", false},
                 {"3", true}, {" +3 ", true},  {"3:", true},     {"3 : 2", true}};
    for (const auto &c : cases) {
        sheet->field()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(sheet->goButton()->isEnabled(), c.go) << c.text;
    }

    // Return closes the sheet first; the caret moves on a later turn, once.
    sheet->field()->setText(QStringLiteral("3:2"));
    EditorSession *session = script->controller().session();
    ASSERT_NE(session, nullptr);
    // The spy is set up just before Return, so it counts only the moves that the sheet causes.
    QSignalSpy moves(&script->controller(), &CodeEditorController::cursorLineChanged);
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(documents.showsGoToLine());
    EXPECT_EQ(moves.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return session->selection() == TextRange{6, 0}; }));
    // Events are given another chance to run after the caret has arrived. A second, late move
    // would then show up in the count.
    settle();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return documentArea(*window).goToLineSheet() == nullptr; }));

    // Without a script tab the request closes at once.
    documents.newScript(QString(), CodeLanguage::r, std::nullopt);
    // A script exists but none is selected. The request must look at the selection and not at
    // whether there are scripts at all.
    documents.setSelectedID(std::nullopt);
    documents.setShowsGoToLine(true);
    settle();
    EXPECT_FALSE(documents.showsGoToLine());
}

// Starts without R and lets it be found later, to show that the main area swaps its notice for the
// split on a retry, without a new window.
TEST(MainArea, NoticeWithoutRThenTheSplitWithTheConsoleAloneUntilATabOpens)
{
    WindowTestKit kit;
    Workspace::Services services = kit.services();
    bool findsR = false;
    const QString r = test::rExecutable();
    // The search reads findsR by reference, so setting the flag later changes the answer of the
    // next try. The flag and the path must outlive the window's use of this function.
    services.findR = [&](const QString &) { return findsR ? std::optional<QString>(r) : std::nullopt; };
    auto window = kit.window(false, &services);
    MainArea &main = *window->mainArea();
    ASSERT_EQ(main.currentWidget(), static_cast<QWidget *>(main.notice()));
    EXPECT_EQ(main.notice()->problem(),
              QStringLiteral("R is not installed. Install it from CRAN, then restart Vesk."));
    QTest::mouseClick(main.notice()->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(kit.opened, QList<QUrl>{QUrl(QStringLiteral("https://cloud.r-project.org/bin/linux/"))});
    QTest::mouseClick(main.notice()->tryAgainButton(), Qt::LeftButton);
    // A retry that still finds nothing must leave the notice in place.
    EXPECT_EQ(main.currentWidget(), static_cast<QWidget *>(main.notice()));

    // R found on the next try: the split, the console alone while no tab
    // is open.
    findsR = true;
    QTest::mouseClick(main.notice()->tryAgainButton(), Qt::LeftButton);
    ASSERT_EQ(main.currentWidget(), static_cast<QWidget *>(main.split()));
    EXPECT_FALSE(main.split()->showsTop());
    // With no tab open, the console takes the full height of the split, leaving no strip for the
    // empty document part.
    EXPECT_EQ(main.consolePane()->height(), main.split()->height());
    window->workspace().documents().newScript(QString(), CodeLanguage::r, std::nullopt);
    settle();
    EXPECT_TRUE(main.split()->showsTop());
    // Once a tab opens, the console keeps 36 percent of the height. One pixel of tolerance allows
    // for rounding to whole pixels.
    EXPECT_NEAR(main.consolePane()->height(), main.split()->height() * 0.36, 1.0);
}

// Checks the wording alone. The functions are static and the current time is passed in, so neither
// a window nor the real clock is needed.
TEST(DocumentArea, NoticeTextsOfRestoredAndKeptWork)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(16, 30));
    EXPECT_EQ(DocumentArea::restoredMessage(QDateTime(QDate(2026, 3, 5), QTime(14, 2)), now),
              QStringLiteral("Restored unsaved changes from 14:02."));
    // Work from the day before needs a date as well as a time. Only the end of the message is
    // compared, which leaves the form of day and month open.
    EXPECT_TRUE(DocumentArea::restoredMessage(QDateTime(QDate(2026, 3, 4), QTime(9, 5)), now)
                    .endsWith(QStringLiteral("2026, 09:05.")));

    const QUrl p1 = QUrl::fromLocalFile(QStringLiteral("/work/p1"));
    const QUrl p2 = QUrl::fromLocalFile(QStringLiteral("/work/p2"));
    EXPECT_EQ(DocumentArea::keptWorkMessage({p1}), QStringLiteral("\u201Cp1\u201D has unsaved changes from the last session."));
    // An empty URL stands for a window without a project. With several entries the names are
    // joined by commas and a final "and", and the verb changes from "has" to "have".
    EXPECT_EQ(DocumentArea::keptWorkMessage({QUrl(), p1, p2}),
              QStringLiteral("A window without a project, \u201Cp1\u201D and \u201Cp2\u201D have unsaved changes from the "
                             "last session."));
}

// A file name that holds a bidirectional control reads as it is: the
// control is written out in the Files tab, on its tab, in the window's
// title and in a question about it, for each of the eleven controls; an
// agent's name for a new script loses them.
TEST(DocumentArea, NamesWithBidirectionalControlsReadAsTheyAre)
{
    WindowTestKit kit;
    // The folder's name holds a control as well, since the window's title is checked through the
    // project's name and not through a file's.
    const QString root = kit.mkdir(QStringLiteral("names\u202E"));
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const char16_t controls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F};
    QStringList files;
    QStringList shown;
    for (const char16_t control : controls) {
        const QString name = hebrew + QChar(control) + QStringLiteral(".R");
        files.append(kit.write(QStringLiteral("names\u202E/") + name, "x <- 1\n"));
        // Read from the left, as the name is stored: the Hebrew, then the
        // control written out, then ".R".
        shown.append(QStringLiteral("\u200E") + hebrew + QStringLiteral("\\u") + QString::number(control, 16).toUpper()
                     + QStringLiteral(".R"));
    }
    // A name whose own first character is a left-to-right mark shows it
    // written out, never taken for the mark a shown name leads with.
    files.append(kit.write(QStringLiteral("names\u202E/\u200E") + hebrew + QStringLiteral(".R"), "x <- 1\n"));
    // This shown name begins with the written-out escape, whose first letter is Latin, so it reads
    // from the left without a mark in front.
    shown.append(QStringLiteral("\\u200E") + hebrew + QStringLiteral(".R"));
    auto window = documentWindow(kit);
    Workspace &workspace = window->workspace();
    workspace.setProject(QUrl::fromLocalFile(root));
    auto *navigator = new FilesNavigator(workspace);
    window->setNavigator(navigator);
    // The folder is listed in its own time. All twelve files, eleven controls and the extra one,
    // must be there before the rows are read.
    ASSERT_TRUE(waitUntil([&] { return navigator->rows().rows().size() == files.size(); }));
    QStringList rows;
    for (int i = 0; i < navigator->rows().rowCount({}); ++i)
        rows.append(navigator->rows().index(i).data(Qt::DisplayRole).toString());
    // Both lists are sorted because this test is about how the names are written, not about the
    // order of the Files tab.
    QStringList sortedShown = shown;
    sortedShown.sort();
    rows.sort();
    EXPECT_EQ(rows, sortedShown);

    DocumentTabBar &bar = *documentArea(*window).tabBar();
    // Indexes into files: 4 is U+202E, 5 is U+2066, 10 is U+200F, and 11 is the name that begins
    // with the mark.
    for (const int i : {4, 5, 10, 11}) {
        const std::shared_ptr<EditorDocument> script = openFile(*window, files[i]);
        ASSERT_TRUE(script);
        settle();
        EXPECT_EQ(bar.tab(script->id())->title(), shown[i]);
        // quotedShown() takes a name already made readable and only adds the quotes, while
        // quoted() takes the raw file name. Both must end in the same text, so a shown title
        // belongs in the first.
        EXPECT_EQ(DocumentStore::quotedShown(script->title()), QStringLiteral("\u201C") + shown[i] + QStringLiteral("\u201D"));
        EXPECT_EQ(DocumentStore::quoted(PathText::lastComponent(files[i])), DocumentStore::quotedShown(script->title()));
    }
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("names\\u202E"))) << window->windowTitle().toStdString();

    // Here the control is removed rather than written out, so the title is the plain name with no
    // escape in it.
    const std::shared_ptr<EditorDocument> proposed = workspace.documents().newScript(
        QString(), CodeLanguage::r, FileNameRules::fileNameFrom(QStringLiteral("escaped4.R\u202E")));
    settle();
    EXPECT_EQ(proposed->title(), QStringLiteral("escaped4.R"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*window, "names-bidi-controls" + suffix); });
}

// A second Vesk on the project and scripts put away by a switch: each has
// its bar above the tabs, the first below the second.
TEST(DocumentArea, BarsForAProjectHeldElsewhereAndScriptsPutAway)
{
    WindowTestKit kit;
    const QString root = kit.mkdir(QStringLiteral("pfull"));
    Workspace::Services services = kit.servicesWithEndingR();
    QList<QUrl> windowsOpened;
    // The hook only notes the project it is asked to open, so no second window appears during the
    // test.
    services.hooks.openWindow = [&](const QUrl &project) { windowsOpened.append(project); };
    auto window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    workspace.setProject(QUrl::fromLocalFile(root));
    DocumentStore &documents = workspace.documents();
    // The child reports through this pipe whether it has the lock. Without it, the session below
    // could begin before the lock is taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The lock has to be held by a process other than the one under test, so a child takes it and
    // then sleeps until it is killed. Its process id is the one the bar must name.
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(ready[0]);
        const Result<std::optional<SessionLock::Holder>> taken =
            SessionLock::acquire(AutosaveStore::locks(), SessionFiles::key(root));
        // Success without a holder means that the lock is now the child's own. A holder in the
        // result would mean that someone else has it, and an error makes the result false.
        const bool held = taken && !*taken;
        (void)::write(ready[1], held ? "h" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // The parent has closed its writing end by now. If the child ends without answering, the read
    // returns 0 and fails the check instead of blocking for good.
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'h');
    // The child must still be alive here, since this call is what finds the lock taken. It is no
    // longer needed afterwards and is killed and collected.
    documents.beginSession();
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    DocumentArea &area = documentArea(*window);
    ASSERT_TRUE(area.heldElsewhereBar());
    EXPECT_EQ(area.heldElsewhereBar()->message(),
              QStringLiteral("\u201Cpfull\u201D is open in another Vesk as well (process %1). Its restored tabs stay there; "
                             "unsaved changes here are backed up apart from them.")
                  .arg(other));
    // Names the project that the scripts belong to and their titles. A title may be a file's name
    // or that of a script never saved.
    documents.setSetAside(DocumentStore::SetAside{QUrl::fromLocalFile(kit.path(QStringLiteral("survey"))),
                                                  {QStringLiteral("clean.R"), QStringLiteral("Untitled 2")}});
    ASSERT_TRUE(area.keptWorkBar());
    EXPECT_EQ(area.keptWorkBar()->message(),
              QStringLiteral("\u201Cclean.R\u201D and \u201CUntitled 2\u201D of \u201Csurvey\u201D have unsaved changes, kept "
                             "for when \u201Csurvey\u201D opens again."));
    settle();
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*window, "document-bars-held-and-put-away" + suffix); });

    // Open brings the project back in a window of its own.
    area.keptWorkBar()->button(0)->click();
    settle();
    // Opening the project uses up the entry, so the bar has nothing left to offer, and the hook
    // must have been called once with that folder.
    EXPECT_EQ(documents.setAside(), std::nullopt);
    EXPECT_EQ(windowsOpened, QList<QUrl>{QUrl::fromLocalFile(kit.path(QStringLiteral("survey")))});
    area.heldElsewhereBar()->button(0)->click();
    settle();
    EXPECT_FALSE(area.heldElsewhereBar()) << "dismissed";
    documents.endSession();
}

// A project whose lock cannot be taken says so in the bar above the tabs,
// with the cause and the lock's file; once a lock can be had, the bar
// offers the project.
TEST(DocumentArea, ALockThatCannotBeTakenIsSaidAndThenOffered)
{
    WindowTestKit kit;
    const QString root = kit.mkdir(QStringLiteral("plocked"));
    Workspace::Services services = kit.servicesWithEndingR();
    auto window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    workspace.setProject(QUrl::fromLocalFile(root));
    DocumentStore &documents = workspace.documents();
    const QString lock = SessionLock::path(AutosaveStore::locks(), SessionFiles::key(root));
    // A folder is put where the lock file belongs, so the file cannot be opened for writing there,
    // whatever rights the user running the test has.
    ASSERT_TRUE(QDir().mkpath(lock));
    documents.beginSession();
    settle();
    DocumentArea &area = documentArea(*window);
    ASSERT_TRUE(area.heldElsewhereBar());
    // The cause stands in brackets, and the message ends with the full path of the lock, so the
    // user can find what is in the way.
    EXPECT_EQ(area.heldElsewhereBar()->message(),
              QStringLiteral("\u201Cplocked\u201D couldn\u2019t be locked (a folder has that name), so another Vesk may "
                             "have it open. Its tabs aren\u2019t restored here, and changes here are backed up apart. "
                             "Lock file: ")
                  + lock);
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*window, "document-bar-lock-refused" + suffix); });

    ASSERT_TRUE(QDir().rmdir(lock));
    // Nothing in the test asks for a new try after the folder is removed, so the store has to
    // notice by itself. The wait is given ten seconds for that.
    ASSERT_TRUE(test::waitUntil([&] { return documents.mayTakeOver(); }, 10000));
    settle();
    ASSERT_TRUE(area.heldElsewhereBar());
    // The same bar accessor now gives a different text: the refusal has been replaced by the
    // offer.
    EXPECT_EQ(area.heldElsewhereBar()->message(), DocumentArea::lockableMessage(QStringLiteral("plocked")));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*window, "document-bar-lockable" + suffix); });
    // On the offer, the second button declines. The bar must then go, although the lock could
    // still be had.
    area.heldElsewhereBar()->button(1)->click();
    settle();
    EXPECT_FALSE(area.heldElsewhereBar()) << "declined";
    documents.endSession();
}
