// Agents' proposals applied to a shown script, and their review.
#include "../Panes/DocumentFixture.h"

#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "App/ProposalReview.h"
#include "ValueAssertions.h"

#include <QTest>

using namespace vesk;
using test::DocumentFixture;

namespace {

// A script shown in an editor bound to it, as the window's script editor
// binds it.
struct ShownScript {
    // The view is given a pointer to the document's controller. Members are destroyed in reverse
    // order, so declaring the view second makes it go first.
    std::shared_ptr<EditorDocument> document;
    std::unique_ptr<CodeEditorView> view;

    // The new script becomes the store's selected one, which is where proposals go: when a test
    // builds two, the later one is the target. The connections capture this, so the object must
    // stay where it was built.
    ShownScript(DocumentStore &store, const QString &text)
    {
        document = store.newScript(QString(), CodeLanguage::r, std::nullopt);
        document->setText(text);
        view = std::make_unique<CodeEditorView>(&document->controller(), EditorConfiguration(13, 2, true, true, true, true),
                                                EditorMode::document, document->language());
        // Typing travels from view to document, and the next connection carries changes of the
        // document back to the view.
        QObject::connect(view.get(), &CodeEditorView::textEdited, document.get(),
                         [this] { document->editorTextChanged(); });
        QObject::connect(document.get(), &EditorDocument::textChanged, view.get(),
                         [this] { view->setText(document->text()); });
        // The document got its text before the connections existed, so the view has to be given it
        // by hand.
        view->setText(text);
        view->resize(600, 400);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        QCoreApplication::processEvents();
    }

    EditorSession &session() const { return *view->session(); }
    // Ranges the editor currently highlights as proposed code; the list is empty once a proposal
    // is accepted or discarded.
    QList<TextRange> marks() const
    {
        return session().textView()->decorations().value(DecorationStyle::proposal);
    }
};

// Leaves the title out; the test that opens a new document builds its own proposal because it
// needs one.
ScriptProposal proposal(ScriptProposal::Mode mode, const QString &code)
{
    return ScriptProposal(QStringLiteral("Analyst"), mode, code, std::nullopt, QStringLiteral("Tidier."));
}

} // namespace

TEST(ProposalReview, AProposalIsAppliedMarkedAndHoldsBackRunAndSave)
{
    DocumentFixture f;
    ShownScript script(f.store(), QStringLiteral("x <- 1\ny <- 2\n"));
    // The caret is inside the first line, but the code goes in after that line. "x <- 1\n" is 7
    // characters long, so the insertion starts at 7, and "z <- 3" with its added break is 7 long:
    // hence the mark {7, 7} and the caret {7, 0}.
    script.session().setSelection({2, 0});
    ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::insertAtCursor, QStringLiteral("z <- 3"))));

    EditorDocument &document = *script.document;
    EXPECT_EQ(document.text(), QStringLiteral("x <- 1\nz <- 3\ny <- 2\n"));
    EXPECT_EQ(script.session().undoNames().undoName(), QStringLiteral("Replace"));
    EXPECT_EQ(script.marks(), (QList<TextRange>{{7, 7}}));
    EXPECT_EQ(script.session().selection(), (TextRange{7, 0}));
    ASSERT_HAS_VALUE(f.workspace->proposals().proposal());
    EXPECT_EQ(f.workspace->proposals().proposal()->documentID, document.id());
    // An insertion replaces nothing, so there is no original text to put back.
    EXPECT_EQ(f.workspace->proposals().proposal()->original, QString());
    // While a proposal is pending, the reviewed text is the script with the proposed code taken
    // out again.
    EXPECT_EQ(f.workspace->proposals().reviewedText(document), QStringLiteral("x <- 1\ny <- 2\n"))
        << "what an autosave copy may hold";

    // Saving and running wait for the review.
    f.panelAnswers = {f.path(QStringLiteral("never.R"))};
    // Selects another script, so the check after the save can tell that the refusal brought the
    // one under review back to the front.
    f.store().newScript(QString(), CodeLanguage::r, std::nullopt);
    EXPECT_FALSE(f.save(document, false));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.store().selectedID(), document.id());
    EXPECT_EQ(f.workspace->proposals().reviewReminder(), QStringLiteral("Accept or discard it before saving the script."));
    EXPECT_TRUE(f.panels.isEmpty());
    // True means the action has to wait; the phrase passed in completes the reminder shown to the
    // user.
    EXPECT_TRUE(f.workspace->proposals().waitsForReview(document, QStringLiteral("running the script")));
    EXPECT_EQ(f.workspace->proposals().reviewReminder(), QStringLiteral("Accept or discard it before running the script."));

    // One pending proposal on an open script at a time; a new document is
    // always welcome.
    EXPECT_FALSE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("w"))));
    ScriptProposal fresh(QStringLiteral("Analyst"), ScriptProposal::Mode::newDocument, QStringLiteral("plot(1)\n"),
                         QStringLiteral("plot.R"));
    // A new document gets its own tab and touches no existing text, so it is accepted while the
    // other proposal is still pending and does not replace it.
    const qsizetype tabs = f.store().items().size();
    EXPECT_TRUE(f.workspace->proposals().propose(fresh));
    EXPECT_EQ(f.store().items().size(), tabs + 1);
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("plot.R"));
    EXPECT_EQ(f.workspace->proposals().proposal()->documentID, document.id()) << "the first stays pending";

    QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);
    // Makes the autosave copy count as up to date. Accepting leaves the text as it is, yet the
    // copy was held to the reviewed text without "z <- 3", so acceptance itself must mark it stale
    // (-1) and schedule one autosave.
    document.setAutosavedEdits(document.edits());
    f.workspace->proposals().acceptProposal();
    EXPECT_EQ(f.workspace->proposals().proposal(), std::nullopt);
    EXPECT_EQ(f.workspace->proposals().reviewReminder(), std::nullopt);
    EXPECT_TRUE(script.marks().isEmpty());
    EXPECT_EQ(document.text(), QStringLiteral("x <- 1\nz <- 3\ny <- 2\n"));
    EXPECT_EQ(f.workspace->proposals().reviewedText(document), document.text());
    EXPECT_EQ(document.autosavedEdits(), -1) << "the accepted text reaches the autosave copy";
    EXPECT_EQ(autosaves.count(), 1);
}

