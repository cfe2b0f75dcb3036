// The hub's one-step requests: which conversation takes them, what each
// sends, and the inline assist's conversation.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

// Every turn answered at once.
QString answering()
{
    // Scripts one start line and four turns that each end in a result, more than the single turn a
    // conversation sends in these tests.
    JSONValue::Array turns;
    for (int i = 0; i < 4; ++i)
        turns << L::turn({L::result()});
    return JSONValue(JSONValue::Object{{"start", JSONValue::array({L::init()})}, {"turns", turns}}).serializedText();
}

// The text block of the last turn the CLI read.
QString lastTurnText(const AgentTestKit &kit)
{
    // The bracketed placeholders stand in for a missing turn, block or text, so a failed
    // comparison says which one was absent and nothing indexes into an empty list.
    const QList<JSONValue> inputs = kit.inputs();
    if (inputs.isEmpty())
        return QStringLiteral("<no turn>");
    const JSONValue::Array *content = inputs.last()["message"]["content"].array();
    if (!content || content->isEmpty())
        return QStringLiteral("<no content>");
    return content->last()["text"].string().value_or(QStringLiteral("<no text>"));
}

// What the context block says after the session summary, and the request.
std::pair<QString, QString> contextAndRequest(const QString &turn)
{
    // Splits the turn at the closing tag of the context block. Without that tag the whole turn is
    // returned as the request, beside a placeholder context that matches no expected value.
    const qsizetype end = turn.indexOf(QStringLiteral("\n</vesk_context>\n\n"));
    if (end < 0)
        return {QStringLiteral("<no context>"), turn};
    const QString context = turn.left(end);
    const qsizetype attached = context.indexOf(QStringLiteral("\n\nAttached "));
    // The 18 is the length of the separator searched for above: one line feed, the 15 characters
    // of the closing tag and two more line feeds. The 2 skips the blank line, so the context
    // starts at "Attached"; with nothing attached it is empty.
    return {attached < 0 ? QString() : context.mid(attached + 2), turn.mid(end + 18)};
}

// Collects the kinds from the user entries in conversation order. Ids are left out because each
// attachment has its own, which an expected list could not know in advance.
QList<AgentAttachment::Kind> attachmentKinds(const AgentThread &thread)
{
    QList<AgentAttachment::Kind> kinds;
    for (const AgentEntry &entry : thread.entries()) {
        if (const auto *user = entry.get<AgentEntry::User>()) {
            for (const AgentAttachment &attachment : user->attachments)
                kinds << attachment.kind;
        }
    }
    return kinds;
}

// A script shown in an editor, as the window's script editor binds it.
struct ShownScript {
    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the view was given a pointer to this document's controller.
    std::shared_ptr<EditorDocument> document;
    std::unique_ptr<CodeEditorView> view;

    ShownScript(DocumentStore &store, const QString &text)
    {
        document = store.newScript(text, CodeLanguage::r, std::nullopt);
        view = std::make_unique<CodeEditorView>(&document->controller(), EditorConfiguration(13, 2, true, true, true, true),
                                                EditorMode::document, document->language());
        view->setText(text);
        view->resize(600, 400);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        // Handles events still queued after the window was exposed, so a test starts from an
        // editor that has settled.
        QCoreApplication::processEvents();
    }
    // Valid only while the view exists; a test that resets the ShownScript has to keep its own
    // pointer to the document.
    EditorSession &session() const { return *view->session(); }
};

// Searches the top-level widgets because the hub hands out no pointer to its box. Hidden boxes are
// passed over, so one that was already dismissed is not taken for the open one.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Sets only the message and the call; the other fields keep their defaults, so the description
// sent with it is built from these two.
RErrorInfo sampleError()
{
    RErrorInfo error;
    error.message = QStringLiteral("object 'y' not found");
    error.call = QStringLiteral("mean(y)");
    return error;
}

} // namespace

