// A conversation on screen: approval cards, the composer and the
// transcript, over conversations driven by the scripted CLI or rebuilt
// from saved records, with their screens in both appearances.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AgentStatement.h"
#include "Views/Assistant/ApprovalCard.h"
#include "Views/Assistant/ApprovalCodeField.h"
#include "Views/Assistant/AssistantHeader.h"
#include "Views/Assistant/AssistantPane.h"
#include "Views/Assistant/AttachmentChip.h"
#include "Views/Assistant/Composer.h"
#include "Views/Assistant/ComposerField.h"
#include "Views/Assistant/EntryView.h"
#include "Agents/MarkdownBlocks.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ThreadIntro.h"
#include "Views/Assistant/ThreadView.h"
#include "Views/Assistant/ToolCallRow.h"
#include "Agents/AgentModels.h"
#include "Console/ConsoleModel.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Keys/KeyBindings.h"
#include "Panes/DocumentStore.h"
#include "Panes/PlotStore.h"
#include "Views/Controls/ConsoleTextView.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "TestSupport.h"
#include "../../Screens.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;
using SE = StoredConversation::Entry;

namespace {

// Takes the first visible message box among the application's top-level windows. A box that has
// been closed may still exist for a while, so visibility and not existence is the test; answer()
// relies on this to see a box go away.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Answers an open box by button role: `act` true clicks the destructive button, `act` false the
// others, so it suits a box with one destructive button and one way out. The ASSERTs return from
// this helper alone; after a failure here the calling test goes on.
void answer(QMessageBox *box, bool act)
{
    ASSERT_NE(box, nullptr);
    for (QAbstractButton *button : box->buttons()) {
        if ((box->buttonRole(button) == QMessageBox::DestructiveRole) == act)
            button->click();
    }
    // Waits until the box is gone, so a caller can check the effect of the answer, or open the
    // next box, on the line that follows.
    ASSERT_TRUE(waitUntil([] { return openBox() == nullptr; }));
}

// Writes the script for the fake CLI as JSON text: the init line at the start, then the given
// turns in order, and a bare result as the reply to an interrupt. The streamed conversation, for
// example, passes three turns for its three messages.
QString scenario(const JSONValue::Array &turns)
{
    return JSONValue::object({{"start", JSONValue::array({L::init()})}, {"turns", turns},
                              {"interrupt", L::turn({L::result()})}})
        .serializedText();
}

// An approval the test answers: the code to run, or none.
struct Request {
    // Two levels, since "no answer yet" and "answered without code" differ: the outer optional is
    // empty while the card waits, and a skip sets it to an inner nullopt.
    std::optional<std::optional<QString>> answer;
    QUuid id;

    // Asks the thread for an approval and takes the id from its last entry, so request() has to
    // append its entry at the end before it returns. The callback keeps `this`: a Request must
    // stay where it was built, neither copied nor moved, for as long as an answer can still come.
    Request(AgentThread &thread, AgentApproval::Kind kind, const QString &code,
            const std::optional<QString> &purpose = std::nullopt)
    {
        thread.approvals().request(kind, code, purpose, nullptr, [this](const std::optional<QString> &c) { answer = c; });
        id = thread.entries().last().get<AgentEntry::Approval>()->approval.id;
    }
    // Turns the event loop until the callback has run, because the answer can arrive after the
    // card already shows its decision. Once this returns true, `*answer` may be read.
    bool answered() { return waitUntil([this] { return answer.has_value(); }); }
};

// Finds the card by approval id in the view's present rows, or returns null. The tests look a card
// up again after a decision and do not go on with the old pointer, since the decided card shows
// other widgets than the pending one.
ApprovalCard *cardOf(ThreadView &view, const QUuid &approval)
{
    for (EntryView *row : view.rows()) {
        if (ApprovalCard *card = row->approvalCard(); card && card->approval().id == approval)
            return card;
    }
    return nullptr;
}

// The texts of the user's messages in the order of the entries, with replies, tools and approvals
// left out. An empty list therefore shows that a key press sent nothing.
QStringList userTexts(const AgentThread &thread)
{
    QStringList texts;
    for (const AgentEntry &entry : thread.entries()) {
        if (const auto *user = entry.get<AgentEntry::User>())
            texts << user->text;
    }
    return texts;
}

// A window of its own, active, so shortcuts and focus behave as on screen.
// The content stays the caller's.
struct Shown {
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // Turns null if the caller's widget dies before the window, so the destructor does not touch a
    // dead widget.
    QPointer<QWidget> content;

    // Takes the content out of the window before the members are destroyed. A QWidget deletes its
    // children, and the content is usually a local of the test, so leaving it inside would delete
    // it here and once more at the end of its own scope.
    ~Shown()
    {
        if (content)
            content->setParent(nullptr);
    }
    // Adding the content to the layout makes it a child of the window. The constructor returns
    // after the window is active and one round of events has been handled, so first layout and
    // focus changes have had their chance to happen.
    Shown(QWidget *shown, QSize size) : content(shown)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shown);
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }
};

// Holds a bold word, inline code, a table and a fenced block, so one reply exercises several kinds
// of Markdown. Cut into sevens it starts "Here is", " the **", "summary", "** of `": marks open in
// one piece and close in a later one.
const QString streamedReply = QStringLiteral(
    "Here is the **summary** of `mtcars`:\n"
    "\n"
    "| cyl | n | mpg |\n"
    "|---|---:|---:|\n"
    "| 4 | 11 | 26.7 |\n"
    "| 6 | 7 | 19.7 |\n"
    "| 8 | 14 | 15.1 |\n"
    "\n"
    "```r\n"
    "aggregate(mpg ~ cyl, data = mtcars, FUN = mean)\n"
    "```\n"
    "\n"
    "Cars with more cylinders use more fuel.");

// The reply in pieces of `size` characters.
JSONValue::Array deltas(const QString &text, int size)
{
    // The message start comes first, then one delta for each piece. `mid` stops at the end of the
    // text, so ten characters with size 7 give pieces of 7 and 3, and an empty text gives the
    // start line alone. `size` must be above zero or the loop would not advance.
    JSONValue::Array lines{L::messageStart()};
    for (qsizetype at = 0; at < text.size(); at += size)
        lines.append(L::delta(text.mid(at, size)));
    return lines;
}

