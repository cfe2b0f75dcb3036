// The completion list with a provider that answers when the test says so.
#include "EditorTestHost.h"

#include "Editor/CompletionController.h"
#include "Editor/CompletionPanel.h"
#include "Editor/PopupGeometry.h"

#include <QListView>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::marked;

namespace {

using Kind = CompletionItem::Kind;

// Records each request and holds its reply for the test to give.
struct FakeProvider {
    // Grows with each request and is never emptied, so it also shows that no request went out.
    QStringList lines;
    // Holds the requests not yet answered, oldest first; giving an answer removes its entry.
    QList<EditorHooks::Reply<CompletionResult>> replies;

    // The hook captures this object's address, so the provider has to stay in place while the
    // editor may call it. The context object is ignored: a reply can be given however late, and
    // dropping a stale one is left to the controller under test.
    EditorHooks::CompletionProvider hook()
    {
        return [this](const QString &line, QObject *, EditorHooks::Reply<CompletionResult> reply) {
            lines.append(line);
            replies.append(std::move(reply));
        };
    }
    // Answers the newest request, and the token is the word the provider claims to have completed.
    // The assertion leaves this function but not the calling test.
    void answer(const QString &token, const QList<CompletionItem> &items)
    {
        ASSERT_FALSE(replies.isEmpty());
        replies.takeLast()(CompletionResult{token, items});
        EditorHost::settle();
    }
};

// The caret is written as @ in the given text and is taken out before the session sees it. The
// provider is a member, so it exists only after the base has built the view; that is why the hook
// is set in the constructor's body.
struct CompletionHost : EditorHost {
    FakeProvider provider;

    explicit CompletionHost(const QString &withCaret, EditorMode mode = EditorMode::document)
        : EditorHost(marked(withCaret).text, CodeLanguage::r, mode)
    {
        view->setCompletionProvider(provider.hook());
        select(marked(withCaret).selection);
        textView().setFocus();
    }
    CompletionController &completion() const
    {
        // The cast is unchecked and relies on the popup of this kind being a CompletionController.
        // Asking for it creates it if need be, so a test can query it before any list was shown.
        return *static_cast<CompletionController *>(session().popups().ensure(EditorPopupKind::completion));
    }
    // Asks at once, as Ctrl+Space does, and waits for the request.
    void ask()
    {
        QTest::keyClick(&textView(), Qt::Key_Space, Qt::ControlModifier);
        // Waits for an unanswered reply, so one left over from an earlier call would end the wait
        // at once. A test that asks twice has to take the first reply out before.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !provider.replies.isEmpty(); }, 2000));
    }
    QString text() const { return session().text(); }
    // The texts in the order the list offers them, after narrowing to the current word.
    QStringList shown() const
    {
        QStringList texts;
        for (const CompletionItem &item : completion().filtered())
            texts.append(item.text);
        return texts;
    }
};

CompletionItem item(const char *text, Kind kind = Kind::variable)
{
    return {QString::fromUtf8(text), kind, std::nullopt};
}

} // namespace

// Types at a marked caret and reads the delay of the scheduled request, so the table needs no
// waiting. A second part lets one delay run out and checks the line that is sent.
TEST(Completion, WhatTypingAsksForAndAfterHowLong)
{
    struct Case {
        const char *name;
        const char16_t *before;
        const char16_t *typed;
        int delay; // -1: no request
    };
    // A word needs three letters and must not start with a digit. A colon counts once it makes a
    // pair, and a parenthesis or comma counts inside a call, which neither if nor an arrow begins.
    // Strings and comments ask for nothing.
    const Case cases[] = {
        {"two letters", u"@", u"me", -1},
        {"the third letter", u"@", u"mea", CompletionController::wordDelayMs},
        {"a word starting with a digit", u"@", u"1ab", -1},
        {"a dollar sign", u"df@", u"$", CompletionController::operatorDelayMs},
        {"an at sign", u"obj@", u"@", CompletionController::operatorDelayMs},
        {"the second colon", u"stats:@", u":", CompletionController::operatorDelayMs},
        {"a single colon", u"stats@", u":", -1},
        {"a call's parenthesis", u"mean@", u"(", CompletionController::wordDelayMs},
        {"a comma in a call", u"f(a@)", u",", CompletionController::wordDelayMs},
        {"a parenthesis after if", u"if @", u"(", -1},
        {"a parenthesis after an arrow", u"x <- @", u"(", -1},
        {"inside a string", u"x <- \"@", u"mea", -1},
        {"inside a comment", u"# @", u"mea", -1},
        {"a space", u"mean@", u" ", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompletionHost host(QString::fromUtf16(c.before));
        QTest::keyClicks(&host.textView(), QString::fromUtf16(c.typed));
        EXPECT_EQ(host.completion().pendingDelay(), c.delay);
    }

    // The request goes out after the delay with the line up to the caret.
    CompletionHost host(QStringLiteral("x <- 1\ny <- @ + 2"));
    // Nothing may have been sent straight after typing, which shows that the delay is kept. The
    // line sent later leaves out both the line above and the " + 2" after the caret.
    QTest::keyClicks(&host.textView(), QStringLiteral("mea"));
    EXPECT_TRUE(host.provider.lines.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.provider.lines.isEmpty(); }, 2000));
    EXPECT_EQ(host.provider.lines, QStringList{QStringLiteral("y <- mea")});
}