TEST(AgentQuickActions, ReuseTheSelectedConversationOnlyWhenItFitsAndIsFree)
{
    // The first turn of every CLI gets no answer, so a conversation that sent
    // once stays working; "fail" makes its CLI exit at the first turn.
    const QString silent = JSONValue(JSONValue::Object{{"start", JSONValue::array({L::init()})},
                                                       {"turns", JSONValue::array({JSONValue::object({})})}})
                               .serializedText();
    // The process writes to standard error and exits with status 1 during the turn, which brings
    // the conversation to the Failed state that one row needs.
    const QString failing =
        JSONValue(JSONValue::Object{{"start", JSONValue::array({L::init()})},
                                    {"turns", JSONValue::array({JSONValue::object({{"stderr", "boom\n"}, {"exit", 1}})})}})
            .serializedText();
    // The second word of a value tells whether the conversation has the profile that
    // askFromConsole wants, the Analyst; the inline variant counts as a different one.
    enum class Selected { none, idleSame, failedSame, workingSame, idleOther, idleInline };
    struct Case {
        const char *name;
        Selected selected;
        bool reused;
    };
    const Case cases[] = {
        {"nothing selected", Selected::none, false},
        {"an idle Analyst", Selected::idleSame, true},
        {"a failed Analyst, its history kept", Selected::failedSame, true},
        {"a working Analyst keeps working beside a new one", Selected::workingSame, false},
        {"an idle Tutor", Selected::idleOther, false},
        {"an idle inline conversation", Selected::idleInline, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentTestKit kit(c.selected == Selected::failedSame ? failing : silent);
        AgentHub &hub = kit.hub();
        // Stays null when nothing is selected. The target is asserted non-null later, so comparing
        // the two then gives false, as that row expects.
        AgentThread *before = nullptr;
        switch (c.selected) {
        case Selected::none: break;
        case Selected::idleSame: before = hub.newThread(AgentProfile::analyst()); break;
        case Selected::idleOther: before = hub.newThread(AgentProfile::tutor()); break;
        case Selected::idleInline: before = hub.newThread(AgentProfile::analyst().inlineVariant()); break;
        case Selected::failedSame:
            before = hub.newThread(AgentProfile::analyst());
            before->send(QStringLiteral("first"), {});
            // The failure arrives from the CLI process, so the row has to wait for it; asking
            // sooner would meet a conversation that is still busy.
            ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AgentThreadState::Failed>(before->state().value); },
                                  30000));
            break;
        case Selected::workingSame:
            before = hub.newThread(AgentProfile::analyst());
            before->send(QStringLiteral("first"), {});
            // Waits for the working state itself, since isBusy is already true while the CLI is
            // starting.
            ASSERT_TRUE(waitUntil([&] { return before->state() == AgentThreadState::working(); }, 30000));
            break;
        }
        // Clears the selection outright, so the row does not depend on what a new kit has
        // selected.
        if (c.selected == Selected::none)
            hub.setSelectedThreadID(std::nullopt);
        // Taken after the setup, so the conversation made for the row is already counted. With one
        // existing Analyst at work the count goes from 1 to 2; with an idle one it stays at 1.
        const qsizetype count = hub.threads().size();
        // Raised first, so that finding it lowered afterwards shows the request did it.
        hub.setAttention(true);

        hub.askFromConsole(QStringLiteral("  why?  "));

        AgentThread *target = hub.selectedThread();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(hub.threads().size(), count + (c.reused ? 0 : 1));
        // Compares pointers, because a new Analyst would have the same profile id as the one that
        // was selected.
        EXPECT_EQ(target == before, c.reused);
        EXPECT_EQ(target->profile().id, QStringLiteral("analyst"));
        EXPECT_EQ(kit.workspace->viewState().sidebarMode(), SidebarMode::Assistant) << "revealed";
        EXPECT_FALSE(hub.attention());
        EXPECT_EQ(rows(*target).last(), QStringLiteral("user:  why?  ")) << "the console text, unchanged";
        // The first message is still the first row, so a failed conversation is continued and not
        // emptied.
        if (c.selected == Selected::failedSame) {
            EXPECT_EQ(rows(*target).first(), QStringLiteral("user:first"));
        }
        // The working conversation must not be stopped or handed a second message when the
        // question goes to a new one.
        if (c.selected == Selected::workingSame) {
            EXPECT_TRUE(before->isBusy());
        }
        EXPECT_TRUE(attachmentKinds(*target).isEmpty());
    }
}