// A saved conversation of the analyst with the given entries and a new id on every call, so two
// records never stand for the same conversation. Without a model or a cost the footer has nothing
// to show for them.
StoredConversation record(const QList<SE> &entries, const std::optional<QString> &model = std::nullopt,
                          double cost = 0)
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = AgentProfile::analyst().id;
    stored.title = "Fuel economy";
    stored.created = stored.updated = QDateTime::currentDateTimeUtc();
    stored.model = model;
    // The cost goes in as money spent earlier, before the thread is rebuilt from this record.
    stored.cost.earlier = cost;
    stored.entries = entries;
    return stored;
}

// A finished tool call for a saved record. The id is made from the name, "t-run_r_code" for
// instance, so one record should hold each tool name once or two calls would share an id.
StoredConversation::ToolCall toolCall(const QString &name, const JSONValue &input, const QString &result)
{
    StoredConversation::ToolCall call;
    call.id = "t-" + name;
    call.name = name;
    call.input = input;
    call.status = StoredConversation::ToolCall::Status::Done;
    call.result = result;
    return call;
}

} // namespace

TEST(ApprovalCard, LineCountAndScrollHint)
{
    // A final newline ends the last line and does not begin another: "a\n" counts 1, while "a\n\n"
    // counts 2 for the empty line in between. Empty code still counts as one line.
    const struct {
        const char *code;
        qsizetype lines;
    } counts[] = {{"", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n", 2}, {"a\nb\nc\n", 3}};
    for (const auto &c : counts)
        EXPECT_EQ(ApprovalCard::lineCount(QString::fromUtf8(c.code)), c.lines) << c.code;

    // Many lines scroll before any layout; one long line only once the
    // width is known, and then with the singular.
    EXPECT_TRUE(ApprovalCard::codeScrolls(QString("x\n").repeated(40), 0));
    // 2200 characters without a newline, 200 times the 11 of the pattern; the "%1" is never filled
    // in and is just text. By line count this would fit, so only wrapping can make it scroll.
    const QString longLine = QString("value_%1 + ").repeated(200);
    // A width of 0 stands for a card not laid out yet, where nothing can be said about wrapping.
    EXPECT_FALSE(ApprovalCard::codeScrolls(longLine, 0));
    EXPECT_TRUE(ApprovalCard::codeScrolls(longLine, 300));
    EXPECT_FALSE(ApprovalCard::codeScrolls("x <- 1", 300));
    EXPECT_EQ(ApprovalCard::scrollHint(1), "1 line \u00B7 scroll to review");
    EXPECT_EQ(ApprovalCard::scrollHint(12), "12 lines \u00B7 scroll to review");

    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    Request wrapped(*thread, AgentApproval::Kind::RunCode, longLine);
    ThreadView view(*kit.workspace, *thread, nullptr);
    // Narrow enough for the long line to wrap far past the editor's largest height.
    Shown shown(&view, {360, 700});
    ApprovalCard *card = cardOf(view, wrapped.id);
    ASSERT_NE(card, nullptr);
    // The hint depends on the laid-out width, so it may come some events after the card does.
    ASSERT_TRUE(waitUntil([&] { return card->showsHint(); }));
    EXPECT_EQ(card->hint()->text(), "1 line \u00B7 scroll to review");
    EXPECT_LE(card->editor()->height(), ApprovalCard::editorMaximumHeight);
    // The height may end a little under the maximum, but by no more than 20 pixels; a larger gap
    // would mean that the editor stopped growing too early.
    EXPECT_GE(card->editor()->height(), ApprovalCard::editorMaximumHeight - 20);
    // The change back to short code takes effect at once: no events are handled between the new
    // text and the checks of hint and height.
    card->editor()->setPlainText("x <- 1");
    EXPECT_FALSE(card->showsHint());
    EXPECT_EQ(card->editor()->height(), ApprovalCard::editorMinimumHeight);
}

TEST(ApprovalCard, DecisionsEditsAndTheAutoRunBox)
{
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    // Keeps typed code by approval id, outside the cards, and outlives the view that writes to it.
    // An entry is made as the text changes and is gone once the card is decided.
    ApprovalEdits edits;
    ThreadView view(*kit.workspace, *thread, &edits);
    Shown shown(&view, {380, 900});

    // Edited code goes as typed, untrimmed; the decided card shows it.
    Request edited(*thread, AgentApproval::Kind::RunCode, "x <- 1", QStringLiteral("Sets x."));
    ApprovalCard *card = cardOf(view, edited.id);
    ASSERT_NE(card, nullptr);
    // The purpose of run code is shown by an AgentStatement; the install card further down uses a
    // plain label in its place.
    EXPECT_NE(qobject_cast<AgentStatement *>(card->purposeView()), nullptr);
    EXPECT_EQ(card->runButton()->toolTip(), "Run in your session (Alt+Return)");
    card->editor()->setPlainText("  x <- 2\n");
    EXPECT_EQ(edits.edit(edited.id), "  x <- 2\n");
    card->runButton()->click();
    ASSERT_TRUE(edited.answered());
    EXPECT_EQ(*edited.answer, "  x <- 2\n");
    // Looked up again, as the decision exchanges the editor for read-only code and an outcome
    // line.
    card = cardOf(view, edited.id);
    ASSERT_NE(card->outcome(), nullptr);
    EXPECT_EQ(card->outcome()->text(), "Running\u2026");
    EXPECT_EQ(card->readOnlyCode()->plainText(), "  x <- 2\n");
    EXPECT_EQ(edits.size(), 0);
    // The run's end, as the tool reports it.
    thread->approvals().reportRun(edited.id, std::nullopt);
    EXPECT_EQ(cardOf(view, edited.id)->outcome()->text(), "Ran in your session");
    // A later report replaces the earlier one on the same card. No error means that the run
    // succeeded; a text becomes the "Failed:" line.
    thread->approvals().reportRun(edited.id, QStringLiteral("object 'q' not found"));
    EXPECT_EQ(cardOf(view, edited.id)->outcome()->text(), "Failed: object 'q' not found");

    // Unchanged code is no edit; Skip never sends one.
    Request plain(*thread, AgentApproval::Kind::RunCode, "y <- 1");
    cardOf(view, plain.id)->approve();
    ASSERT_TRUE(plain.answered());
    EXPECT_EQ(*plain.answer, "y <- 1");
    // The typed "z <- 99" must reach neither the answer nor the approval: a skip answers with no
    // code, and the decided card goes back to the "z <- 1" that was asked for.
    Request skipped(*thread, AgentApproval::Kind::RunCode, "z <- 1");
    card = cardOf(view, skipped.id);
    card->editor()->setPlainText("z <- 99");
    card->skipButton()->click();
    ASSERT_TRUE(skipped.answered());
    EXPECT_EQ(*skipped.answer, std::nullopt);
    card = cardOf(view, skipped.id);
    EXPECT_EQ(card->approval().code, "z <- 1");
    EXPECT_EQ(card->outcome()->text(), "Skipped");

    // Blank run code cannot be approved until code is typed.
    Request blank(*thread, AgentApproval::Kind::RunCode, "  \n\t\n");
    card = cardOf(view, blank.id);
    EXPECT_FALSE(card->runButton()->isEnabled());
    // The refusal sits in approve() as well as in the disabled button, so a way in that does not
    // use the button, such as the shortcut, cannot run blank code either.
    EXPECT_FALSE(card->approve());
    card->editor()->setPlainText("1");
    EXPECT_TRUE(card->runButton()->isEnabled());

    // The Auto-run box: cancelled stays off, confirmed turns on, off at once.
    QCheckBox *box = card->autoRunBox();
    ASSERT_NE(box, nullptr);
    // A click opens the question and leaves the box unchecked; the tick follows the thread's
    // setting and not the click, so cancelling has nothing to undo.
    box->click();
    EXPECT_FALSE(box->isChecked());
    answer(openBox(), false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(thread->autoRun());
    box->click();
    EXPECT_FALSE(box->isChecked());
    answer(openBox(), true);
    EXPECT_TRUE(thread->autoRun());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(card->approval().decision, AgentApproval::Decision::Pending) << "the card on screen still waits";
    // Turning Auto-run off asks nothing: no message box may be open after the click, and the
    // thread and the tick change together.
    box->click();
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(thread->autoRun());
    EXPECT_FALSE(box->isChecked());
    card->skip();
    ASSERT_TRUE(blank.answered());

    // An install: read-only even while pending, no box, Install enabled
    // with empty code, the purpose as plain text.
    Request install(*thread, AgentApproval::Kind::Install, "", QStringLiteral("Needs <b>dplyr</b>."));
    card = cardOf(view, install.id);
    EXPECT_EQ(card->editor(), nullptr);
    EXPECT_NE(card->readOnlyCode(), nullptr);
    EXPECT_EQ(card->autoRunBox(), nullptr);
    EXPECT_EQ(card->runButton()->text(), "Install");
    EXPECT_EQ(card->runButton()->toolTip(), "Install (Alt+Return)");
    EXPECT_TRUE(card->runButton()->isEnabled());
    auto *purpose = qobject_cast<QLabel *>(card->purposeView());
    ASSERT_NE(purpose, nullptr);
    EXPECT_EQ(purpose->textFormat(), Qt::PlainText);
    card->runButton()->click();
    // Decided, not yet under way; then under way; then what R said.
    EXPECT_EQ(cardOf(view, install.id)->outcome()->text(), "Approved");
    ASSERT_TRUE(install.answered());
    EXPECT_EQ(cardOf(view, install.id)->outcome()->text(), "Installing\u2026");
    thread->approvals().reportRun(install.id, QStringLiteral("package \u2018nope\u2019 is not available for this version of R"));
    EXPECT_EQ(cardOf(view, install.id)->outcome()->text(),
              "Not installed: package \u2018nope\u2019 is not available for this version of R");
    // A skipped card takes no run's report.
    thread->approvals().reportRun(skipped.id, std::nullopt);
    EXPECT_EQ(cardOf(view, skipped.id)->outcome()->text(), "Skipped");
}

TEST(ApprovalCard, TheShortcutApprovesOnlyTheOldestCardOnceSeenAndEditsSurviveSwitching)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    AgentThread *first = hub.newThread(AgentProfile::analyst());
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {380, 420});
    ASSERT_NE(pane.threadView(), nullptr);
    // With no card waiting the shortcut must be off, or it would take Alt+Return away from the
    // composer.
    EXPECT_FALSE(pane.approveShortcut()->isEnabled());

    // Fourteen lines and a last one of its own make each card 15 lines long, so two of them cannot
    // both be in view in a pane 420 pixels high.
    const QString tall = QString("step()\n").repeated(14);
    Request oldest(*first, AgentApproval::Kind::RunCode, tall + "oldest()");
    Request newer(*first, AgentApproval::Kind::RunCode, tall + "newer()");
    EXPECT_TRUE(pane.approveShortcut()->isEnabled());
    ThreadView *view = pane.threadView();
    ApprovalCard *old = cardOf(*view, oldest.id);
    QCoreApplication::processEvents();
    QScrollBar *bar = view->transcript()->verticalScrollBar();
    // Waits for the transcript to overflow and reach its end. Before that the older card could
    // still be in view, and the first press would then approve it at once.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    ASSERT_FALSE(view->isInView(old)) << "the transcript follows its bottom: the newer card";

    // The composer has the focus; the first press only shows the card.
    ComposerField *field = view->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The key goes to the composer's field, where Alt+Return would send a message if no card
    // waited. The first press must bring the oldest card into view and decide nothing, so that no
    // code is approved unseen.
    QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isInView(old));
    EXPECT_FALSE(oldest.answer.has_value());
    EXPECT_FALSE(newer.answer.has_value());
    EXPECT_TRUE(userTexts(*first).isEmpty()) << "Alt+Return is the card's while one waits";
    // The same key again, now with the card in view, approves it. The newer card stays pending, so
    // one press never decides two.
    QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(oldest.answered());
    QCoreApplication::processEvents();
    EXPECT_FALSE(newer.answer.has_value());
    EXPECT_EQ(cardOf(*view, newer.id)->approval().decision, AgentApproval::Decision::Pending);

    // An edit of the newer card survives another conversation shown in
    // between.
    cardOf(*view, newer.id)->editor()->setPlainText("mine()");
    // A new conversation becomes the selected one by itself, and the pane follows it. The wait
    // checks the pointer too, since there may be no view during the change.
    AgentThread *second = hub.newThread(AgentProfile::tutor());
    ASSERT_TRUE(waitUntil([&] { return pane.threadView() && pane.threadView()->thread() == second; }));
    EXPECT_FALSE(pane.approveShortcut()->isEnabled());
    hub.setSelectedThreadID(first->id());
    ASSERT_TRUE(waitUntil([&] { return pane.threadView() && pane.threadView()->thread() == first; }));
    // Goes through the pane and not through `view`, because the switch may have put another
    // ThreadView in its place. The text can then come only from edits kept outside the card.
    ApprovalCard *back = cardOf(*pane.threadView(), newer.id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->editor()->toPlainText(), "mine()");
    back->approve();
    ASSERT_TRUE(newer.answered());
    EXPECT_EQ(*newer.answer, "mine()");
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.approveShortcut()->isEnabled());

    // A card that has just come, not yet placed by a turn of the event
    // loop, is where the followed bottom puts it: the first press approves.
    QCoreApplication::processEvents();
    Request fresh(*first, AgentApproval::Kind::RunCode, "fresh()");
    EXPECT_TRUE(pane.approveShortcut()->isEnabled());
    // Called directly, with no events handled since the request, so the view has to judge the new
    // card's place without a finished layout.
    pane.threadView()->approveOldest();
    // The decision is on the card as soon as the call returns; the requester's answer needs the
    // event loop, hence the wait after it.
    EXPECT_EQ(cardOf(*pane.threadView(), fresh.id)->approval().decision, AgentApproval::Decision::Approved);
    ASSERT_TRUE(fresh.answered());
    EXPECT_EQ(*fresh.answer, "fresh()");
}

