/*
 * Checks what the session does around the text: marks laid over it, replacements made as one step,
 * error marks that move with edits, scrolling to a line or match, and popups that are told about
 * events. Most tests act through the session or the keyboard and then read the result from the
 * text view. The popup test replaces the real popups by registering its own factories, which are
 * shared by all sessions and have to be removed again at the end.
 */
#include "EditorTestHost.h"

#include "Editor/EditorPopup.h"
#include "ValueAssertions.h"

#include <QScrollBar>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

// A popup that records what its session tells it.
struct RecordingPopup : EditorPopup {
    // Shared by all recording popups, because the sessions create them through a factory and the
    // test holds none itself. It also keeps the order of events across kinds. It outlives each
    // popup, so a test must clear it before the part it wants to check.
    static inline QList<QString> events;
    EditorPopupKind kind;
    explicit RecordingPopup(EditorPopupKind kind) : kind(kind) {}
    QString name() const
    {
        return kind == EditorPopupKind::completion ? QStringLiteral("completion")
               : kind == EditorPopupKind::signature ? QStringLiteral("signature")
                                                     : QStringLiteral("hover");
    }
    // Stays true even after hide(), so a session that asks first still finds the popup open and
    // the later events are recorded too.
    bool isVisible() const override { return true; }
    void hide() override { events.append(name() + QStringLiteral(" hide")); }
    void textDidChange(std::optional<char16_t> typed) override
    {
        // A dash stands for an edit that came without a typed character.
        events.append(name() + QStringLiteral(" typed ") + (typed ? QString(QChar(*typed)) : QStringLiteral("-")));
    }
    void focusDidLeave() override { events.append(name() + QStringLiteral(" focus")); }
    void pointerDidLeave() override { events.append(name() + QStringLiteral(" left")); }
};

} // namespace

TEST(EditorServices, DecorationsAreClampedToTheText)
{
    EditorHost host(QStringLiteral("0123456789"));
    EditorSession &session = host.session();
    // The text has 10 characters. {10, 4} starts right at its end and is kept with length 0, {11,
    // 1} starts beyond it and is dropped, {8, 5} is cut to {8, 2}, and {2, 0} stays although it is
    // empty. The order is preserved.
    session.marks().setDecoration({{10, 4}, {11, 1}, {8, 5}, {2, 0}}, DecorationStyle::searchMatch);
    EXPECT_EQ(host.textView().decorations().value(DecorationStyle::searchMatch),
              (QList<TextRange>{{10, 0}, {8, 2}, {2, 0}}));

    // An empty list for a style that was never set adds no entry. For a style already there, as in
    // the next step, the entry stays with an empty list, and only clearDecorations removes it.
    session.marks().setDecoration({}, DecorationStyle::proposal);
    EXPECT_FALSE(host.textView().decorations().contains(DecorationStyle::proposal));
    session.marks().setDecoration({}, DecorationStyle::searchMatch);
    EXPECT_TRUE(host.textView().decorations().contains(DecorationStyle::searchMatch));
    EXPECT_TRUE(host.textView().decorations().value(DecorationStyle::searchMatch).isEmpty());
    session.marks().clearDecorations(DecorationStyle::searchMatch);
    EXPECT_FALSE(host.textView().decorations().contains(DecorationStyle::searchMatch));
}

TEST(EditorServices, ReplacementsAreOneStepThatCarriesTheMarks)
{
    EditorHost host(QStringLiteral("aa <- 1\nkeep <- 2\nbb <- 3\n"));
    EditorSession &session = host.session();
    session.marks().setDecoration({{8, 4}}, DecorationStyle::proposal);
    // Both ranges are offsets in the text before the call: "bb" is at 18, even though "first"
    // makes the text three characters longer ahead of it. The mark on "keep" moves by the same
    // three, from 8 to 11.
    session.replace({{{0, 2}, QStringLiteral("first")}, {{18, 2}, QStringLiteral("last")}},
                    QStringLiteral("Replace"));
    EXPECT_EQ(session.text(), QStringLiteral("first <- 1\nkeep <- 2\nlast <- 3\n"));
    EXPECT_EQ(host.hostText, session.text());
    // Qt reports one change spanning both; the mark between them stays.
    EXPECT_EQ(host.textView().decorations().value(DecorationStyle::proposal), (QList<TextRange>{{11, 4}}));
    EXPECT_EQ(session.undoNames().undoName(), QStringLiteral("Replace"));

    // A single undo must bring back both replacements, and no undo name is left after it.
    host.textView().undo();
    EXPECT_EQ(session.text(), QStringLiteral("aa <- 1\nkeep <- 2\nbb <- 3\n"));
    EXPECT_EQ(session.undoNames().undoName(), QString());

    // A display editor does not take edits, so the same call leaves its text alone.
    EditorHost display(QStringLiteral("abc"), CodeLanguage::r, EditorMode::display);
    display.session().replace({{{0, 1}, QStringLiteral("z")}}, QStringLiteral("Replace"));
    EXPECT_EQ(display.session().text(), QStringLiteral("abc"));
}

