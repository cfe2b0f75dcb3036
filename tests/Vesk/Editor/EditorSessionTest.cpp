/*
 * Exercises a code editor from outside: how text travels between a host string and the editor, how
 * undo steps are named and kept apart, how each mode lays out, and how long a session and its
 * history live. Most tests build an EditorHost, which shows a view, copies the view's text into
 * hostText on each textEdited signal and counts those copies in writes. The lifecycle tests place
 * views in a window of their own, because there the parent and the controller are what change.
 * Edits go in as key clicks or through applyEdit, and settle() lets deferred work run before later
 * checks.
 */
#include "EditorTestHost.h"

#include "Editor/LineNumberGutter.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

TEST(EditorBinding, TypingWritesTheHostTextWithoutReloading)
{
    EditorHost host(QStringLiteral("x <- 1\ny <- 2\n"));
    // Offset 6 is the end of "x <- 1", so the typed 0 gives "x <- 10" and leaves the caret at 7.
    host.select({6, 0});
    host.type(QStringLiteral("0"));

    // Written within the same change, before any deferred update.
    EXPECT_EQ(host.hostText, QStringLiteral("x <- 10\ny <- 2\n"));
    EXPECT_EQ(host.writes, 1);
    // Read after the typing and before the text goes back in, so the later comparison covers just
    // the echo.
    const quint64 generation = host.session().mirror().editGeneration();

    // The host hands the text back, as a document's change signal would.
    host.view->setText(host.hostText);
    EditorHost::settle();
    // A reload would clear the undo stack, so the one step left from typing shows that the echo
    // was recognised as the text already held.
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 1);
    EXPECT_EQ(host.session().selection(), (TextRange{7, 0}));
    EXPECT_EQ(host.session().mirror().editGeneration(), generation);
    EXPECT_EQ(host.writes, 1);
}

TEST(EditorBinding, ADifferentHostTextReloads)
{
    EditorHost host(test::numberedLines(200), CodeLanguage::r, EditorMode::document, test::editorConfiguration(),
                    {500, 300});
    // Gives the document an undo step and the host one write. Without them, the empty undo stack
    // and the unchanged write count after the reload would prove nothing.
    host.type(QStringLiteral("a"));
    host.session().marks().setDecoration({{10, 3}}, DecorationStyle::proposal);
    EditorDiagnostics diagnostics;
    diagnostics.lines.insert(3, QStringLiteral("unexpected symbol"));
    diagnostics.underlines = {{20, 2}};
    diagnostics.revision = 1;
    host.view->setDiagnostics(diagnostics);
    // The 150 lines loaded below hold 1584 characters: 9 lines of 8, 90 of 10 and 51 of 12. The
    // range from 1500 to 1504 exists in both texts, so it has to come through the reload
    // unchanged.
    host.select({1500, 4});
    host.textView().verticalScrollBar()->setValue(50);
    EditorHost::settle();
    const int top = host.textView().firstVisibleBlock().blockNumber();
    ASSERT_GT(top, 0);

    const QString reloaded = test::numberedLines(150);
    host.view->setText(reloaded);
    EditorHost::settle();

    EXPECT_EQ(host.session().text(), reloaded);
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 0);
    EXPECT_TRUE(host.textView().decorations().isEmpty());
    EXPECT_TRUE(host.session().marks().diagnostics().isEmpty());
    EXPECT_EQ(host.textView().firstVisibleBlock().blockNumber(), top);
    EXPECT_EQ(host.session().selection(), (TextRange{1500, 4}));
    // The reload is not an edit the host has to hear of.
    EXPECT_EQ(host.writes, 1);

    // A selection past the new end is clamped.
    host.select({reloaded.size() - 2, 2});
    // The selection runs from 1582 to 1584. Both ends fall back to 5, the length of the new text,
    // which leaves an empty range.
    host.view->setText(QStringLiteral("short"));
    EditorHost::settle();
    EXPECT_EQ(host.session().selection(), (TextRange{5, 0}));
}