// A reply opens the list only if the text, the caret and the latest request are still those it was
// asked for, and its token stands before the caret. Each block breaks one of these conditions; the
// last breaks none and shows that the same items would otherwise appear.
TEST(Completion, LateAndMismatchedAnswersAreDropped)
{
    const QList<CompletionItem> items{item("mean", Kind::function)};
    {
        SCOPED_TRACE("an edit in between");
        CompletionHost host(QStringLiteral("mea@"));
        host.ask();
        QTest::keyClicks(&host.textView(), QStringLiteral(" "));
        host.provider.answer(QStringLiteral("mea"), items);
        EXPECT_FALSE(host.completion().isVisible());
    }
    {
        SCOPED_TRACE("a caret move");
        CompletionHost host(QStringLiteral("mea@"));
        host.ask();
        // Moves the caret from 3 to 1 and leaves the text alone, so the caret by itself has to
        // make the reply stale.
        host.select({1, 0});
        host.provider.answer(QStringLiteral("mea"), items);
        EXPECT_FALSE(host.completion().isVisible());
    }
    {
        SCOPED_TRACE("a newer request");
        CompletionHost host(QStringLiteral("mea@"));
        host.ask();
        // Taking the first reply out keeps it for a late delivery and empties the list, so the
        // second ask() really waits for its own request.
        auto first = host.provider.replies.takeFirst();
        host.ask();
        first(CompletionResult{QStringLiteral("mea"), items});
        EXPECT_FALSE(host.completion().isVisible());
        host.provider.answer(QStringLiteral("mea"), items);
        EXPECT_TRUE(host.completion().isVisible());
    }
    {
        SCOPED_TRACE("a token that is not before the caret");
        CompletionHost host(QStringLiteral("mea@"));
        host.ask();
        // The token has the right length but differs from the text in its last letter, so
        // comparing lengths would not be enough.
        host.provider.answer(QStringLiteral("med"), items);
        EXPECT_FALSE(host.completion().isVisible());
        EXPECT_EQ(host.text(), QStringLiteral("mea"));
    }
    {
        SCOPED_TRACE("a fresh answer");
        CompletionHost host(QStringLiteral("x <- mea@"));
        host.ask();
        host.provider.answer(QStringLiteral("mea"), items);
        EXPECT_TRUE(host.completion().isVisible());
        // The anchor is where the token starts: caret 8 less the three letters of "mea".
        EXPECT_EQ(host.completion().anchor(), 5);
        EXPECT_TRUE(CompletionPanel::existing()->isVisible());
        // The panel is reached without naming an editor, so its owner tells whose list it is
        // showing.
        EXPECT_EQ(CompletionPanel::existing()->owner(), &host.completion());
    }
}

// Further typing filters the items already received. With "mea", "median" stays because m, e and a
// occur in it in that order, while "Mode" has no a and drops out.
TEST(Completion, NarrowsByPrefixThenBySubsequence)
{
    CompletionHost host(QStringLiteral("me@"));
    host.ask();
    host.provider.answer(QStringLiteral("me"), {item("mean"), item("median"), item("summary_mean"), item("Mode")});
    EXPECT_EQ(host.shown(), (QStringList{"mean", "median", "summary_mean", "Mode"})) << "the token as reported";
    QTest::keyClicks(&host.textView(), QStringLiteral("a"));
    EXPECT_EQ(host.shown(), (QStringList{"mean", "median", "summary_mean"}));
    EXPECT_EQ(host.completion().selectedIndex(), 0);
    // Going back to the reported token brings "Mode" back without another answer, so narrowing
    // must not discard items for good.
    QTest::keyClick(&host.textView(), Qt::Key_Backspace);
    EXPECT_EQ(host.shown(), (QStringList{"mean", "median", "summary_mean", "Mode"}));
    QTest::keyClicks(&host.textView(), QStringLiteral("zz"));
    EXPECT_FALSE(host.completion().isVisible()) << "nothing matches";

    // A character that cannot be in a name closes the list.
    CompletionHost other(QStringLiteral("me@"));
    other.ask();
    other.provider.answer(QStringLiteral("me"), {item("mean")});
    QTest::keyClicks(&other.textView(), QStringLiteral("+"));
    EXPECT_FALSE(other.completion().isVisible());
}

