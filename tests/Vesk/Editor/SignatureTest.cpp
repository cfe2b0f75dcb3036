// The signature hint with a provider that answers when the test says so.
#include "EditorTestHost.h"

#include "Editor/CompletionController.h"
#include "Editor/SignatureController.h"
#include "Editor/SignatureHintPanel.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::marked;

namespace {

// Nothing is answered until a test calls answer(): the provider below only files names in asked
// and callbacks in replies, so a test can compare the request before a hint exists.
struct SignatureHost : EditorHost {
    QStringList asked;
    QList<EditorHooks::Reply<QString>> replies;

    // marked() gives both the text without its "@" and the selection the mark stood for; the
    // selection can be set only once the base has the text.
    explicit SignatureHost(const QString &withCaret) : EditorHost(marked(withCaret).text)
    {
        // The provider captures this, so a host must stay where it was built; a copy's view would
        // still fill the first host's lists.
        view->setSignatureProvider([this](const QString &name, QObject *, EditorHooks::Reply<QString> reply) {
            asked.append(name);
            replies.append(std::move(reply));
        });
        select(marked(withCaret).selection);
        textView().setFocus();
    }
    SignatureController &signature() const
    {
        // The cast is unchecked: it holds only while the signature kind stands for a
        // SignatureController.
        return *static_cast<SignatureController *>(session().popups().ensure(EditorPopupKind::signature));
    }
    void typeKeys(const QString &keys)
    {
        QTest::keyClicks(&textView(), keys);
        settle();
    }
    void answer(const QString &signature)
    {
        // The request may come some time after the key press, hence the wait of up to two seconds.
        // A failed ASSERT leaves only this function, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !replies.isEmpty(); }, 2000));
        // takeLast() removes the newest callback before it is called, so each is used once and
        // older requests stay unanswered.
        replies.takeLast()(signature);
        settle();
    }
    bool shows() const
    {
        // existing() is asked of the class, not of this host, and may give null. The owner check
        // keeps a panel shown for another host from counting here, as when two hosts are alive in
        // one test.
        const SignatureHintPanel *panel = SignatureHintPanel::existing();
        return signature().isVisible() && panel && panel->isVisible() && panel->owner() == &signature();
    }
};

} // namespace