// Each new card is approved by the next press, after a card decided by a
// click or with the focus in the card's code; and a card whose frame the
// transcript's edge cuts, its code and Run button on screen, is approved
// by the first press.
TEST(ApprovalCard, TheShortcutApprovesOnEveryPressWithTheCardOnScreen)
{
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {280, 520});
    ASSERT_TRUE(waitUntil([&] { return pane.threadView() && pane.threadView()->composer()->field()->hasFocus(); }));
    // Seven cards in a cycle of three: 0, 3 and 6 press the shortcut with the focus where it was
    // left, 1 and 4 click Run, and 2 and 5 click into the code before the shortcut. Each way is
    // thus followed by another, and press 3 starts from whatever focus remains after an approval
    // made inside the code.
    for (int press = 0; press < 7; ++press) {
        SCOPED_TRACE(press);
        Request request(*thread, AgentApproval::Kind::RunCode, QStringLiteral("step(%1)").arg(press));
        QCoreApplication::processEvents();
        // Deciding a card removes the editor or button that had the focus. The focus must then
        // land elsewhere in the pane, or the next key press would not reach the shortcut.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && pane.isAncestorOf(focused)) << "the pane lost the focus";
        ApprovalCard *card = cardOf(*pane.threadView(), request.id);
        if (press % 3 == 1) {
            QTest::mouseClick(card->runButton(), Qt::LeftButton);
        } else {
            // Also with the focus in the card's code, as after reading it.
            if (press % 3 == 2)
                QTest::mouseClick(card->editor()->viewport(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::AltModifier);
        }
        ASSERT_TRUE(request.answered());
        EXPECT_EQ(*request.answer, QStringLiteral("step(%1)").arg(press));
    }

    Request cut(*thread, AgentApproval::Kind::RunCode, QStringLiteral("cut()"));
    ThreadView *view = pane.threadView();
    // Several rounds of events let the card's layout and the scroll to the bottom settle before
    // positions are measured.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    ApprovalCard *card = cardOf(*view, cut.id);
    QScrollBar *bar = view->transcript()->verticalScrollBar();
    const QWidget *content = view->transcript()->widget();
    // Both edges are measured in the coordinates of the scrolled content, so they do not change
    // with the scroll bar and can be turned straight into a scroll value.
    const int cardBottom = card->mapTo(content, QPoint(0, card->height())).y();
    const int runBottom = card->runButton()->mapTo(content, QPoint(0, card->runButton()->height())).y();
    // The strip under the button must be at least 3 pixels, so that half of it, rounded down,
    // still cuts off one.
    ASSERT_GT(cardBottom - runBottom, 2) << "the card has a frame below its button";
    ASSERT_GT(bar->maximum(), 0);
    // Puts the lower edge of the viewport halfway down the strip under the Run button. With the
    // card ending at 600, the button at 588 and a viewport of 400, the value is 600 - 6 - 400 =
    // 194 and the edge falls at 594: button visible, frame cut.
    bar->setValue(cardBottom - (cardBottom - runBottom) / 2 - view->transcript()->viewport()->height());
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->isInView(card)) << "the frame is cut";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(cut.answered());
}

