/*
 * Drives a find bar shown in a window above an editor and checks both ends: the bar's matches,
 * count text and query, and the editor's text, selection and highlights. A fixture struct wires
 * bar, target and editor together; the tests then act through the bar's setters, through key
 * events in its fields, or through the editor's own find action. The ranges expected when
 * stepping, replacing and searching hidden are offsets into one three-line text, so a change to
 * that text means recounting them. Tests that look at highlights show the bar first, because a
 * hidden bar marks nothing.
 */
#include "Views/FindBar/FindBar.h"

#include "Editor/EditorFindTarget.h"

#include "../../Editor/EditorTestHost.h"
#include "../../Screens.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

// An editor with its find bar above it, as a script tab and the console
// input place them.
struct FindHost {
    // The member order matters: `target` is built from `editor` and so follows it, and destruction
    // runs backwards, so the editor and its view go before `window` deletes the children it still
    // has. The bar is one of those children and outlives the target it points to.
    QWidget window;
    FindBar *bar;
    EditorHost editor;
    EditorFindTarget target{&editor.controller};

    explicit FindHost(const QString &text, EditorMode mode = EditorMode::document)
        : editor(text, CodeLanguage::r, mode)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new FindBar(&window);
        layout->addWidget(bar);
        layout->addWidget(editor.view.get());
        bar->setTarget(&target);
        window.resize(640, 300);
        window.show();
        // Key events, focus and layout need a window that is on screen, so the constructor returns
        // only after waiting for that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EditorHost::settle();
    }

    QString text() const { return editor.session().text(); }
    VeskTextView &textView() const { return editor.textView(); }
    TextRange selection() const { return editor.session().selection(); }
    QString selected() const { return text().mid(selection().location, selection().length); }
    QList<TextRange> highlights() const
    {
        // `value` gives an empty list when the style has no entry, so "nothing marked" can be
        // tested with `isEmpty`.
        return editor.textView().decorations().value(DecorationStyle::searchMatch);
    }
};

const QString fixture = QStringLiteral("Mean mean meaning\nx <- mean(y)\nMEAN");

} // namespace

TEST(FindBar, FindsWithItsOptions)
{
    // `found` holds the matched text in document order, so comparing it checks the number, the
    // order and the extent of the matches.
    struct Case {
        const char *name;
        QString query;
        bool matchCase, wholeWords, regularExpression;
        QStringList found;
    };
    // Plain "mean" finds the first four letters of "meaning", whole words leaves that word out,
    // and the pattern me\w+ takes all of it, which is why the third entry differs between these
    // rows.
    const Case cases[] = {
        {"any case, inside words", "mean", false, false, false, {"Mean", "mean", "mean", "mean", "MEAN"}},
        {"match case", "mean", true, false, false, {"mean", "mean", "mean"}},
        {"whole words", "mean", false, true, false, {"Mean", "mean", "mean", "MEAN"}},
        {"whole words, match case", "mean", true, true, false, {"mean", "mean"}},
        {"regular expression", "me\\w+", false, false, true, {"Mean", "mean", "meaning", "mean", "MEAN"}},
        {"a pattern read literally without the option", "mean(y)", false, false, false, {"mean(y)"}},
        {"nothing", "median", false, false, false, {}},
    };
    FindHost host(fixture);
    host.bar->showFind(false);
    // One host serves all the cases, so all three options are set every time; otherwise a row
    // would inherit them from the row before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.bar->setMatchCase(c.matchCase);
        host.bar->setWholeWords(c.wholeWords);
        host.bar->setRegularExpression(c.regularExpression);
        host.bar->setQuery(c.query);
        QStringList found;
        for (const TextRange &range : host.bar->matches())
            found << host.text().mid(range.location, range.length);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(host.highlights(), host.bar->matches());
        // No match is selected at this point, so the count is a plain total. With a match selected
        // it reads like "1 of 3", as the stepping test shows.
        EXPECT_EQ(host.bar->matchCountText(),
                  c.found.isEmpty() ? QStringLiteral("No matches")
                  : c.found.size() == 1 ? QStringLiteral("1 match")
                                        : QString::number(c.found.size()) + QStringLiteral(" matches"));
    }
    host.bar->setRegularExpression(true);
    // The group is left open, so the pattern cannot compile. The bar has to say so in place of "No
    // matches", and stepping has to report failure.
    host.bar->setQuery("mean(");
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("Invalid pattern"));
    EXPECT_TRUE(host.bar->matches().isEmpty());
    EXPECT_FALSE(host.bar->findNext());
}