TEST(Signature, FunctionNameBeforeTheParenthesis)
{
    struct Case {
        const char *name;
        const char16_t *text; // "@" marks the parenthesis
        std::optional<SignatureController::Name> found;
    };
    // In "x <- mean@(" the parenthesis is at 9 and the name starts at 5. Spaces around "::" cut
    // the package off, so only "sd" at 9 is found; a space right before the parenthesis leaves no
    // name at all.
    const Case cases[] = {
        {"a call", u"x <- mean@(", SignatureController::Name{QStringLiteral("mean"), 5}},
        {"qualified", u"stats::sd@(", SignatureController::Name{QStringLiteral("stats::sd"), 0}},
        {"internal", u"y <- utils:::head@(", SignatureController::Name{QStringLiteral("utils:::head"), 5}},
        {"a space before it", u"mean @(", std::nullopt},
        {"after an operator", u"x + @(", std::nullopt},
        {"spaced qualifier", u"stats :: sd@(", SignatureController::Name{QStringLiteral("sd"), 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the mark taken out, its offset is that of the "(" itself, which is what
        // functionName() expects.
        const auto m = marked(QString::fromUtf16(c.text));
        SignatureHost host(m.text);
        EXPECT_EQ(host.signature().functionName(m.selection.location), c.found);
    }
}

TEST(Signature, ShowsWhileTheCaretIsInTheCallAndNotAgainAfterLeaving)
{
    SignatureHost host(QStringLiteral("x <- @"));
    // Room above the line for the hint.
    host.view->move(100, 200);
    EditorHost::settle();
    host.typeKeys(QStringLiteral("mean("));
    // One entry after five keys: the letters of the name ask nothing, the parenthesis does.
    EXPECT_EQ(host.asked, QStringList{QStringLiteral("mean")});
    host.answer(QStringLiteral("mean(x, ...)"));
    ASSERT_TRUE(host.shows());
    EXPECT_EQ(SignatureHintPanel::existing()->text(), QStringLiteral("mean(x, ...)"));
    // Above the line, its text under the name.
    const QRect name = *host.session().popups().screenRect({5, 5});
    // QRect::bottom() is the last row inside the panel, so + 1 gives the row below it, which must
    // lie 3 pixels above the top of the name.
    EXPECT_EQ(SignatureHintPanel::existing()->geometry().bottom() + 1, name.top() - 3);

    // Across the arguments it stays; no argument is marked.
    host.typeKeys(QStringLiteral("values, na.rm = TRUE"));
    EXPECT_TRUE(host.shows());
    // The parenthesis is at 9 and "values" starts at 10, so offset 12 is inside the first
    // argument.
    host.select({12, 0});
    EXPECT_TRUE(host.shows());

    // After the matching ")" it goes, and coming back does not bring it.
    host.select({host.session().text().size(), 0});
    EditorHost::settle();
    EXPECT_FALSE(host.shows());
    // The parenthesis itself is forgotten, not just the panel hidden. That is why going back to
    // offset 12 below shows nothing.
    EXPECT_FALSE(host.signature().openParen().has_value());
    host.select({12, 0});
    EditorHost::settle();
    EXPECT_FALSE(host.shows());
}

TEST(Signature, FollowsTheParenthesisThroughEdits)
{
    SignatureHost host(QStringLiteral("mean@"));
    host.typeKeys(QStringLiteral("("));
    host.answer(QStringLiteral("mean(x, ...)"));
    ASSERT_TRUE(host.shows());
    EXPECT_EQ(host.signature().openParen(), 4);

    // Text before the call moves the parenthesis and the name's start.
    host.session().replace({{{0, 0}, QStringLiteral("y <- ")}}, QStringLiteral("Replace"));
    // Five characters went in at the start, so the parenthesis moves from 4 to 9 and the name from
    // 0 to 5.
    EXPECT_EQ(host.signature().openParen(), 9);
    EXPECT_EQ(host.signature().nameStart(), 5);
    EXPECT_TRUE(host.shows());

    // Deleting the parenthesis ends it.
    host.session().replace({{{9, 2}, QString()}}, QStringLiteral("Replace"));
    // The range {9, 2} took out the "(" together with the ")" that pairing had put behind it.
    EditorHost::settle();
    EXPECT_FALSE(host.signature().openParen().has_value());
    EXPECT_FALSE(host.shows());
}

TEST(Signature, AnUnclosedCallHoldsTheRestOfTheText)
{
    SignatureHost host(QStringLiteral("x <- g@\ny <- 2\n"));
    host.typeKeys(QStringLiteral("("));
    // Pairing put ")" in; take it out to leave the call open.
    QTest::keyClick(&host.textView(), Qt::Key_Delete);
    host.answer(QStringLiteral("g(a)"));
    EXPECT_TRUE(host.shows());
    // The caret goes below "y <- 2", two lines past the call.
    host.select({host.session().text().size(), 0});
    EditorHost::settle();
    EXPECT_TRUE(host.shows()) << "no closer: the caret is still inside";
}

TEST(Signature, NothingForAStringACommentAnEmptyAnswerOrEscape)
{
    // The first two parentheses fall in a string and in a comment; the third follows an operator
    // and so has no name to ask about.
    for (const char16_t *text : {u"x <- \"mean@", u"# mean@", u"x <- @"}) {
        SignatureHost host(QString::fromUtf16(text));
        host.typeKeys(QStringLiteral("("));
        EditorHost::settle();
        EXPECT_TRUE(host.asked.isEmpty()) << QString::fromUtf16(text).toStdString();
    }
    SignatureHost empty(QStringLiteral("mean@"));
    empty.typeKeys(QStringLiteral("("));
    // An empty answer shows no panel but keeps the parenthesis, whereas Escape below drops both.
    empty.answer(QString());
    EXPECT_FALSE(empty.shows());
    EXPECT_HAS_VALUE(empty.signature().openParen()) << "still tracked";

    SignatureHost escaped(QStringLiteral("mean@"));
    escaped.typeKeys(QStringLiteral("("));
    escaped.answer(QStringLiteral("mean(x, ...)"));
    ASSERT_TRUE(escaped.shows());
    QTest::keyClick(&escaped.textView(), Qt::Key_Escape);
    EXPECT_FALSE(escaped.shows());
    EXPECT_FALSE(escaped.signature().openParen().has_value());
}

TEST(Signature, AcceptingAFunctionCompletionAsksWithoutTypingTheParenthesis)
{
    SignatureHost host(QStringLiteral("x <- tools::file_e@"));
    QList<EditorHooks::Reply<CompletionResult>> completions;
    host.view->setCompletionProvider([&](const QString &, QObject *, EditorHooks::Reply<CompletionResult> reply) {
        completions.append(std::move(reply));
    });
    QTest::keyClick(&host.textView(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completions.isEmpty(); }, 2000));
    // The answer names the typed part, "file_e", and offers a single function, so Return has just
    // one item to accept.
    completions.takeLast()(
        CompletionResult{QStringLiteral("file_e"), {{QStringLiteral("file_ext"), CompletionItem::Kind::function, {}}}});
    EditorHost::settle();
    QTest::keyClick(&host.textView(), Qt::Key_Return);
    // The item replaces "file_e" and brings "()" with it. No "(" was typed, so the request for a
    // signature has to come from accepting the item.
    EXPECT_EQ(host.session().text(), QStringLiteral("x <- tools::file_ext()"));
    // The name goes with its package, and the hint stands at the package.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.asked.isEmpty(); }, 2000));
    EXPECT_EQ(host.asked, QStringList{QStringLiteral("tools::file_ext")});
    EXPECT_EQ(host.signature().nameStart(), 5);
    host.answer(QStringLiteral("tools::file_ext(x)"));
    EXPECT_TRUE(host.shows());
}