TEST(EditorBinding, TheSameTextChangesNothing)
{
    EditorHost host(QStringLiteral("a <- 1\n"));
    host.type(QStringLiteral("b"));
    const quint64 generation = host.session().mirror().editGeneration();
    const TextRange selection = host.session().selection();
    // Both ways in are tried, the view's setText and the session's reloadText, each with the text
    // the session already holds. The undo step from the typing has to survive both.
    host.view->setText(host.session().text());
    host.session().reloadText(host.session().text());
    EditorHost::settle();
    EXPECT_EQ(host.session().mirror().editGeneration(), generation);
    EXPECT_EQ(host.session().selection(), selection);
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 1);
}

TEST(EditorBinding, RestylingIsNotAnEdit)
{
    EditorHost host(QStringLiteral("f <- function(x) {\n  \"a\" # note\n}\n"));
    const quint64 generation = host.session().mirror().editGeneration();
    // Qt emits a document's contentsChange signal for format changes too, so a styling pass could
    // be mistaken for typing. Restyling by request, by palette and by repaint must not raise the
    // generation, reach the host or add an undo step.
    host.session().styler().invalidate();
    // The text has four blocks, counting the empty one after the last line feed, so 0 to 3 covers
    // them all.
    host.session().styler().ensureStyled(0, 3);
    host.textView().setPalette(QPalette(Qt::black));
    host.textView().repaint();
    EditorHost::settle();
    EXPECT_EQ(host.session().mirror().editGeneration(), generation);
    EXPECT_EQ(host.writes, 0);
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 0);
    EXPECT_TRUE(host.session().styler().isStyled(1));
}

TEST(EditorBinding, NoBreakSpaceAndLineSeparatorSurviveARoundTrip)
{
    // QTextDocument::toPlainText() turns U+00A0 into a space and U+2028 into a line feed, so a
    // text read back that way would differ from this one. Both characters must survive the loading
    // and also the write to the host after a key press.
    const QString text = QString::fromUtf16(u"a\u00A0<- \"x\u2028y\"\nb\n");
    EditorHost host(text);
    EXPECT_EQ(host.session().text(), text);
    host.select({text.size(), 0});
    host.type(QStringLiteral("1"));
    EXPECT_EQ(host.hostText, text + QStringLiteral("1"));
}