TEST(AgentQuickActions, EachActionSendsItsTextAndOneAttachment)
{
    // One kit serves all the rows, so its inputs and conversations add up; the counts in the loop
    // are therefore relative, and the check after it can look across all the requests.
    AgentTestKit kit(answering());
    AgentHub &hub = kit.hub();
    auto script = kit.workspace->documents().newScript(QStringLiteral("x <- 1\nsummary(x)"), CodeLanguage::r, std::nullopt);
    // Read from the document rather than written out, since the store chooses the title of a
    // script that has no file.
    const QString title = script->title();
    struct Case {
        const char *name;
        // The lambdas capture hub, script and sampleError's results by use at call time, so
        // nothing is sent until the loop runs the row.
        std::function<void()> action;
        QString profile;
        QString text;
        // Can be empty even when an attachment is expected: the plot rows attach a Plot to the
        // message, but no text about it reaches the context block.
        QString context; // what the attachment adds to the context block
        QList<AgentAttachment::Kind> attachments;
    };
    const QList<Case> cases = {
        {"askFromConsole", [&] { hub.askFromConsole(QStringLiteral("Plot mpg")); }, "analyst", "Plot mpg", "", {}},
        {"explain an error", [&] { hub.explain(sampleError(), QStringLiteral("mean(y)")); }, "tutor",
         "Explain this error and how to fix it.",
         "Attached error:\n" + AgentToolbox::describe(sampleError()) + "\nCode that failed:\n```r\nmean(y)\n```",
         {AgentAttachment::Error{sampleError(), QStringLiteral("mean(y)")}}},
        {"fix an error without code", [&] { hub.fix(sampleError(), std::nullopt); }, "analyst",
         "Fix this error. Find the cause, then run the corrected code.",
         "Attached error:\n" + AgentToolbox::describe(sampleError()),
         {AgentAttachment::Error{sampleError(), std::nullopt}}},
        // Without the page's image nothing of it reaches the turn.
        {"improvePlot", [&] { hub.improvePlot(3); }, "plots", "Improve this plot.", "",
         {AgentAttachment::Plot{3}}},
        {"explainPlot", [&] { hub.explainPlot(4); }, "tutor",
         "What does this plot show? Point out anything notable or misleading.", "", {AgentAttachment::Plot{4}}},
        // R is not running here, so the object's structure cannot be read.
        {"describe sales", [&] { hub.describe(QStringLiteral("sales")); }, "analyst",
         "Give me a quick profile of `sales`: structure, data quality issues, and the most interesting patterns.",
         "Attached object `sales`.", {AgentAttachment::Object{QStringLiteral("sales")}}},
        {"review", [&] { hub.review(*script); }, "reviewer", "Review this script.",
         "Attached code from " + title + ":\n```r\nx <- 1\nsummary(x)\n```",
         {AgentAttachment::Code{QStringLiteral("x <- 1\nsummary(x)"), title}}},
        {"explain code", [&] { hub.explain(QStringLiteral("  x  "), QStringLiteral("a.R")); }, "tutor",
         "Explain this code step by step.", "Attached code from a.R:\n```r\n  x  \n```",
         {AgentAttachment::Code{QStringLiteral("  x  "), QStringLiteral("a.R")}}},
        {"writeReport", [&] { hub.writeReport(); }, "reporter",
         "Write an R Markdown report of what I did in this session.", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new conversation each time, so every turn is a CLI's first.
        hub.setSelectedThreadID(std::nullopt);
        // Counted before the action. In the third row two turns have been read already, so the
        // wait below is for the third.
        const qsizetype turns = kit.inputs().size();
        c.action();
        AgentThread *thread = hub.selectedThread();
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->profile().id, c.profile);
        // Checks what the conversation keeps with the message; the context compared further down
        // is what the CLI was given for it.
        EXPECT_EQ(attachmentKinds(*thread), c.attachments);
        ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == turns + 1; }, 30000));
        const auto [context, request] = contextAndRequest(lastTurnText(kit));
        EXPECT_EQ(request, c.text);
        EXPECT_EQ(context, c.context);
        // Lets the turn finish before the next row, so no earlier conversation is still at work
        // when the next turn is counted.
        ASSERT_TRUE(waitUntil([&] { return !thread->isBusy(); }, 30000));
    }
    // Two requests never share an attachment id.
    QSet<QUuid> ids;
    // Counts the attachments while the set drops repeated ids. Seven of the nine rows attach
    // something, so both reach 7, and a shared id would leave the set smaller.
    qsizetype attachments = 0;
    for (AgentThread *thread : hub.threads()) {
        for (const AgentEntry &entry : thread->entries()) {
            if (const auto *user = entry.get<AgentEntry::User>()) {
                for (const AgentAttachment &attachment : user->attachments) {
                    ids.insert(attachment.id);
                    ++attachments;
                }
            }
        }
    }
    EXPECT_EQ(ids.size(), attachments);
}