TEST(FindBar, StepsThroughMatchesAndWrapsAround)
{
    FindHost host(fixture);
    // The empty selection at the start makes the first step land on match 1. With case matched,
    // the three matches are at 5, 10 and 23.
    host.editor.select({0, 0});
    host.bar->showFind(false);
    host.bar->setMatchCase(true);
    host.bar->setQuery("mean");
    ASSERT_EQ(host.bar->matches().size(), 3);
    QStringList counts;
    // Four steps over three matches: the fourth has to wrap from 23 back to 5.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(host.bar->findNext());
        EXPECT_EQ(host.selected(), QStringLiteral("mean"));
        counts << host.bar->matchCountText();
    }
    EXPECT_EQ(counts, (QStringList{"1 of 3", "2 of 3", "3 of 3", "1 of 3"}));
    ASSERT_TRUE(host.bar->findPrevious());
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("3 of 3"));
    ASSERT_TRUE(host.bar->findPrevious());
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("2 of 3"));

    // Return and Shift+Return in the field step too.
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return);
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("3 of 3"));
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("2 of 3"));

    // Typing searches as it goes, from where the selection starts.
    host.editor.select({18, 0});
    host.bar->searchField()->clear();
    // After "m" the selection is {23, 1}. Searching "me" from its start finds 23 again; searching
    // from its end would wrap to 5.
    QTest::keyClicks(host.bar->searchField(), "mea");
    EXPECT_EQ(host.selection(), (TextRange{23, 3}));
    QTest::keyClicks(host.bar->searchField(), "n(");
    EXPECT_EQ(host.selection(), (TextRange{23, 5}));
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("1 of 1"));
}

TEST(FindBar, ReplacesOneAndAllAsOneUndoStep)
{
    FindHost host(fixture);
    host.bar->showFind(true);
    EXPECT_TRUE(host.bar->replaceField()->isVisible());
    host.bar->setMatchCase(true);
    host.bar->setQuery("mean");
    host.bar->setReplacement("avg");

    // Without a selected match, Replace only finds the next one.
    host.editor.select({0, 0});
    // The caret at 0 covers no match, so this call moves to {5, 4} and leaves the text alone; the
    // second call does the replacing.
    host.bar->replaceCurrent();
    EXPECT_EQ(host.text(), fixture);
    EXPECT_EQ(host.selection(), (TextRange{5, 4}));
    host.bar->replaceCurrent();
    EXPECT_EQ(host.text(), QStringLiteral("Mean avg meaning\nx <- mean(y)\nMEAN"));
    EXPECT_EQ(host.selected(), QStringLiteral("mean"));
    // "avg" is one character shorter than "mean", so the "mean" inside "meaning" has moved from 10
    // to 9, and it is selected ready for the next replace.
    EXPECT_EQ(host.selection(), (TextRange{9, 4}));
    host.textView().undo();
    EXPECT_EQ(host.text(), fixture);

    host.bar->setMatchCase(false);
    host.bar->setWholeWords(true);
    // Ignoring case but asking for whole words replaces four matches and spares "meaning". A
    // single undo below has to bring all four back.
    host.bar->replaceAll();
    EXPECT_EQ(host.text(), QStringLiteral("avg avg meaning\nx <- avg(y)\navg"));
    EXPECT_EQ(host.editor.session().undoNames().undoName(), QStringLiteral("Replace All"));
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("No matches"));
    host.textView().undo();
    EXPECT_EQ(host.text(), fixture);

    // A regular expression's replacement is a template.
    host.bar->setWholeWords(false);
    host.bar->setRegularExpression(true);
    // The group captures "mean", so $1(z) becomes "mean(z)". Inserted literally, the replacement
    // would put "$1(z)" into the text.
    host.bar->setQuery("(\\w+)\\(y\\)");
    host.bar->setReplacement("$1(z)");
    host.bar->replaceAll();
    EXPECT_EQ(host.text(), QStringLiteral("Mean mean meaning\nx <- mean(z)\nMEAN"));
}

TEST(FindBar, TakesTheSelectionAndWorksWhileHidden)
{
    FindHost host(fixture);
    // "mean(y)" selected: the search text, escaped for a regular expression.
    host.editor.select({23, 7});
    host.bar->setRegularExpression(true);
    host.bar->perform(TextFinderAction::setSearchString);
    EXPECT_EQ(host.bar->query(), QStringLiteral("mean\\(y\\)"));
    EXPECT_TRUE(host.bar->isHidden());
    host.bar->setRegularExpression(false);
    host.editor.select({0, 4});
    host.bar->perform(TextFinderAction::setSearchString);
    EXPECT_EQ(host.bar->query(), QStringLiteral("Mean"));
    EXPECT_EQ(FindBar::sharedQuery(), QStringLiteral("Mean"));

    // Next and previous while hidden: the selection moves, nothing is marked.
    host.bar->perform(TextFinderAction::nextMatch);
    EXPECT_EQ(host.selection(), (TextRange{5, 4}));
    host.bar->perform(TextFinderAction::previousMatch);
    EXPECT_EQ(host.selection(), (TextRange{0, 4}));
    host.bar->perform(TextFinderAction::previousMatch);
    EXPECT_EQ(host.selection(), (TextRange{31, 4}));
    EXPECT_TRUE(host.bar->isHidden());
    EXPECT_TRUE(host.highlights().isEmpty());

    // Another find bar starts from the shared search text.
    FindHost other("MEAN and mean");
    // The query was set on the other host's bar, yet this one opens with "Mean" and finds both
    // words of its own text, at 0 and 9.
    other.bar->perform(TextFinderAction::showFindInterface);
    EXPECT_EQ(other.bar->query(), QStringLiteral("Mean"));
    EXPECT_EQ(other.bar->matches().size(), 2);
}