TEST(Composer, SendEnablementAndReturnKeys)
{
    // The turns are empty, so no result line ends them. The thread stays busy from the first
    // message on, which the checks of Stop and of sending while busy need.
    AgentTestKit kit(scenario({L::turn({}), L::turn({}), L::turn({})}));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    Composer composer(*kit.workspace, *thread);
    Shown shown(&composer, {380, 160});
    // The window's run commands, as the menus hold them.
    int runs = 0;
    for (KeyCommand command : {KeyCommand::runLineOrSelection, KeyCommand::runSection, KeyCommand::runAll}) {
        auto *action = new QAction(&shown.window);
        action->setShortcuts(KeyBindings::sequences(command));
        QObject::connect(action, &QAction::triggered, [&runs] { ++runs; });
        shown.window.addAction(action);
    }
    ComposerField *field = composer.field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->placeholderText(), "Message Analyst");

    // Text other than blanks, or a chip alone, is enough to send. The chips row is hidden whenever
    // there is no chip.
    const struct {
        const char *name;
        QString draft;
        int chips;
        bool enabled;
    } cases[] = {
        {"empty", "", 0, false},
        {"blanks alone", "  \n\t ", 0, false},
        {"a chip with no text", "", 1, true},
        {"text", "hi", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        thread->setDraft(c.draft);
        QList<AgentAttachment> chips;
        for (int i = 0; i < c.chips; ++i)
            chips << AgentAttachment{QUuid::createUuid(), AgentAttachment::Code{QString(), "a.R"}};
        thread->setAttachments(chips);
        EXPECT_EQ(field->toPlainText(), c.draft);
        EXPECT_EQ(composer.sendButton()->isEnabled(), c.enabled);
        EXPECT_EQ(composer.chipsRow()->isHidden(), c.chips == 0);
    }
    // The chips must go first: with one left, a blank draft could be sent and the next check would
    // mean nothing.
    thread->setAttachments({});

    // Return with a blank draft: consumed, nothing sent, no new line.
    thread->setDraft("  ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText(), "  ");
    EXPECT_TRUE(userTexts(*thread).isEmpty());
    // Shift+Return: a new line, whatever else is held.
    thread->setDraft("a");
    // A draft set from outside may leave the cursor at its start, and the new lines are expected
    // after the "a".
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(thread->draft(), "a\n\n");
    EXPECT_TRUE(userTexts(*thread).isEmpty());
    // A held Return adds nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(field, &repeat);
    EXPECT_EQ(thread->draft(), "a\n\n");
    EXPECT_TRUE(userTexts(*thread).isEmpty());

    // Ctrl+Return sends and runs nothing; so do Ctrl+Alt and Ctrl+Shift.
    thread->setDraft("one");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(userTexts(*thread), QStringList{"one"});
    EXPECT_EQ(field->toPlainText(), "");
    ASSERT_TRUE(thread->isBusy());
    // Busy: Stop instead of Send, and Return still sends.
    EXPECT_TRUE(composer.sendButton()->isHidden());
    EXPECT_FALSE(composer.stopButton()->isHidden());
    thread->setDraft("two");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    thread->setDraft("three");
    // The keypad's Enter is a different key code from Return and carries the keypad modifier; it
    // has to send as well.
    QTest::keyClick(field, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    thread->setDraft("four");
    // Alt+Return sends here because no approval card is waiting; in a pane with one, the same key
    // belongs to the card.
    QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(userTexts(*thread), (QStringList{"one", "two", "three", "four"}));
    EXPECT_EQ(runs, 0);
    // Stop is pressed after the CLI has read its first input, so there is a running turn to
    // interrupt. The long limit allows for starting a process on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return !kit.inputs().isEmpty(); }, 30000)) << "the CLI runs";
    composer.stopButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        const QList<JSONValue> read = kit.inputs();
        return std::any_of(read.cbegin(), read.cend(),
                           [](const JSONValue &line) { return line["type"].string() == u"control_request"; });
    }, 30000)) << "Stop asks the CLI to end the turn";
}