TEST(EditorServices, ErrorMarksFollowEdits)
{
    EditorHost host(QStringLiteral("a <- 1\nb <- )\nc <- 3\nd <- (\ne <- 5\n"));
    EditorDiagnostics diagnostics;
    diagnostics.lines = {{2, QStringLiteral("unexpected ')'")}, {4, QStringLiteral("unexpected end of input")}};
    diagnostics.underlines = {{12, 1}, {26, 1}};
    diagnostics.revision = 1;
    host.view->setDiagnostics(diagnostics);
    EditorSession &session = host.session();

    // A new line above moves both down.
    host.select({0, 0});
    host.type(QStringLiteral("\n"));
    EXPECT_EQ(session.marks().diagnostics(), (QMap<qint64, QString>{{3, QStringLiteral("unexpected ')'")},
                                                           {5, QStringLiteral("unexpected end of input")}}));
    EXPECT_EQ(host.textView().decorations().value(DecorationStyle::error), (QList<TextRange>{{13, 1}, {27, 1}}));

    // Typing on a marked line takes its marker and underline together.
    host.select({13, 0});
    host.type(QStringLiteral("1"));
    EXPECT_EQ(session.marks().diagnostics(), (QMap<qint64, QString>{{5, QStringLiteral("unexpected end of input")}}));
    EXPECT_EQ(host.textView().decorations().value(DecorationStyle::error), (QList<TextRange>{{28, 1}}));

    // Deleting a line moves the markers below it up.
    host.select({0, 1});
    // The selection is the line break typed earlier, so Backspace joins the empty first line with
    // the next and the remaining marker goes from 5 back to 4.
    QTest::keyClick(&host.textView(), Qt::Key_Backspace);
    EXPECT_EQ(session.marks().diagnostics(), (QMap<qint64, QString>{{4, QStringLiteral("unexpected end of input")}}));

    // The same diagnostics value is not applied again; a new revision is.
    host.view->setDiagnostics(diagnostics);
    // The revision decides, not the content: still 1, so the mark removed by typing does not come
    // back. With revision 2 the same two entries are applied afresh.
    EXPECT_EQ(session.marks().diagnostics().size(), 1);
    diagnostics.revision = 2;
    host.view->setDiagnostics(diagnostics);
    EXPECT_EQ(session.marks().diagnostics().size(), 2);
}