TEST(ProposalReview, DiscardPutsTheOriginalBackAsOneUndoStep)
{
    DocumentFixture f;
    ShownScript script(f.store(), QStringLiteral("x <- 1\n"));
    // Offset 5, length 1 is the "1" in "x <- 1"; it becomes "42", and the replaced "1" is kept as
    // the original.
    script.session().setSelection({5, 1});
    ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceSelection, QStringLiteral("42"))));
    EXPECT_EQ(script.document->text(), QStringLiteral("x <- 42\n"));
    EXPECT_EQ(f.workspace->proposals().proposal()->original, QStringLiteral("1"));

    f.workspace->proposals().rejectProposal();
    EXPECT_EQ(script.document->text(), QStringLiteral("x <- 1\n"));
    EXPECT_EQ(script.session().undoNames().undoName(), QStringLiteral("Replace"));
    EXPECT_TRUE(script.marks().isEmpty());
    EXPECT_EQ(f.workspace->proposals().proposal(), std::nullopt);
    // Discarding is an edit of its own, so the first undo reverses the discard and not the
    // proposal's application.
    script.session().textView()->undo();
    EXPECT_EQ(script.document->text(), QStringLiteral("x <- 42\n")) << "undo brings the proposed code back";
}

TEST(ProposalReview, DiscardKeepsCodeTheUserEdited)
{
    DocumentFixture f;
    ShownScript script(f.store(), QStringLiteral("old\n"));
    ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("new()\n"))));
    EXPECT_EQ(script.document->text(), QStringLiteral("new()\n"));
    // Offset 4 lies between the parentheses of "new()", so the typed 1 falls inside the proposed
    // code.
    script.session().setSelection({4, 0});
    script.session().textView()->setFocus();
    QTest::keyClicks(script.session().textView(), QStringLiteral("1"));
    QCoreApplication::processEvents();
    ASSERT_EQ(script.document->text(), QStringLiteral("new(1)\n"));
    // Once the user has edited the proposed code, putting the original back would lose their work,
    // so the reviewed text is now the whole script.
    EXPECT_EQ(f.workspace->proposals().reviewedText(*script.document), script.document->text());

    // Discarding therefore only ends the review: the marks and the pending proposal go, the text
    // stays.
    f.workspace->proposals().rejectProposal();
    EXPECT_EQ(script.document->text(), QStringLiteral("new(1)\n"));
    EXPECT_TRUE(script.marks().isEmpty());
    EXPECT_EQ(f.workspace->proposals().proposal(), std::nullopt);
}