// The first part moves through an open list and closes it with Escape; the second accepts one item
// per case and compares text, caret and undo name.
TEST(Completion, KeysMoveAcceptAndClose)
{
    const QList<CompletionItem> items{item("mean", Kind::function), item("median", Kind::function),
                                      item("meas")};
    CompletionHost host(QStringLiteral("x <- me@"));
    host.ask();
    host.provider.answer(QStringLiteral("me"), items);
    QTest::keyClick(&host.textView(), Qt::Key_Up);
    EXPECT_EQ(host.completion().selectedIndex(), 0) << "Up stops at the first row";
    // Four steps for three rows, so the selection would pass the end or wrap around if it were not
    // held at row 2.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&host.textView(), Qt::Key_Down);
    EXPECT_EQ(host.completion().selectedIndex(), 2) << "Down stops at the last row";
    EXPECT_EQ(CompletionPanel::existing()->selectedRow(), 2);
    // While the list is open the arrow keys belong to it and must not reach the text, where they
    // would move the caret.
    EXPECT_EQ(host.session().selection(), (TextRange{7, 0})) << "the caret stayed";
    QTest::keyClick(&host.textView(), Qt::Key_Escape);
    EXPECT_FALSE(host.completion().isVisible());
    EXPECT_FALSE(CompletionPanel::existing()->isVisible());

    struct Case {
        const char *name;
        const char16_t *before;
        CompletionItem chosen;
        Qt::Key key;
        const char16_t *after;
    };
    // A function gets parentheses with the caret between them; where one already follows, the
    // caret steps behind it instead. An argument brings its own " = ", and for the column only
    // "al" after the dollar sign is replaced.
    const Case cases[] = {
        {"a function gets its parentheses", u"x <- me@", item("mean", Kind::function), Qt::Key_Return, u"x <- mean(@)"},
        {"but not a second one", u"x <- me@(1:3)", item("mean", Kind::function), Qt::Key_Tab, u"x <- mean(@1:3)"},
        {"an argument as spelled", u"mean(x, tr@", item("trim = ", Kind::argument), Qt::Key_Return,
         u"mean(x, trim = @"},
        {"a column", u"df$al@", item("alpha", Kind::column), Qt::Key_Backtab, u"df$alpha@"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompletionHost host(QString::fromUtf16(c.before));
        host.ask();
        const qint64 caret = host.session().selection().location;
        const qint64 lineStart = 0;
        const QString before = host.text().mid(lineStart, caret);
        // Finds the word before the caret as the last run of letters and dots. In "x <- me" the
        // last other character is the space at 4, so the token starts at 5; with no such
        // character, -1 + 1 gives the line start. The reply has to carry this token or the list
        // would not open.
        const qsizetype tokenStart = before.lastIndexOf(QRegularExpression(QStringLiteral("[^A-Za-z.]"))) + 1;
        host.provider.answer(before.mid(tokenStart), {c.chosen});
        ASSERT_TRUE(host.completion().isVisible());
        // Qt reports Shift+Tab as the Backtab key with Shift held, so the modifier goes with it.
        QTest::keyClick(&host.textView(), c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EditorHost::settle();
        const auto expected = marked(QString::fromUtf16(c.after));
        EXPECT_EQ(host.text(), expected.text);
        EXPECT_EQ(host.session().selection(), expected.selection);
        EXPECT_FALSE(host.completion().isVisible());
        EXPECT_EQ(host.session().undoNames().undoName(), QStringLiteral("Completion"));
    }
}

// Tab after a word asks first and indents only if a valid answer has nothing to offer. Where no
// completion applies, it indents straight away. The expected texts follow tab stops two columns
// apart: 3 goes to 4, 5 to 6 and 2 to 4.
TEST(Completion, TabAsksAtOnceAndFallsBackToASoftTab)
{
    {
        SCOPED_TRACE("Tab after a word asks without delay");
        CompletionHost host(QStringLiteral("pri@"));
        QTest::keyClick(&host.textView(), Qt::Key_Tab);
        // Zero means a request due at once, as opposed to -1 for none.
        EXPECT_EQ(host.completion().pendingDelay(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.provider.replies.isEmpty(); }, 2000));
        host.provider.answer(QStringLiteral("pri"), {});
        EXPECT_EQ(host.text(), QStringLiteral("pri ")) << "nothing to offer: a soft tab";
    }
    {
        SCOPED_TRACE("a mismatched answer adds no tab");
        CompletionHost host(QStringLiteral("pri@"));
        QTest::keyClick(&host.textView(), Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.provider.replies.isEmpty(); }, 2000));
        // This answer does not fit the text and is dropped altogether. It must not be taken for an
        // empty one, which would insert the soft tab.
        host.provider.answer(QStringLiteral("xyz"), {item("xyz")});
        EXPECT_EQ(host.text(), QStringLiteral("pri"));
    }
    {
        SCOPED_TRACE("Tab in a comment or after a space");
        CompletionHost comment(QStringLiteral("# pri@"));
        QTest::keyClick(&comment.textView(), Qt::Key_Tab);
        CompletionHost space(QStringLiteral("x @"));
        QTest::keyClick(&space.textView(), Qt::Key_Tab);
        // Gives a request that was wrongly scheduled without delay the chance to go out before the
        // lists are found empty.
        EditorHost::settle();
        EXPECT_TRUE(comment.provider.lines.isEmpty());
        EXPECT_TRUE(space.provider.lines.isEmpty());
        EXPECT_EQ(comment.text(), QStringLiteral("# pri "));
        EXPECT_EQ(space.text(), QStringLiteral("x   "));
    }
}