TEST(Composer, FieldGrowsFromOneToEightLines)
{
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    Composer composer(*kit.workspace, *thread);
    Shown shown(&composer, {380, 400});
    ComposerField *field = composer.field();
    // The height of an empty field, which is also what it must return to when a long draft is
    // cleared.
    const int one = field->height();
    thread->setDraft("a\nb\nc");
    QCoreApplication::processEvents();
    EXPECT_EQ(field->shownLines(), 3);
    EXPECT_GT(field->height(), 2 * one);
    // Twenty lines pass the limit and forty pass it by more; equal heights for both show that the
    // field has stopped growing and scrolls inside.
    thread->setDraft(QString("line\n").repeated(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->shownLines(), ComposerField::maximumLines);
    const int eight = field->height();
    thread->setDraft(QString("line\n").repeated(40));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->height(), eight);
    thread->setDraft(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(field->height(), one);
}

TEST(Composer, AttachMenuByStateAndChips)
{
    AgentTestKit kit;
    Workspace &workspace = *kit.workspace;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    Composer composer(workspace, *thread);
    Shown shown(&composer, {380, 200});
    // The menu is built from the state at that moment, so it is built anew before every reading of
    // its items.
    auto items = [&] {
        composer.buildAttachMenu();
        QStringList texts;
        for (QAction *action : composer.attachMenu()->actions())
            texts << action->text();
        return texts;
    };
    // Triggers the first item with this text and leaves. Reaching the end means that no item
    // matched, which is reported here and not as a puzzling attachment count later.
    auto choose = [&](const QString &text) {
        composer.buildAttachMenu();
        for (QAction *action : composer.attachMenu()->actions()) {
            if (action->text() == text)
                return action->trigger();
        }
        ADD_FAILURE() << text.toStdString();
    };

    EXPECT_EQ(items(), QStringList()) << "no script, plot, error or data object";
    // The Object submenu needs a session's listing: the live test has it.

    // A script: the whole text without a selection, the selection read
    // when the menu opened otherwise.
    std::shared_ptr<EditorDocument> script = workspace.documents().newScript("a <- 1\nb <- 2\n", CodeLanguage::r, std::nullopt);
    EXPECT_EQ(items(), QStringList{"Script \u201CUntitled\u201D"});
    choose("Script \u201CUntitled\u201D");
    EXPECT_EQ(thread->attachments().last().kind,
              AgentAttachment::Kind(AgentAttachment::Code{"a <- 1\nb <- 2\n", "Untitled"}));
    CodeEditorView editor(&script->controller(), EditorConfiguration(13, 2, true, true, true, true),
                          EditorMode::document, script->language());
    editor.setText(script->text());
    ASSERT_NE(editor.session(), nullptr);
    // "a <- 1" and its newline take 7 characters, so start 7 and length 6 select "b <- 2" without
    // the newline after it. The chip must hold just that text.
    editor.session()->setSelection(TextRange{7, 6});
    EXPECT_EQ(items(), QStringList{"Selection in \u201CUntitled\u201D"});
    choose("Selection in \u201CUntitled\u201D");
    EXPECT_EQ(thread->attachments().last().kind, AgentAttachment::Kind(AgentAttachment::Code{"b <- 2", "Untitled"}));

    // The plot and the last error.
    QImage image(40, 30, QImage::Format_ARGB32);
    // The image is written to a real file, because the plot store is given a URL and not the
    // pixels.
    image.fill(Qt::white);
    const QString file = kit.folder.filePath("plot-3.png");
    ASSERT_TRUE(image.save(file));
    workspace.plots().update(3, QUrl::fromLocalFile(file), true, std::nullopt);
    workspace.plots().setSelectedPage(3);
    ConsoleModel &console = workspace.console();
    // Begin, error and finish in this order play out a whole failed command, which the console
    // needs to know the last error together with the code that caused it.
    console.begin("e1", "stop('bad')", ExecOrigin::console());
    console.append(ConsoleModel::Item::Error{RErrorInfo{"bad", QStringLiteral("f()"), {}, false}});
    ExecResult failed;
    console.finish("e1", failed);
    EXPECT_EQ(items(), (QStringList{"Selection in \u201CUntitled\u201D", "Current Plot", "Last Error"}));
    // Chosen twice on purpose: the two chips are equal in kind and differ in id, which sets up the
    // removal at the end.
    choose("Current Plot");
    choose("Current Plot");
    choose("Last Error");
    const QList<AgentAttachment> chips = thread->attachments();
    // Script, selection, plot, plot and error, in the order they were chosen; the indexes below
    // count on it.
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips[2].kind, AgentAttachment::Kind(AgentAttachment::Plot{3}));
    EXPECT_EQ(chips[3].kind, chips[2].kind);
    EXPECT_NE(chips[3].id, chips[2].id);
    const auto *error = std::get_if<AgentAttachment::Error>(&chips[4].kind);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->info.message, "bad");
    EXPECT_EQ(error->code, console.lastFailedCode());

    // Removing one of two alike chips removes only it.
    ASSERT_EQ(composer.chips().size(), 5);
    // Removes the first of the two plots. The list held in `chips` is a copy from before, so the
    // id at index 3 there must now be found at index 2; a removal by kind would have taken both.
    composer.chips()[2]->removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return thread->attachments().size() == 4; }));
    EXPECT_EQ(thread->attachments()[2].id, chips[3].id);
    EXPECT_EQ(composer.chips().size(), 4);
}