TEST(FindBar, TheEditorAsksAndEscapeGivesTheFocusBack)
{
    FindHost host(fixture, EditorMode::console);
    // A widget gets the keyboard focus only in an active window, and this test checks where the
    // focus goes.
    QApplication::setActiveWindow(&host.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    host.textView().performTextFinderAction(TextFinderAction::showReplaceInterface);
    EXPECT_TRUE(host.bar->isVisible());
    EXPECT_TRUE(host.bar->showsReplace());
    EXPECT_TRUE(host.bar->searchField()->hasFocus());
    QTest::keyClicks(host.bar->searchField(), "x");
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("1 of 1"));

    // Edits while the bar is shown are counted again.
    host.textView().setFocus();
    host.editor.select({host.text().size(), 0});
    QTest::keyClicks(&host.textView(), " x");
    // The count may follow the edit with a delay, so the test waits. The second "x" is at 36,
    // after the space added at the old end of 35.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.bar->matches().size() == 2; }));
    EXPECT_EQ(host.highlights().size(), 2);

    // Turned on so that the screens show an option in use; both matches are lower case and still
    // count.
    host.bar->setMatchCase(true);
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(host.window, "find-bar-console" + suffix); });
    host.bar->setMatchCase(false);

    host.bar->searchField()->setFocus();
    QTest::keyClick(host.bar->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(host.bar->isHidden());
    EXPECT_TRUE(host.textView().hasFocus());
    EXPECT_TRUE(host.highlights().isEmpty());

    host.textView().performTextFinderAction(TextFinderAction::showFindInterface);
    // The bar was last shown with its replace row, so asking for plain find has to take that row
    // away again.
    EXPECT_FALSE(host.bar->showsReplace());
    EXPECT_FALSE(host.bar->replaceField()->isVisible());
}

// A line the matcher gives up on is no line without a match: the count says
// so, in place of "No matches" or beside the matches found elsewhere.
TEST(FindBar, SaysWhenThePatternWasTooComplexForALine)
{
    // Long enough for the engine to give up, short enough for the editor
    // to lay out quickly.
    const QString monster(30'000, u'a');
    {
        FindHost host("x <- 1\n" + monster + "\n");
        host.bar->showFind(false);
        host.bar->setRegularExpression(true);
        // The nested choice lets a run of letters be split in a great many ways, which is what
        // exhausts the matcher on the long line. The first line has no "a" and gives no match
        // either.
        host.bar->setQuery("(a|aa)+$");
        EXPECT_TRUE(host.bar->matches().isEmpty());
        EXPECT_EQ(host.bar->tooComplexLines(), 1);
        EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("The pattern was too complex for 1 line"));
        // `findChild` returns the first label it meets, so another label placed ahead of the count
        // in the bar would break this check.
        const auto *count = host.bar->findChild<QLabel *>();
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->text(), QStringLiteral("The pattern was too complex for 1 line"));
        test::inBothAppearances([&](const QString &suffix) { test::saveScreen(host.window, "find-bar-too-complex" + suffix); });
        host.bar->setRegularExpression(false);
    }
    FindHost host("aa\n" + monster + "\nbaa");
    host.bar->showFind(false);
    host.bar->setRegularExpression(true);
    host.bar->setQuery("(a|aa)+$");
    // The long line covers 3 to 30,002, its newline is 30,003 and "b" is 30,004, which puts the
    // last "aa" at 30,005. The plus sign in the count tells that a line was given up on.
    EXPECT_EQ(host.bar->matches(), (QList<TextRange>{{0, 2}, {30'005, 2}}));
    EXPECT_EQ(host.bar->matchCountText(), QStringLiteral("2+ matches"));
    EXPECT_TRUE(host.bar->findNext());
    EXPECT_TRUE(host.bar->matchCountText().endsWith(QStringLiteral(" of 2+"))) << host.bar->matchCountText().toStdString();
    host.bar->setRegularExpression(false);
}