TEST(Completion, TheListClosesWithTheEditor)
{
    struct Case {
        const char *name;
        std::function<void(CompletionHost &)> act;
    };
    const Case cases[] = {
        {"scrolling", [](CompletionHost &host) { host.textView().verticalScrollBar()->setValue(10); }},
        {"losing the focus",
         [](CompletionHost &host) {
             // Sending the event directly keeps the case independent of how the platform's window
             // system hands out focus.
             QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
             QCoreApplication::sendEvent(&host.textView(), &out);
         }},
        {"the window going inactive",
         [](CompletionHost &host) {
             // Goes to the top-level window, not to the text view, so the popups have to be
             // watching the window to notice it.
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(host.view->window(), &deactivate);
         }},
        {"leaving the window", [](CompletionHost &host) { host.session().popups().watchWindow(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sixty lines in a view 120 pixels high leave room to scroll, which the first case needs
        // for its scroll bar value to take effect.
        CompletionHost host(test::numberedLines(60) + QStringLiteral("mea@"));
        host.view->resize(300, 120);
        EditorHost::settle();
        host.ask();
        host.provider.answer(QStringLiteral("mea"), {item("mean")});
        // The list has to be open at this point, or the checks after the action would pass without
        // showing anything.
        ASSERT_TRUE(host.completion().isVisible());
        c.act(host);
        EXPECT_FALSE(host.completion().isVisible());
        EXPECT_FALSE(CompletionPanel::existing()->isVisible());
    }
}

TEST(Completion, ThePanelIsAFloatingWindowThatTakesNoFocus)
{
    CompletionHost host(QStringLiteral("x <- mea@"));
    host.ask();
    host.provider.answer(QStringLiteral("mea"), {item("mean", Kind::function), item("meas")});
    CompletionPanel *panel = CompletionPanel::existing();
    // The panel may not exist until a list has been shown, so the pointer is tested before it is
    // used.
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->list()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(panel->windowHandle()->transientParent(), host.view->window()->windowHandle());
    // Under the caret's line, the row's text under the token.
    const QRect caret = *host.session().popups().screenRect({5, 0});
    // The bottom of a QRect is its last row of pixels, so 1 leads to the first row below the caret
    // and 3 is the gap.
    EXPECT_EQ(panel->geometry().top(), caret.bottom() + 1 + 3);
    // Offset 5 is the token's start. The panel begins 33 pixels to its left so that the row's text
    // lines up with it, but stays at least 4 pixels inside the usable area.
    EXPECT_EQ(panel->geometry().left(), std::max(caret.left() - 33, PopupGeometry::area(host.view->window()).left() + 4));

    // A click selects a row and the editor keeps the focus; a double click
    // accepts it.
    const QRect second = panel->list()->visualRect(panel->list()->model()->index(1, 0));
    // Clicks go to the viewport because visualRect() gives its rectangle in viewport coordinates.
    QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(host.completion().selectedIndex(), 1);
    EXPECT_TRUE(host.textView().hasFocus());
    QTest::mouseDClick(panel->list()->viewport(), Qt::LeftButton, {}, second.center());
    EditorHost::settle();
    // The second item is a variable, so it is inserted without parentheses.
    EXPECT_EQ(host.text(), QStringLiteral("x <- meas"));
}
