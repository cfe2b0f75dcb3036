// The find bar's target in both places it serves, a script's tab and the
// console input, as the bar sees them: each operation of the interface run
// against each place, with the place's own owner of the text (the script,
// the console's input) following a replace.
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorFindTarget.h"
#include "Editor/EditorSession.h"
#include "Editor/FindTarget.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/FindBar/FindBar.h"

#include "WindowTestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// The replace and selection ranges below count from here: {5, 4} is the second word and {23, 4}
// the "mean" before "(y)".
const QString targetText = QStringLiteral("Mean mean meaning\nx <- mean(y)\nMEAN");

// One place a find bar serves, on screen.
struct Place {
    // Owns the place on screen. The raw pointers below, and the one captured by `view`, hold only
    // while this widget lives.
    std::unique_ptr<QWidget> widget;
    FindBar *bar = nullptr;
    FindTarget *target = nullptr;
    // Asked again at each use instead of being kept as a pointer, and `session` goes through it in
    // the same way.
    std::function<CodeEditorView *()> view;
    // The text as its owner keeps it.
    std::function<QString()> ownerText;

    // Null while the editor is out of its window, so callers need the target to be available
    // first.
    EditorSession *session() const { return view()->session(); }
};

struct PlaceKind {
    const char *name;
    // Builds a fresh place on each call, with `targetText` already in it, so that an operation
    // doesn't start from what the last one left.
    std::function<Place(Workspace &)> make;
};

const PlaceKind places[] = {
    {"script editor",
     [](Workspace &workspace) {
         std::shared_ptr<EditorDocument> script =
             workspace.documents().newScript(targetText, CodeLanguage::r, std::nullopt);
         auto editor = std::make_unique<ScriptEditor>(workspace, script);
         // Taken before the move below. Moving the `unique_ptr` hands over ownership but leaves
         // the object where it is, so the pointer stays good.
         ScriptEditor *shown = editor.get();
         Place place;
         place.bar = editor->findBar();
         place.target = place.bar->target();
         place.view = [shown] { return shown->editor(); };
         // The captured `shared_ptr` keeps the script alive for as long as the place can ask for
         // its text.
         place.ownerText = [script] { return script->text(); };
         place.widget = std::move(editor);
         return place;
     }},
    {"console input",
     [](Workspace &workspace) {
         // The input text belongs to the workspace's console session, which all the places share,
         // so it is set anew before the view is built.
         workspace.consoleSession().setInput(targetText);
         auto input = std::make_unique<ConsoleInput>(workspace, 12);
         ConsoleInput *shown = input.get();
         Place place;
         place.bar = input->findBar();
         place.target = place.bar->target();
         place.view = [shown] { return shown->editor(); };
         // Captures the workspace by reference, so a place must be gone before its workspace is.
         place.ownerText = [&workspace] { return workspace.consoleSession().input(); };
         place.widget = std::move(input);
         return place;
     }},
};

QList<TextRange> marked(const Place &place)
{
    return place.session()->textView()->decorations().value(DecorationStyle::searchMatch);
}

} // namespace