TEST(ProposalReview, InsertionsGoAfterTheCaretsLineOnALineOfTheirOwn)
{
    // The code ends up with exactly one break after it, and a break is added before it if the
    // caret's line has none. With "a\nb\n" and the caret at 1, still on the first line, the
    // insertion goes to offset 2.
    const struct {
        const char *name;
        QString text;
        qint64 caret;
        QString code;
        QString result;
    } cases[] = {
        {"last line without a line break", "a\nb", 3, "c", "a\nb\nc\n"},
        {"empty script", "", 0, "c", "c\n"},
        {"code with its own break", "a\n", 0, "c\n", "a\nc\n"},
        {"caret on the break", "a\nb\n", 1, "c", "a\nc\nb\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentFixture f;
        ShownScript script(f.store(), c.text);
        script.session().setSelection({c.caret, 0});
        ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::insertAtCursor, c.code)));
        EXPECT_EQ(script.document->text(), c.result);
        // Taking the proposal out also removes a break added before it: "a\nb\nc\n" reads as
        // "a\nb" again.
        EXPECT_EQ(f.workspace->proposals().reviewedText(*script.document), c.text);
    }
}

TEST(ProposalReview, ClosingTheScriptDropsItsProposal)
{
    DocumentFixture f;
    // Built first, so the script below is the selected one and gets the proposal.
    ShownScript other(f.store(), QStringLiteral("other\n"));
    ShownScript script(f.store(), QStringLiteral("mine\n"));
    ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("theirs\n"))));
    // Answers are button positions counted from zero; 2 is Don't Save.
    f.sheetAnswers = {2};
    f.store().close(OpenItem(script.document));
    // The close goes through a question and finishes later, so the test waits for the tab to go.
    ASSERT_TRUE(test::waitUntil([&] { return f.store().items().size() == 1; }));
    EXPECT_EQ(f.workspace->proposals().proposal(), std::nullopt);
    EXPECT_EQ(other.document->text(), QStringLiteral("other\n"));
    // This would be refused if the closed script's proposal still counted as pending; it now goes
    // to the script that is left.
    EXPECT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("next\n"))));
}

TEST(ProposalReview, WithoutAnEditorTheProposalWaitsUnapplied)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> document =
        f.store().newScript(QStringLiteral("kept\n"), CodeLanguage::r, std::nullopt);
    // The proposal is accepted for review, but without an editor there is nothing to apply it
    // through, so the text stays as it was and discarding has nothing to undo.
    ASSERT_TRUE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("new\n"))));
    EXPECT_EQ(document->text(), QStringLiteral("kept\n"));
    EXPECT_EQ(f.workspace->proposals().reviewedText(*document), QStringLiteral("kept\n"));
    f.workspace->proposals().rejectProposal();
    EXPECT_EQ(document->text(), QStringLiteral("kept\n"));
    // A proposal that changes a script goes to the selected one, so with no selection it is
    // refused.
    f.store().setSelectedID(std::nullopt);
    EXPECT_FALSE(f.workspace->proposals().propose(proposal(ScriptProposal::Mode::replaceDocument, QStringLiteral("x"))))
        << "no script selected";
}

TEST(ProposalReview, RevealScrollsAShownScriptToTheLine)
{
    DocumentFixture f;
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("line_%1 <- %1\n").arg(i);
    const QString file = f.write(QStringLiteral("long.R"), text.toUtf8());
    const std::shared_ptr<EditorDocument> document = f.open(file);
    CodeEditorView view(&document->controller(), EditorConfiguration(13, 2, true, true, true, true));
    view.setText(document->text());
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // Moves the selection away, so reveal has to select the file's script again as well as scroll.
    f.store().newScript(QString(), CodeLanguage::r, std::nullopt);
    f.store().reveal(file, 250);
    EXPECT_EQ(f.store().selectedID(), document->id());
    QCoreApplication::processEvents();
    const int first = view.session()->textView()->firstVisibleBlock().blockNumber();
    EXPECT_GT(first, 200);
    EXPECT_LE(first, 249);
}