TEST(Composer, FooterTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero or negative cost gives no text, and one below a cent is not rounded to zero. The
    // percentage is cut and not rounded: 0.426 gives 42%. Usage may pass 100%, but values that are
    // negative, not finite or too large to be a sensible percentage are left out. With costs off
    // the usage goes too and the model's name stays.
    const struct {
        const char *name;
        std::optional<QString> model;
        double cost;
        std::optional<double> usage;
        bool showCosts;
        QStringList texts;
    } cases[] = {
        {"nothing yet", std::nullopt, 0, std::nullopt, true, {}},
        {"model only", "claude-opus-4-1-20250805", 0, std::nullopt, true, {"Opus 4.1"}},
        {"below a cent", std::nullopt, 0.004, std::nullopt, true, {"< $0.01"}},
        {"a cent", std::nullopt, 0.01, std::nullopt, true, {"$0.01"}},
        {"dollars", std::nullopt, 1.5, 0.426, true, {"$1.50", "42% of 5-hour limit"}},
        {"over the limit", std::nullopt, 0, 1.2, true, {"120% of 5-hour limit"}},
        {"not a number", std::nullopt, 0, nan, true, {}},
        {"infinite", std::nullopt, 0, inf, true, {}},
        {"huge", std::nullopt, 0, 1e300, true, {}},
        {"negative", std::nullopt, -1, -0.5, true, {}},
        {"costs off", "claude-test", 1.5, 0.5, false, {AgentModels::displayName("claude-test")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Composer::footerTexts(c.model, c.cost, c.usage, c.showCosts), c.texts);
    }

    // The live footer follows the usage and the setting.
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    Composer composer(*kit.workspace, *thread);
    // Starts empty, as a new conversation has neither model nor cost and no usage has been set.
    EXPECT_EQ(composer.footer(), QStringList());
    // The limit resets an hour from now, so the usage is still current while the test runs.
    kit.hub().setUsage(0.5, QDateTime::currentDateTimeUtc().addSecs(3600));
    EXPECT_EQ(composer.footer(), QStringList{"50% of 5-hour limit"});
    // Each change must show at once: the footer is read without a turn of the event loop.
    kit.preferences.set("showAgentCosts", false);
    EXPECT_EQ(composer.footer(), QStringList());
    kit.preferences.set("showAgentCosts", true);
    EXPECT_EQ(composer.footer(), QStringList{"50% of 5-hour limit"});
}

TEST(ThreadView, AStreamedConversation)
{
    // Thirty paragraphs, 600 characters in all, come as 15 deltas of 40. That is far more than the
    // 300 pixel window can show, so each later turn makes the transcript grow well past it.
    const QString more = QString("More text to read.\n\n").repeated(30);
    AgentTestKit kit(scenario({
        L::turn(deltas(streamedReply, 7) + JSONValue::Array{
            L::assistant({L::text(streamedReply)}),
            L::thinking("Let me look at the data."),
            L::toolStart("t1", "mcp__vesk__get_data"),
            L::assistant({L::toolUse("t1", "mcp__vesk__get_data")}),
            L::toolResult("t1", false, "32 rows"),
            L::messageStart(), L::delta("Done."),
            L::assistant({L::text("Done.")}),
            L::result(0.02)}),
        L::turn(deltas(more, 40) + JSONValue::Array{L::assistant({L::text(more)}), L::result(0.03)}),
        L::turn(deltas(more, 40) + JSONValue::Array{L::assistant({L::text(more)}), L::result(0.04)}),
    }));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    ThreadView view(*kit.workspace, *thread, nullptr);
    Shown shown(&view, {380, 300});
    EXPECT_TRUE(view.intro()->isVisible());
    EXPECT_FALSE(view.activityLine()->isVisible());

    // The reply grows in one row, whether its deltas come apart or, when
    // they wait together, joined.
    QList<MarkdownView *> replies;
    const auto noteReply = [&](const QUuid &id) {
        if (EntryView *row = view.row(id); row && row->reply() && !replies.contains(row->reply()))
            replies << row->reply();
    };
    QObject::connect(thread, &AgentThread::entryAppended, &view, noteReply);
    QObject::connect(thread, &AgentThread::entryReplaced, &view, noteReply);
    // The activity line comes and goes within the turn, so it is sampled at each signal that could
    // change it and not looked for afterwards.
    bool sawActivity = false;
    QObject::connect(thread, &AgentThread::stateChanged, &view, [&] {
        sawActivity = sawActivity || view.activityLine()->isVisibleTo(&view);
    });
    QObject::connect(thread, &AgentThread::activityChanged, &view, [&] {
        sawActivity = sawActivity || view.activityLine()->isVisibleTo(&view);
    });
    thread->send("Summarise mtcars", {});
    // The intro has to leave with the send itself, before the CLI has said anything.
    EXPECT_FALSE(view.intro()->isVisibleTo(&view));
    ASSERT_TRUE(waitUntil([&] { return !thread->isBusy(); }, 30000));
    EXPECT_TRUE(sawActivity);
    EXPECT_FALSE(view.activityLine()->isVisibleTo(&view));
    QCoreApplication::processEvents();

    // A streamed reply's row takes its text within a frame.
    ASSERT_TRUE(waitUntil([&] {
        const QList<EntryView *> shown = view.rows();
        return shown.size() == 4 && shown[1]->reply() && shown[1]->reply()->text() == streamedReply
            && shown[3]->reply() && shown[3]->reply()->text() == "Done.";
    }));
    const QList<EntryView *> rows = view.rows();
    QStringList kinds;
    for (EntryView *row : rows)
        kinds << (row->reply() ? "reply" : row->toolRow() ? "tool" : row->bubble() ? "user" : "other");
    EXPECT_EQ(kinds, (QStringList{"user", "reply", "tool", "reply"}));
    ASSERT_GE(replies.size(), 1);
    EXPECT_EQ(replies.first(), rows[1]->reply()) << "one view for the whole streamed reply";
    const QList<MarkdownBlocks::Block> &blocks = rows[1]->reply()->blocks();
    EXPECT_TRUE(std::any_of(blocks.cbegin(), blocks.cend(),
                            [](const auto &b) { return std::holds_alternative<MarkdownBlocks::Table>(b); }));
    EXPECT_TRUE(std::any_of(blocks.cbegin(), blocks.cend(),
                            [](const auto &b) { return std::holds_alternative<MarkdownBlocks::Code>(b); }));
    EXPECT_EQ(rows[2]->toolRow()->call().result, "32 rows");
    EXPECT_EQ(rows[2]->toolRow()->call().status, AgentToolCall::Status::Done);
    EXPECT_EQ(rows[0]->bubble()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(EntryView::isShown(AgentEntry::Thinking{"private"}));
    // QRect::bottom() is the last row of pixels inside, hence the extra 1. A row from 100 to 139
    // followed by one at 152 gives 152 - 139 - 1 = 12, the gap between them.
    EXPECT_EQ(rows[3]->geometry().top() - rows[2]->geometry().bottom() - 1, 12);

    // Following the bottom, then staying where the user scrolled.
    QScrollBar *bar = view.transcript()->verticalScrollBar();
    // The layout may set the range in steps under load: wait until it holds
    // still, so the scroll below is not clamped to a range still growing.
    int settled = -1;
    QElapsedTimer since;
    // `settled` starts at -1, which no range here equals, so the first pass starts the timer
    // before elapsed() is read. Every change of the range starts it again; 100 quiet milliseconds
    // count as settled. A range above 10 makes the scroll to 10 a place short of the bottom.
    ASSERT_TRUE(waitUntil([&] {
        if (bar->maximum() != settled) {
            settled = bar->maximum();
            since.start();
        }
        return settled > 10 && since.elapsed() >= 100;
    }));
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(10);
    ASSERT_EQ(bar->value(), 10);
    EXPECT_FALSE(view.followsBottom());
    // The range before the next reply. Waiting until it has grown by more than 200 makes sure that
    // the new text is laid out, as an idle thread alone does not prove it.
    const int before = bar->maximum();
    thread->send("More", {});
    ASSERT_TRUE(waitUntil([&] { return !thread->isBusy() && bar->maximum() > before + 200; }, 30000));
    EXPECT_EQ(bar->value(), 10);
    // Going back to the end by hand turns following on again, with no other action needed.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(view.followsBottom());
    const int grown = bar->maximum();
    thread->send("Again", {});
    ASSERT_TRUE(waitUntil([&] { return !thread->isBusy() && bar->maximum() > grown + 200; }, 30000));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ThreadView, EntriesIntroAndActivity)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    // Edge cases of saved entries: a message of blanks, one with an attachment and no text, one
    // with markup in its text, a notice and a failure.
    const QList<SE> entries = {
        SE{SE::User{"   ", {}}},
        SE{SE::User{"", {StoredConversation::Attachment{"plot", "Plot 3"}}}},
        SE{SE::User{"<b>not bold</b>", {StoredConversation::Attachment{"code", "a.R \u00B7 2 lines"}}}},
        SE{SE::Notice{"Started a new session."}},
        SE{SE::Failure{"The CLI ended unexpectedly."}},
    };
    AgentThread thread(record(entries), AgentProfile::analyst(), &hub, true);
    ThreadView view(*kit.workspace, thread, nullptr);
    Shown shown(&view, {380, 600});
    EXPECT_FALSE(view.intro()->isVisibleTo(&view));
    const QList<EntryView *> rows = view.rows();
    // Every entry gets a row, the blank message included.
    ASSERT_EQ(rows.size(), 5);
    ASSERT_NE(rows[0]->bubble(), nullptr);
    EXPECT_EQ(rows[0]->bubble()->text(), "   ") << "no trimming";
    EXPECT_TRUE(rows[0]->chips().isEmpty());
    // Without text there is no bubble, and the row consists of its chip alone.
    EXPECT_EQ(rows[1]->bubble(), nullptr);
    ASSERT_EQ(rows[1]->chips().size(), 1);
    // The chips of a sent message cannot be removed, unlike those in the composer.
    EXPECT_EQ(rows[1]->chips()[0]->removeButton(), nullptr);
    EXPECT_EQ(rows[2]->bubble()->textFormat(), Qt::PlainText);
    // The label differs from the one in the record, so equal symbols mean that the symbol comes
    // from the saved kind, "code", and not from the text.
    const AgentAttachment saved{{}, AgentAttachment::Saved{"code", "x"}};
    EXPECT_EQ(rows[2]->chips()[0]->shownSymbol(), saved.symbol());
    // A failure can be selected with the mouse, so the user can copy its words; a notice cannot.
    EXPECT_FALSE(rows[3]->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(rows[4]->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(rows[4]->label()->text(), "The CLI ended unexpectedly.");

    // An empty conversation: the intro with its starters, which send only
    // their text and leave the composer's draft and chips alone.
    AgentThread *fresh = hub.newThread(AgentProfile::analyst());
    fresh->setDraft("my draft");
    ThreadView empty(*kit.workspace, *fresh, nullptr);
    Shown second(&empty, {380, 600});
    EXPECT_TRUE(empty.intro()->isVisible());
    ASSERT_EQ(empty.intro()->starters().size(), AgentProfile::analyst().starters.size());
    // Waiting for the user in a turn: no activity line, the card carries it.
    fresh->send("Go", {});
    // Waits until the CLI has read the first message, so the approval below comes inside a running
    // turn.
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1; }, 30000));
    Request request(*fresh, AgentApproval::Kind::RunCode, "x");
    EXPECT_EQ(fresh->activity(), QStringLiteral("Waiting for you"));
    // The thread has an activity text, yet the line stays hidden, because the card already says
    // that the user is awaited.
    EXPECT_FALSE(empty.activityLine()->isVisibleTo(&empty));
    EXPECT_FALSE(empty.intro()->isVisibleTo(&empty));
    // A message sent meanwhile waits behind the card, and the line under it
    // says so: nothing thinks until the user answers.
    fresh->send("And plot it", {});
    // The second message is held back by the thread and counted as waiting, while it already has
    // its row in the transcript.
    ASSERT_TRUE(waitUntil([&] { return fresh->waitingMessages() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh->state(), AgentThreadState::waitingForApproval());
    EXPECT_TRUE(empty.activityLine()->isVisibleTo(&empty));
    EXPECT_EQ(empty.activityText()->text(), QStringLiteral("Waiting for your approval"));
    EXPECT_EQ(empty.rows().last()->bubble()->text(), QStringLiteral("And plot it"));
    // The line belongs under the newest row, here the message that waits, and not directly under
    // the card.
    EXPECT_GT(empty.activityLine()->geometry().top(), empty.rows().last()->geometry().bottom());
    test::inBothAppearances([&](const QString &suffix) { saveScreen(empty, "assistant-message-behind-card" + suffix); });
    // Answered, the turn goes on; the message still waits for it to end.
    fresh->approvals().decide(request.id, false);
    ASSERT_TRUE(request.answered());
    EXPECT_EQ(empty.activityText()->text(), QStringLiteral("Thinking"));
    EXPECT_TRUE(empty.activityLine()->isVisibleTo(&empty));
    // Still one input: the CLI has not been given the second message, although the card is out of
    // the way.
    EXPECT_EQ(kit.inputs().size(), 1);
}

TEST(AssistantScreens, GalleryConversationCardsComposerAndMenu)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    const QList<SE> entries = {
        SE{SE::User{"How does fuel economy depend on the number of cylinders?",
                    {StoredConversation::Attachment{"object", "mtcars"}}}},
        SE{SE::Tool{toolCall("inspect_object", JSONValue::object({{"expression", "mtcars"}}), "32 obs. of 11 variables")}},
        SE{SE::Tool{toolCall("run_r_code",
                             JSONValue::object({{"code", "aggregate(mpg ~ cyl, mtcars, mean)"},
                                                {"purpose", "Mean mpg by cylinders"}}),
                             "  cyl   mpg\n1   4 26.66\n2   6 19.74\n3   8 15.10")}},
        SE{SE::Assistant{streamedReply}},
        SE{SE::ApprovalRequest{{StoredConversation::Approval::Kind::RunCode, "boxplot(mpg ~ cyl, data = mtcars)",
                                QStringLiteral("Shows the spread per group."),
                                StoredConversation::Approval::Decision::Approved}}},
    };
    // The body runs for each appearance and builds its panes and views anew, so nothing styled for
    // one is left in the other's pictures. The suffix keeps their file names apart.
    test::inBothAppearances([&](const QString &suffix) {
        {
            AssistantPane pane(*kit.workspace);
            Shown shown(&pane, {380, 760});
            saveScreen(pane, "assistant-gallery" + suffix);
        }
        {
            AgentThread thread(record(entries, QStringLiteral("claude-sonnet-4-5"), 0.42), AgentProfile::analyst(),
                               &hub, true);
            // The request, the draft, the chips and the usage are all in place before the view
            // exists, so the picture also shows that a view picks up the state it finds. Thread
            // and request are declared first and so outlive the view.
            Request pending(thread, AgentApproval::Kind::RunCode,
                            "fit <- lm(mpg ~ factor(cyl), data = mtcars)\nsummary(fit)",
                            QStringLiteral("Fits a model of mpg on the number of cylinders."));
            thread.setDraft("And by weight?");
            thread.setAttachments({AgentAttachment{QUuid::createUuid(), AgentAttachment::Code{"wt <- mtcars$wt\n", "fuel.R"}},
                                   AgentAttachment{QUuid::createUuid(), AgentAttachment::Plot{2}}});
            hub.setUsage(0.426, QDateTime::currentDateTimeUtc().addSecs(3600));
            ThreadView view(*kit.workspace, thread, nullptr);
            // Much taller than a real pane, to get more of the conversation into one picture.
            Shown shown(&view, {380, 1400});
            saveScreen(view, "assistant-conversation" + suffix);
            // The user's question wraps in its bubble, and its row takes
            // every line of it.
            for (QLabel *label : view.findChildren<QLabel *>()) {
                if (!label->text().startsWith(QStringLiteral("How does fuel economy")))
                    continue;
                // Climbs from the label to the row that lies directly in the transcript. At every
                // step the height must be what the widget needs at its width; one that is too low
                // would cut off lines of the wrapped question.
                for (QWidget *w = label; w->parentWidget() != view.transcript()->widget(); w = w->parentWidget())
                    EXPECT_EQ(w->height(), w->heightForWidth(w->width())) << w->metaObject()->className();
            }
            view.transcript()->verticalScrollBar()->setValue(0);
            // Approves with other code than was asked for, so the decided card is pictured with
            // the edited model on `wt`.
            thread.approvals().decide(pending.id, true, QStringLiteral("fit <- lm(mpg ~ wt, data = mtcars)"));
            ASSERT_TRUE(pending.answered());
            saveScreen(*cardOf(view, pending.id), "assistant-decided-card" + suffix);
            // An install that failed, in R's words, wrapped in a narrow card.
            Request install(thread, AgentApproval::Kind::Install, "install.packages(\"veskNoSuchPackage\")",
                            QStringLiteral("Install veskNoSuchPackage"));
            thread.approvals().decide(install.id, true);
            ASSERT_TRUE(install.answered());
            thread.approvals().reportRun(install.id, QStringLiteral("package \u2018veskNoSuchPackage\u2019 is not available for "
                                                        "this version of R"));
            saveScreen(*cardOf(view, install.id), "assistant-failed-install" + suffix);
            saveScreen(*view.composer(), "assistant-composer" + suffix);
        }
        {
            // Two conversations of different profiles, each with a message, give the menu
            // something to list.
            for (const AgentProfile &profile : {AgentProfile::analyst(), AgentProfile::tutor()})
                hub.newThread(profile)->send("Explain " + profile.name, {});
            AssistantPane pane(*kit.workspace);
            Shown shown(&pane, {380, 500});
            QMenu *menu = pane.header()->menu();
            // popup() returns at once, where exec() would block the test until the menu closed.
            // The menu opens below the header, at the left edge of its button.
            menu->popup(pane.header()->menuButton()->mapToGlobal(QPoint(0, pane.header()->height())));
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
            saveScreen(*menu, "assistant-menu" + suffix);
            saveScreen(pane, "assistant-header" + suffix);
            menu->hide();
            // Clears the hub, so that the next appearance begins with no conversations and its
            // first picture is again the pane without one. The call returns with its question
            // still open, and the next line confirms it.
            hub.confirmDeleteAll();
            answer(openBox(), true);
        }
    });
}