TEST(EditorServices, RevealingLinesAndMatches)
{
    EditorHost host(test::numberedLines(300), CodeLanguage::r, EditorMode::document, test::editorConfiguration(), {400, 300});
    EditorSession &session = host.session();
    QScrollBar *bar = host.textView().verticalScrollBar();

    session.reveal(200, false);
    const int rows = int(host.textView().viewport()->height() / session.theme().lineHeight());
    // A line out of view is placed about a third of the way down, with whole rows above it. If 18
    // rows fit, 18 / 3 = 6 and the first visible line is 194.
    EXPECT_EQ(host.textView().firstVisibleBlock().blockNumber(), 200 - rows / 3);
    // A line already in view does not scroll.
    const int value = bar->value();
    session.reveal(202, false);
    EXPECT_EQ(bar->value(), value);

    // Line numbers outside the text are clamped: -5 goes to the first line and 10000 to the last.
    // The second argument asks for the flash that the next check looks for.
    session.reveal(-5, true);
    EXPECT_EQ(host.textView().firstVisibleBlock().blockNumber(), 0);
    EXPECT_FALSE(host.textView().flashRects().isEmpty());
    session.reveal(10000, false);
    // The whole rectangle of the last line must lie inside the viewport, so a line cut off at the
    // lower edge fails.
    EXPECT_TRUE(host.textView().viewport()->rect().contains(
        host.textView().lineRect(session.mirror().model().lineCount() - 1)->toAlignedRect()));

    EditorHost small(QStringLiteral("abc def"));
    small.session().revealMatch({4, 0});
    EXPECT_EQ(small.session().selection(), (TextRange{4, 0}));
    EXPECT_TRUE(small.textView().flashRects().isEmpty());
    // The text has seven characters, so a match at 4 can cover three at most and the length 100 is
    // cut to 3. The empty match before it only placed the caret and flashed nothing.
    small.session().revealMatch({4, 100});
    EXPECT_EQ(small.session().selection(), (TextRange{4, 3}));
    EXPECT_FALSE(small.textView().flashRects().isEmpty());
    EXPECT_HAS_VALUE(small.session().popups().screenRect({4, 3}));
}

TEST(EditorServices, PopupsHearOfEditsAndHideWithTheEditor)
{
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature, EditorPopupKind::hover})
        EditorPopups::registerFactory(kind, [kind](EditorSession &) {
            return std::make_unique<RecordingPopup>(kind);
        });
    // The list is static and may hold entries from an earlier use in the same process.
    RecordingPopup::events.clear();
    {
        // The inner block ends the host's life before the factories are removed, so its popups
        // come and go while the factories are registered.
        EditorHost host(test::numberedLines(100), CodeLanguage::r, EditorMode::document, test::editorConfiguration(), {400, 200});
        // Made only once their providers are set.
        host.type(QStringLiteral("a"));
        EXPECT_TRUE(RecordingPopup::events.isEmpty());
        // The three providers never call their reply. Setting them is enough for the session to
        // create popups, and no content arrives that could add events.
        host.view->setCompletionProvider([](const QString &, QObject *, EditorHooks::Reply<CompletionResult>) {});
        host.view->setSignatureProvider([](const QString &, QObject *, EditorHooks::Reply<QString>) {});
        host.view->setHoverProvider([](const HoverRequest &, QObject *, EditorHooks::Reply<HoverContent>) {});
        host.type(QStringLiteral("b"));
        // An exact match: the completion popup hears of the character first, then the signature
        // popup, and no hover event is recorded.
        EXPECT_EQ(RecordingPopup::events, (QList<QString>{QStringLiteral("completion typed b"),
                                                           QStringLiteral("signature typed b")}));
        // Moving the pointer over the text is what brings the hover popup into being; without it
        // the hover checks below would have nothing to record.
        QTest::mouseMove(host.textView().viewport(), QPoint(30, 30));
        ASSERT_NE(host.session().popups().popup(EditorPopupKind::hover), nullptr);

        RecordingPopup::events.clear();
        host.textView().verticalScrollBar()->setValue(20);
        // Only these two entries are required here; their order and any further events stay open.
        EXPECT_TRUE(RecordingPopup::events.contains(QStringLiteral("completion hide")));
        EXPECT_TRUE(RecordingPopup::events.contains(QStringLiteral("hover hide")));

        // Losing focus hides the list and the hint but not the hover card.
        RecordingPopup::events.clear();
        QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
        // Sent straight to the text view, so the result does not depend on which window the
        // desktop has made active.
        QCoreApplication::sendEvent(&host.textView(), &focusOut);
        EXPECT_EQ(RecordingPopup::events, (QList<QString>{QStringLiteral("completion focus"),
                                                           QStringLiteral("signature focus")}));

        RecordingPopup::events.clear();
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(host.view.get(), &deactivate);
        // This event goes to the editor view instead of the text view. Three events are expected,
        // one more than for a lost focus, and the check does not look at their kinds.
        EXPECT_EQ(RecordingPopup::events.size(), 3);
    }
    // Factories outlive the sessions, so recording popups left registered would also turn up in
    // later tests.
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature, EditorPopupKind::hover})
        EditorPopups::registerFactory(kind, nullptr);
}