TEST(AgentQuickActions, InlineAssistOpensAnUnrevealedInlineConversation)
{
    // Ends the request in each row, whichever edit mode is asked for.
    const QString tail = QStringLiteral("Do not run the code. Keep your reply to one sentence.");
    struct Case {
        const char *name;
        bool shown;
        // Start and length in characters. Each line is six characters and a line feed, so the
        // second starts at 7 and {7, 6} is "y <- 2"; 15 lies in the third line, which starts at
        // 14.
        std::optional<TextRange> selection; // of "x <- 1\ny <- 2\nz <- 3"
        // Matters only without a selection: the first row sets it and still asks for
        // replace_selection.
        bool wholeDocument;
        QString text;
        QList<AgentAttachment::Kind> attachments;
    };
    // A selection on screen gives replace_selection, otherwise the whole-document flag gives
    // replace_document, and what remains is insert_at_cursor with the caret's line and no
    // attachment.
    const QList<Case> cases = {
        {"a selection, whole document asked", true, TextRange{7, 6}, true,
         "Rewrite the selected code: tidy\nCall propose_script_edit with mode replace_selection. " + tail,
         {AgentAttachment::Code{QStringLiteral("y <- 2"), QStringLiteral("Untitled")}}},
        {"no selection, the whole document", true, TextRange{9, 0}, true,
         "Rewrite the whole active script: tidy\nCall propose_script_edit with mode replace_document and the "
         "complete new script. " + tail,
         {AgentAttachment::Code{QStringLiteral("x <- 1\ny <- 2\nz <- 3"), QStringLiteral("Untitled")}}},
        {"no selection, at the cursor", true, TextRange{15, 0}, false,
         "Write R code for this, to be inserted at the cursor (line 3) of the active script: tidy\nInspect the "
         "workspace if needed, then call propose_script_edit with mode insert_at_cursor. " + tail,
         {}},
        // The caret line the editor reported last, before it went.
        {"no editor on screen", false, TextRange{7, 6}, false,
         "Write R code for this, to be inserted at the cursor (line 2) of the active script: tidy\nInspect the "
         "workspace if needed, then call propose_script_edit with mode insert_at_cursor. " + tail,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentTestKit kit(answering());
        AgentHub &hub = kit.hub();
        // Set to something other than the Assistant, so that a reveal would be noticed below.
        kit.workspace->viewState().setSidebarMode(SidebarMode::Navigator);
        auto shown = std::make_unique<ShownScript>(kit.workspace->documents(), QStringLiteral("x <- 1\ny <- 2\nz <- 3"));
        // Keeps the document alive when the row drops the ShownScript to take the editor off the
        // screen.
        std::shared_ptr<EditorDocument> document = shown->document;
        // Each row has a selection, as the dereference requires; a plain caret is a range of
        // length 0.
        shown->session().setSelection(*c.selection);
        // Gives the editor the chance to report its caret to the document before the last row
        // destroys it.
        QCoreApplication::processEvents();
        if (!c.shown) {
            shown.reset();
            // Confirms that the document has lost its editor; otherwise the selection {7, 6} would
            // still be read and the row would take the replace_selection path.
            ASSERT_EQ(document->controller().session(), nullptr);
        }
        // An idle inline conversation selected is not reused either.
        AgentThread *earlier = hub.newThread(AgentProfile::analyst().inlineVariant());
        // Made after the earlier conversation, so it counts only what inlineAssist itself
        // announces.
        QSignalSpy changes(&hub, &AgentHub::inlineAssistThreadChanged);

        hub.inlineAssist(QStringLiteral("tidy"), *document, c.wholeDocument);

        AgentThread *thread = hub.inlineAssistThread();
        ASSERT_NE(thread, nullptr);
        EXPECT_NE(thread, earlier);
        EXPECT_EQ(hub.threads().size(), 2);
        EXPECT_EQ(thread->profile().id, QStringLiteral("inline"));
        EXPECT_EQ(changes.count(), 1);
        // Neither selected nor revealed: the sidebar shows what it showed.
        EXPECT_EQ(hub.selectedThread(), earlier);
        EXPECT_EQ(kit.workspace->viewState().sidebarMode(), SidebarMode::Navigator) << "not revealed";
        // The row shows the user's words; the instructions go to the CLI.
        EXPECT_EQ(rows(*thread), QStringList{QStringLiteral("user:tidy")});
        EXPECT_EQ(thread->title(), QStringLiteral("tidy"));
        EXPECT_EQ(attachmentKinds(*thread), c.attachments);
        // The earlier conversation sends nothing, so the single turn read can only be the inline
        // one.
        ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1; }, 30000));
        EXPECT_EQ(contextAndRequest(lastTurnText(kit)).second, c.text);
    }
}