TEST(EditorUndo, AnEditIsOneNamedStepApartFromTyping)
{
    EditorHost host(QStringLiteral("x <- 1\n"));
    host.select({6, 0});
    // The two keys have to merge into one step: the last undo of this test goes from "x <- 123"
    // straight back to "x <- 1".
    host.type(QStringLiteral("23"));
    // The range is the x, and the third argument puts the caret at 5, right after "value", where
    // the next keys land. That typing must start a step of its own and join neither Rename nor the
    // earlier typing.
    host.textView().applyEdit({0, 1}, QStringLiteral("value"), TextRange{5, 0}, QStringLiteral("Rename"));
    host.type(QStringLiteral("_a"));
    QTextDocument *document = host.session().document();
    EXPECT_EQ(host.session().text(), QStringLiteral("value_a <- 123\n"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Typing"));

    host.textView().undo();
    EXPECT_EQ(host.session().text(), QStringLiteral("value <- 123\n"));
    // The names follow the position in the history: Rename is now the next step to undo and Typing
    // the next to redo.
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Rename"));
    EXPECT_EQ(host.session().undoNames().redoName(), QStringLiteral("Typing"));

    host.textView().undo();
    EXPECT_EQ(host.session().text(), QStringLiteral("x <- 123\n"));
    // The caret stands at the undone change.
    EXPECT_LE(host.session().selection().location, 1);
    EXPECT_EQ(host.session().undoNames().redoName(), QStringLiteral("Rename"));

    host.textView().redo();
    EXPECT_EQ(host.session().text(), QStringLiteral("value <- 123\n"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Rename"));
    // Undo and redo change the text without a key going in, and the host has to hear of them as
    // well.
    EXPECT_EQ(host.hostText, host.session().text());

    // A new edit after an undo cuts the redo names.
    host.textView().undo();
    host.textView().applyEdit({0, 0}, QStringLiteral("# "), std::nullopt, QStringLiteral("Comment"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Comment"));
    EXPECT_EQ(host.session().undoNames().redoName(), QString());
    // Two steps are left, Comment and the first Typing, because Rename was dropped when Comment
    // was made. Undoing both gives "x <- 123" and then the starting text, with the names and the
    // document's own step count running out together.
    host.textView().undo();
    host.textView().undo();
    EXPECT_EQ(host.session().text(), QStringLiteral("x <- 1\n"));
    EXPECT_EQ(host.session().undoNames().undoName(), QString());
    EXPECT_EQ(document->availableUndoSteps(), 0);
}

TEST(EditorUndo, TwoEditsAreTwoSteps)
{
    EditorHost host(QStringLiteral("abc\n"));
    // A text document can merge neighbouring insertions into one undo step, as happens with typed
    // keys. The second edit starts exactly where the first ended, and the two must still stay
    // separate, each under its own name.
    host.textView().applyEdit({0, 0}, QStringLiteral("1"), std::nullopt, QStringLiteral("Indent"));
    host.textView().applyEdit({1, 0}, QStringLiteral("2"), std::nullopt, QStringLiteral("Outdent"));
    EXPECT_EQ(host.session().text(), QStringLiteral("12abc\n"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Outdent"));
    host.textView().undo();
    EXPECT_EQ(host.session().text(), QStringLiteral("1abc\n"));
    EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Indent"));
}

TEST(EditorUndo, EditsAreClampedAndRefusedWhenReadOnly)
{
    EditorHost host(QStringLiteral("abcdef"));
    // The range from 4 to 104 is cut to 4 to 6, so X replaces "ef". The wanted selection is
    // clamped against the new text, which is 5 characters long, and becomes an empty range at its
    // end.
    host.textView().applyEdit({4, 100}, QStringLiteral("X"), TextRange{50, 3});
    EXPECT_EQ(host.session().text(), QStringLiteral("abcdX"));
    EXPECT_EQ(host.session().selection(), (TextRange{5, 0}));
    // A negative start moves to 0 while the length of 1 is kept, so Z replaces the a. Clamping the
    // end, -2, to 0 as well would turn this into an insertion and give "ZabcdX".
    host.textView().applyEdit({-3, 1}, QStringLiteral("Z"));
    EXPECT_EQ(host.session().text(), QStringLiteral("ZbcdX"));

    EditorHost display(QStringLiteral("code"), CodeLanguage::r, EditorMode::display);
    // Qt's read-only flag stops user input but not edits made through a cursor in code, so
    // applyEdit has to refuse by itself. A refused edit must not leave an empty undo step either.
    display.textView().applyEdit({0, 4}, QStringLiteral("other"));
    EXPECT_EQ(display.session().text(), QStringLiteral("code"));
    EXPECT_EQ(display.session().document()->availableUndoSteps(), 0);
}

TEST(EditorModes, FollowTheModeTable)
{
    EditorHost document(QStringLiteral("x <- 1\n"));
    EXPECT_FALSE(document.textView().isReadOnly());
    ASSERT_NE(document.session().gutter(), nullptr);
    EXPECT_TRUE(document.session().gutter()->isVisible());
    EXPECT_EQ(document.textView().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(document.textView().accessibleName(), QStringLiteral("Code editor"));
    // A document editor scrolls instead of fitting its text, so it offers no height: the size
    // queries answer nullopt.
    EXPECT_FALSE(document.view->hasHeightForWidth());
    EXPECT_EQ(document.view->sizeThatFits(300), std::nullopt);
    EXPECT_EQ(document.view->fittedHeight(), std::nullopt);

    // Line numbers off hides the gutter; no wrapping brings the horizontal
    // scroller.
    document.view->setConfiguration(test::editorConfiguration(false, false));
    // The helper takes wrapLines first and showLineNumbers second, and both are off here. The
    // gutter object still exists and is just hidden.
    EXPECT_FALSE(document.session().gutter()->isVisible());
    EXPECT_EQ(document.textView().lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(document.textView().horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    EditorHost console(QStringLiteral("1 + 1"), CodeLanguage::r, EditorMode::console,
                       test::editorConfiguration(false, true));
    // The configuration asks for line numbers and no wrapping, and the console gives the opposite
    // of both: here the mode outweighs the configuration.
    EXPECT_EQ(console.session().gutter(), nullptr);
    EXPECT_EQ(console.textView().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(console.textView().accessibleName(), QStringLiteral("Console input"));

    // Switching a document editor to display drops the gutter and the
    // scrollers and makes it read-only and transparent.
    document.view->setConfiguration(test::editorConfiguration(true, true));
    // Line numbers were switched back on just before, so it is the mode that hides the gutter. The
    // gutter object made for the document editor stays, unlike in an editor created as a console,
    // where gutter() is null.
    document.view->setMode(EditorMode::display);
    EXPECT_TRUE(document.textView().isReadOnly());
    EXPECT_FALSE(document.session().gutter()->isVisible());
    EXPECT_EQ(document.textView().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(document.textView().viewport()->autoFillBackground());
    EXPECT_EQ(document.textView().accessibleName(), QStringLiteral("Code"));
    EXPECT_EQ(document.session().text(), QStringLiteral("x <- 1\n"));
}

TEST(EditorModes, ConsoleAndDisplayFitTheirHeight)
{
    EditorHost console(QStringLiteral("1 + 1"), CodeLanguage::r, EditorMode::console);
    // Taken from the theme, so the expected heights hold for whatever line height the font gives.
    const qreal line = console.session().theme().lineHeight();
    // One line plus the insets, and the pixel the plain-text edit needs
    // below them before it stops scrolling.
    EXPECT_EQ(console.session().fittedHeight(400), line + 11);
    EXPECT_EQ(console.view->fittedHeight(), line + 11);
    console.view->resize(400, console.view->heightForWidth(400));
    EditorHost::settle();
    EXPECT_EQ(console.textView().verticalScrollBar()->maximum(), 0);

    QString twenty;
    for (int i = 0; i < 20; ++i)
        twenty += QStringLiteral("x <- %1\n").arg(i);
    // trimmed() drops the last line feed, which makes this 20 lines and not 21.
    console.view->setText(twenty.trimmed());
    // The console stops growing at eight lines; the other twelve are reached by scrolling, as the
    // scroll range below confirms.
    EXPECT_EQ(console.session().fittedHeight(400), 8 * line + 11);
    console.view->resize(400, int(8 * line + 11));
    EditorHost::settle();
    EXPECT_GT(console.textView().verticalScrollBar()->maximum(), 0);
    // A width of 0 reports 0 with the height at the current width.
    EXPECT_EQ(console.view->sizeThatFits(0), QSizeF(0, 8 * line + 11));

    EditorHost display(QStringLiteral("a <- 1\nb <- 2\nc <- 3"), CodeLanguage::r, EditorMode::display);
    EXPECT_EQ(display.session().fittedHeight(400), std::ceil(3 * line) + 5);
    // Narrow widths measure as 40 wide: the lines wrap there.
    EXPECT_EQ(display.session().fittedHeight(10), display.session().fittedHeight(40));
    EXPECT_GT(display.session().fittedHeight(40), display.session().fittedHeight(400));
    EXPECT_TRUE(display.view->hasHeightForWidth());
    // The line heights are rounded up before the 5 is added, so the conversion to int loses
    // nothing and the last line is not cut off.
    EXPECT_EQ(display.view->heightForWidth(400), int(std::ceil(3 * line) + 5));

    // The fitted height matches what the view draws: every line shows.
    display.view->resize(400, display.view->heightForWidth(400));
    EditorHost::settle();
    const QTextBlock last = display.session().document()->lastBlock();
    EXPECT_LE(display.textView().blockRect(last).bottom(), display.textView().viewport()->height());
    EXPECT_EQ(display.textView().verticalScrollBar()->maximum(), 0);
}

TEST(EditorLifecycle, TheSessionLivesWhileTheViewIsInAWindow)
{
    QWidget window;
    CodeEditorController controller;
    auto *view = new CodeEditorView(&controller, test::editorConfiguration(), EditorMode::document,
                                    CodeLanguage::r, &window);
    view->setText(QStringLiteral("x <- 1\n"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(controller.session(), view->session());

    // Hidden, as a background tab: the editor and its undo stack stay.
    view->session()->textView()->applyEdit({0, 0}, QStringLiteral("# "));
    // Hiding the view and minimizing its window take it off screen but leave its parent alone, so
    // neither may end the session.
    view->hide();
    window.showMinimized();
    EditorHost::settle();
    ASSERT_NE(view->session(), nullptr);
    EXPECT_EQ(view->session()->document()->availableUndoSteps(), 1);

    // Taken out of the window: the session goes and the controller answers
    // neutrally; placed again, a new one loads the text.
    view->setParent(nullptr);
    // No settle() comes in between: the session has to be gone as soon as setParent returns, and
    // the controller must not keep a pointer to it.
    EXPECT_EQ(view->session(), nullptr);
    EXPECT_EQ(controller.session(), nullptr);
    EXPECT_EQ(controller.currentStatement(), (CodeEditorController::Statement{QString(), 1, {0, 0}}));
    view->setParent(&window);
    ASSERT_NE(view->session(), nullptr);
    EXPECT_EQ(controller.session(), view->session());
    // The "# " was added inside the session that has ended, so the view itself must have kept the
    // edited text for the new one.
    EXPECT_EQ(view->session()->text(), QStringLiteral("# x <- 1\n"));
    delete view;
    EXPECT_EQ(controller.session(), nullptr);
}

TEST(EditorLifecycle, AKeptBufferCarriesTheHistoryToTheNextEditor)
{
    QWidget window;
    window.resize(600, 400);
    // Held by pointer because the end of the test destroys the controller while a view that uses
    // it is still alive.
    auto controller = std::make_unique<CodeEditorController>();
    controller->keepBuffer();
    QString host = test::numberedLines(300);
    auto bind = [&](CodeEditorView *view) {
        // Both views write to the same host string. The view is captured by value, since bind's
        // parameter is gone once bind returns, and it is also the context object, so the
        // connection ends when the view is deleted.
        QObject::connect(view, &CodeEditorView::textEdited, view, [&, view] { host = view->text(); });
        view->setText(host);
        view->resize(600, 400);
    };
    auto *first = new CodeEditorView(controller.get(), test::editorConfiguration(), EditorMode::document,
                                     CodeLanguage::r, &window);
    bind(first);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    first->session()->textView()->applyEdit({0, 0}, QStringLiteral("# "), std::nullopt, QStringLiteral("Comment"));
    // A selection and a scroll position well away from the start, so that finding them in the
    // second editor cannot be a matter of defaults.
    first->session()->setSelection({2000, 5});
    first->session()->textView()->verticalScrollBar()->setValue(120);
    EditorHost::settle();
    ASSERT_EQ(host, QStringLiteral("# ") + test::numberedLines(300));

    // The next editor is made while the last still waits to be deleted, as
    // a tab switch does: it takes over the document, the other goes blank.
    auto *second = new CodeEditorView(controller.get(), test::editorConfiguration(), EditorMode::document,
                                      CodeLanguage::r, &window);
    // bind hands over the text that the kept document already holds, so this setText must not
    // reload; a reload would clear the history checked below.
    bind(second);
    second->show();
    EditorHost::settle();
    EditorSession *session = second->session();
    EXPECT_EQ(controller->session(), session);
    EXPECT_EQ(session->text(), host);
    EXPECT_EQ(session->selection(), (TextRange{2000, 5}));
    EXPECT_EQ(session->textView()->verticalScrollBar()->value(), 120);
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Comment"));
    EXPECT_TRUE(first->session()->text().isEmpty());
    // The old view goes after the handover, and its end must not take the document away from the
    // second view.
    delete first;
    EditorHost::settle();

    // Moved out of the window and back, as a rebuilt layout does.
    second->setParent(nullptr);
    second->setParent(&window);
    second->show();
    EditorHost::settle();
    // Fetched again, because leaving the window ended the session the old pointer referred to.
    session = second->session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Comment"));
    // Takes back the "# " that was inserted in the first editor. The first view is deleted, so the
    // change reaches host through the second view's signal.
    session->textView()->undo();
    EditorHost::settle();
    EXPECT_EQ(host, test::numberedLines(300));

    // A host text of its own still reloads, and the history goes with it.
    second->setText(QStringLiteral("other\n"));
    EXPECT_FALSE(second->session()->document()->isUndoAvailable());

    // The buffer going first leaves the editor working on its own.
    controller.reset();
    // The second view still has a session, now with an empty text, and deleting the view
    // afterwards has to work without the controller.
    EXPECT_TRUE(second->session()->text().isEmpty());
    delete second;
}