TEST(FindTarget, EachOperationInEachPlaceTheBarServes)
{
    struct Operation {
        const char *name;
        std::function<void(Place &)> run;
    };
    // Assertions that fail inside an operation return from that lambda alone, so the loop below
    // carries on with the next one.
    const Operation operations[] = {
        {"reads the text and the selection",
         [](Place &place) {
             EXPECT_TRUE(place.target->isAvailable());
             EXPECT_FALSE(place.target->isReadOnly());
             EXPECT_EQ(place.target->text(), targetText);
             place.session()->setSelection({5, 4});
             EXPECT_EQ(place.target->selection(), (TextRange{5, 4}));
         }},
        {"selects a match and tells of it",
         [](Place &place) {
             QSignalSpy told(place.target, &FindTarget::selectionChanged);
             place.target->selectMatch({23, 4});
             EXPECT_EQ(place.session()->selection(), (TextRange{23, 4}));
             // A lower bound: the target may tell of one selection more than once, and the bar
             // must cope with that.
             EXPECT_GE(told.count(), 1);
         }},
        {"marks the matches and clears them",
         [](Place &place) {
             place.target->setMatchHighlights({{0, 4}, {5, 4}});
             EXPECT_EQ(marked(place), (QList<TextRange>{{0, 4}, {5, 4}}));
             place.target->setMatchHighlights({});
             EXPECT_TRUE(marked(place).isEmpty());
         }},
        {"replaces as one undo step that its owner sees",
         [](Place &place) {
             const QString replaced = QStringLiteral("Mean avg meaning\nx <- avg(y)\nMEAN");
             QSignalSpy told(place.target, &FindTarget::textChanged);
             // Both ranges count in the text before the replace. Once the first "mean" is "avg"
             // the second has moved to 22, so applying {23, 4} one after the other without a
             // correction would cut the wrong characters.
             place.target->replace({{{5, 4}, QStringLiteral("avg")}, {{23, 4}, QStringLiteral("avg")}},
                                   QStringLiteral("Replace All"));
             EXPECT_EQ(place.target->text(), replaced);
             EXPECT_GE(told.count(), 1);
             // The owner keeps its own copy of the text, so the change is flushed out of the
             // session and then waited for.
             place.session()->flushPendingChanges();
             EXPECT_TRUE(waitUntil([&] { return place.ownerText() == replaced; })) << place.ownerText().toStdString();
             EXPECT_EQ(place.session()->undoNames().undoName(), QStringLiteral("Replace All"));
             // One undo has to restore both words, and the owner has to follow the undo just as it
             // followed the replace.
             place.session()->textView()->undo();
             place.session()->flushPendingChanges();
             EXPECT_EQ(place.target->text(), targetText);
             EXPECT_TRUE(waitUntil([&] { return place.ownerText() == targetText; }));
         }},
        {"passes on the editor's find keys",
         [](Place &place) {
             QList<TextFinderAction> asked;
             QObject::connect(place.target, &FindTarget::actionRequested,
                              [&asked](TextFinderAction action) { asked.append(action); });
             place.session()->textView()->performTextFinderAction(TextFinderAction::previousMatch);
             EXPECT_EQ(asked, QList<TextFinderAction>{TextFinderAction::previousMatch});
         }},
        {"gives the focus back to the text",
         [](Place &place) {
             QApplication::setActiveWindow(place.widget.get());
             ASSERT_TRUE(QTest::qWaitForWindowActive(place.widget.get()));
             // Moves the focus to the search field first; without this the text might have it
             // already and the check below would prove nothing.
             place.bar->showFind(false);
             ASSERT_TRUE(waitUntil([&] { return place.bar->searchField()->hasFocus(); }));
             place.target->focus();
             EXPECT_TRUE(waitUntil([&] { return place.session()->textView()->hasFocus(); }));
         }},
        {"goes with its editor, changing nothing meanwhile, and comes back with it",
         [](Place &place) {
             QSignalSpy told(place.target, &FindTarget::availabilityChanged);
             // Taken out of its window, the editor goes as a closed tab's does.
             CodeEditorView *view = place.view();
             // Kept before the editor is detached, since `parentWidget` is null afterwards and the
             // editor has to go back to the same place.
             QWidget *parent = view->parentWidget();
             view->setParent(nullptr);
             // The calls below are meant for a target without a session, so the test stops here if
             // there still is one.
             ASSERT_EQ(view->session(), nullptr);
             EXPECT_EQ(told.count(), 1);
             EXPECT_FALSE(place.target->isAvailable());
             EXPECT_TRUE(place.target->isReadOnly());
             EXPECT_EQ(place.target->text(), QString());
             // With no editor behind it, the target has to ignore all four calls; the owner's text
             // is compared afterwards to show that the replace went nowhere.
             place.target->selectMatch({0, 4});
             place.target->setMatchHighlights({{0, 4}});
             place.target->replace({{{0, 4}, QStringLiteral("x")}}, QStringLiteral("Replace"));
             place.target->focus();
             EXPECT_EQ(place.ownerText(), targetText);
             view->setParent(parent);
             // `setParent` hides a widget, so it has to be shown again explicitly.
             view->show();
             ASSERT_TRUE(waitUntil([&] { return place.target->isAvailable(); }));
             // At least one signal for going and one for coming back.
             EXPECT_GE(told.count(), 2);
             EXPECT_EQ(place.target->text(), targetText);
             // The highlight asked for while the editor was away was dropped, not saved up for its
             // return.
             EXPECT_TRUE(marked(place).isEmpty());
         }},
    };
    WindowTestKit kit;
    std::unique_ptr<Workspace> workspace = kit.workspace();
    // Two places by seven operations make fourteen runs, all in one workspace. Each place is
    // destroyed at the end of its run, before the next is made.
    for (const PlaceKind &kind : places) {
        for (const Operation &operation : operations) {
            SCOPED_TRACE(std::string(kind.name) + ": " + operation.name);
            Place place = kind.make(*workspace);
            place.widget->resize(640, 300);
            place.widget->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(place.widget.get()));
            // An exposed window doesn't yet mean that the editor has its session, so the target is
            // waited for separately.
            ASSERT_TRUE(waitUntil([&] { return place.target->isAvailable(); }));
            operation.run(place);
        }
    }
}

// The bar over a target that goes: nothing left to find, and no crash;
// nor when the target is the bar's own child and goes with it.
TEST(FindTarget, ABarOutlivesItsTargetAndATargetItsBar)
{
    WindowTestKit kit;
    std::unique_ptr<Workspace> workspace = kit.workspace();
    // The first entry of `places` is the script editor; reordering that table changes what this
    // test covers.
    Place place = places[0].make(*workspace);
    place.widget->resize(640, 300);
    place.widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(place.widget.get()));
    FindBar *bar = place.bar;
    bar->showFind(true);
    bar->setQuery(QStringLiteral("mean"));
    // Five with case ignored and parts of words counted: 0, 5, 10, 23 and 31.
    ASSERT_EQ(bar->matches().size(), 5);
    // `place.target` dangles from here on, so the rest goes through the bar and the session.
    delete place.target;
    EXPECT_EQ(bar->target(), nullptr);
    EXPECT_TRUE(bar->matches().isEmpty());
    EXPECT_FALSE(bar->findNext());
    bar->replaceAll();
    EXPECT_EQ(place.session()->text(), targetText);

    auto *own = new FindBar(place.widget.get());
    // The bar is the target's parent. Deleting the bar runs its own destructor first and deletes
    // its children after that, so the target's end must not reach back into a bar that is already
    // half gone.
    own->setTarget(new EditorFindTarget(place.view()->controller(), own));
    own->showFind(false);
    delete own;
}