TEST(AgentQuickActions, TheInlineConversationIsFollowedUntilItEnds)
{
    AgentTestKit kit(answering());
    AgentHub &hub = kit.hub();
    Workspace &workspace = *kit.workspace;
    // No editor is opened: these requests need the document only, and their text is not checked
    // here.
    auto document = workspace.documents().newScript(QStringLiteral("x <- 1"), CodeLanguage::r, std::nullopt);

    // A second request while the first works replaces it; the first runs on.
    hub.inlineAssist(QStringLiteral("one"), *document, false);
    // Taken before the next request, after which inlineAssistThread returns the newer
    // conversation.
    AgentThread *first = hub.inlineAssistThread();
    hub.inlineAssist(QStringLiteral("two"), *document, false);
    AgentThread *second = hub.inlineAssistThread();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(hub.threads().contains(first));

    // Right after it, the console's question goes to a new Analyst.
    hub.askFromConsole(QStringLiteral("why?"));
    EXPECT_EQ(hub.selectedThread()->profile().id, QStringLiteral("analyst"));
    // The two inline conversations and the new Analyst. Neither inline one was closed when it was
    // replaced or when the console asked.
    EXPECT_EQ(hub.threads().size(), 3);
    EXPECT_EQ(hub.inlineAssistThread(), second) << "another conversation leaves it alone";

    // Accepting or rejecting the proposal ends it.
    workspace.proposals().endInlineAssist();
    // Only the hub's reference to the conversation is shown to be cleared here; ending the assist
    // is a separate step from closing or deleting it.
    EXPECT_EQ(hub.inlineAssistThread(), nullptr);

    // So does closing, deleting or losing that conversation.
    hub.inlineAssist(QStringLiteral("three"), *document, false);
    // Waits for an idle conversation before closing it. The lambda dereferences the inline
    // conversation on each try, so finishing a turn must not by itself clear it.
    ASSERT_TRUE(waitUntil([&] { return !hub.inlineAssistThread()->isBusy(); }, 30000));
    hub.close(hub.inlineAssistThread());
    EXPECT_EQ(hub.inlineAssistThread(), nullptr);

    hub.inlineAssist(QStringLiteral("four"), *document, false);
    // The question is still open when this returns; the box is then found by polling, and the
    // conversation goes only once it is answered.
    hub.confirmDelete(hub.inlineAssistThread());
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = openBox()) != nullptr; }));
    for (QAbstractButton *button : box->buttons()) {
        // Picks the button by its role, so its wording can change without breaking the test.
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_EQ(hub.inlineAssistThread(), nullptr);

    // Created directly instead of through newThread, so that it can be deleted without the hub's
    // own close or delete being involved.
    auto *loose = new AgentThread(AgentProfile::analyst().inlineVariant(), &hub, false);
    hub.setInlineAssistThread(loose);
    // Made after the conversation is set, so the one signal expected below comes from the deletion
    // alone.
    QSignalSpy changes(&hub, &AgentHub::inlineAssistThreadChanged);
    delete loose;
    EXPECT_EQ(hub.inlineAssistThread(), nullptr) << "a deleted conversation reads as none";
    EXPECT_EQ(changes.count(), 1);
}
