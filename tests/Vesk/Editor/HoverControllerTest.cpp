// The editors' hover controller with a stand-in provider and a 20 ms
// delay, and the hover panel's placement.
#include "Editor/HoverController.h"
#include "Editor/HoverPanel.h"

#include "EditorTestHost.h"
#include "TestSupport.h"

#include <QCursor>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::waitUntil;

namespace {

// Takes the place of a real hover provider. It records what it is asked and either replies during
// the call or stores the reply, so that a test can choose the moment of a late answer.
struct StandIn {
    QList<HoverRequest> asked;
    // Replies not yet given, oldest first. They are filled only while hold is set, and the test
    // calls them itself.
    QList<EditorHooks::Reply<HoverContent>> replies;
    // Answers at once with a card unless held.
    bool hold = false;
    // Replies with an empty optional, meaning that there is nothing to show for the token.
    bool answerNull = false;

    EditorHooks::HoverProvider provider()
    {
        return [this](const HoverRequest &request, QObject *, EditorHooks::Reply<HoverContent> reply) {
            asked.append(request);
            if (hold) {
                replies.append(std::move(reply));
                return;
            }
            // The reply runs before the provider returns, so the controller has to cope with an
            // answer that arrives inside its own request.
            reply(answerNull ? std::nullopt : std::optional<HoverContent>(content(request.token)));
        };
    }
    static HoverContent content(const QString &title)
    {
        HoverContent made;
        made.title = title;
        made.body = QStringLiteral("About ") + title;
        return made;
    }
};

// Registers a factory that gives sessions a hover controller with a short delay. The helpers then
// drive that controller directly, by text position, instead of sending mouse events.
class HoverControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controller gets a function that reads the delay, not its value, so a test can change
        // the field after the controller has been made.
        EditorPopups::registerFactory(EditorPopupKind::hover, [this](EditorSession &session) {
            return std::make_unique<HoverController>(session, [this] { return delay; });
        });
    }
    // The registry outlives the fixture and the factory holds a pointer to it, so the entry has to
    // be cleared before the fixture goes.
    void TearDown() override { EditorPopups::registerFactory(EditorPopupKind::hover, nullptr); }

    static QPointF pointAt(EditorHost &host, qint64 position)
    {
        QTextCursor cursor(host.textView().document());
        cursor.setPosition(int(position));
        // The caret rectangle sits on the left edge of the character. Two pixels further right the
        // point falls inside that character, not on the border with the one before.
        const QRect rect = host.textView().cursorRect(cursor);
        return QPointF(rect.left() + 2, rect.center().y());
    }
    static HoverController *controller(EditorHost &host)
    {
        return dynamic_cast<HoverController *>(host.session().popups().ensure(EditorPopupKind::hover));
    }
    static void move(EditorHost &host, qint64 position) { controller(host)->pointerDidMove(pointAt(host, position)); }
    // Rests on the position until the card shows.
    static bool showCard(EditorHost &host, qint64 position)
    {
        // Returns false when the card does not show in time, so callers assert on the result
        // before they go on.
        move(host, position);
        return waitUntil([&] { return controller(host)->isVisible(); });
    }

    // Milliseconds between resting on a token and asking about it; a negative value turns asking
    // off.
    qint64 delay = 20;
};

} // namespace

TEST_F(HoverControllerTest, AsksOncePerTokenAndDropsLateAnswers)
{
    EditorHost host(QStringLiteral("mean(values)\nother <- 1\n"));
    StandIn standIn;
    host.view->setHoverProvider(standIn.provider());

    // Within one token: one request after the delay.
    move(host, 1);
    move(host, 2);
    ASSERT_TRUE(waitUntil([&] { return controller(host)->isVisible(); }));
    ASSERT_EQ(standIn.asked.size(), 1);
    EXPECT_EQ(standIn.asked.first().token, QStringLiteral("mean"));
    // The highlight covers the whole token, 0 to 4, although the pointer rested inside it.
    EXPECT_EQ(host.textView().hoverRange(), std::optional<TextRange>(TextRange{0, 4}));
    move(host, 3);
    EXPECT_EQ(standIn.asked.size(), 1);
    controller(host)->hide();

    // An edit while the provider thinks drops its answer.
    standIn.hold = true;
    // Position 6 lies in "values", which runs from 5 to 10.
    move(host, 6);
    ASSERT_TRUE(waitUntil([&] { return standIn.replies.size() == 1; }));
    // The letter is typed at the very end of the text, so the token asked about is unchanged. The
    // answer must be dropped all the same, since an edit anywhere makes it late.
    host.session().setSelection({host.session().text().size(), 0});
    host.type(QStringLiteral("x"));
    standIn.replies.takeFirst()(StandIn::content(QStringLiteral("values")));
    EXPECT_FALSE(controller(host)->isVisible());

    // A null answer is not asked again until the pointer leaves the token.
    standIn.hold = false;
    standIn.answerNull = true;
    standIn.asked.clear();
    move(host, 14);
    ASSERT_TRUE(waitUntil([&] { return standIn.asked.size() == 1; }));
    move(host, 15);
    // Nothing can be waited for when no request is expected, so the test sits out three times the
    // delay.
    QTest::qWait(60);
    EXPECT_EQ(standIn.asked.size(), 1);
    // The token without an answer stays the candidate, known by its start: "other" begins at 13,
    // after the 12 characters of the first line and its line feed. This is what keeps position 15
    // from asking again.
    EXPECT_EQ(controller(host)->candidate()->location, 13);
    move(host, 1);
    move(host, 15);
    // At least two, because the stop at position 1 may add a request of its own.
    EXPECT_TRUE(waitUntil([&] { return standIn.asked.size() >= 2; }));

    // A negative delay never asks.
    controller(host)->hide();
    standIn.asked.clear();
    delay = -1;
    move(host, 1);
    QTest::qWait(60);
    EXPECT_TRUE(standIn.asked.isEmpty());
}

TEST_F(HoverControllerTest, GoesWithEscapeAPressTheWheelAScrollAndAnEdit)
{
    // Sixty more lines in a window 200 high give the scroll bar a range, which the scrolling case
    // below needs.
    EditorHost host(QStringLiteral("mean(values)\n") + test::numberedLines(60), CodeLanguage::r, EditorMode::document,
                    test::editorConfiguration(), {400, 200});
    StandIn standIn;
    host.view->setHoverProvider(standIn.provider());
    EXPECT_FALSE(host.session().keys().takesEscape());

    ASSERT_TRUE(showCard(host, 1));
    EXPECT_TRUE(host.session().keys().takesEscape());
    EXPECT_TRUE(host.session().keys().handleEscape());
    EXPECT_FALSE(controller(host)->isVisible());
    EXPECT_FALSE(host.textView().hoverRange());
    // The return value tells whether the key was used up. With no card it must be false, so that
    // Escape can serve something else.
    EXPECT_FALSE(host.session().keys().handleEscape()) << "Escape passes on without a card";

    const std::function<void()> hiders[] = {
        [&] { QTest::mousePress(host.textView().viewport(), Qt::LeftButton, {}, QPoint(300, 150)); },
        [&] {
            QWheelEvent wheel(QPointF(20, 20), host.textView().mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(host.textView().viewport(), &wheel);
        },
        [&] { host.textView().verticalScrollBar()->setValue(5); },
        [&] { host.type(QStringLiteral("z")); },
    };
    int index = 0;
    for (const auto &hider : hiders) {
        SCOPED_TRACE(index++);
        // An earlier case may have scrolled or typed, so each starts again from the top, where
        // position 1 is in view, with the caret at the end of the text.
        host.textView().verticalScrollBar()->setValue(0);
        host.session().setSelection({host.session().text().size(), 0});
        ASSERT_TRUE(showCard(host, 1));
        hider();
        // Checked with no wait: the card has to be gone by the time the hiding action returns.
        EXPECT_FALSE(controller(host)->isVisible());
        // Off the token and back, so that it is asked again.
        move(host, 20);
    }
    EXPECT_TRUE(HoverPanel::existing() == nullptr || !HoverPanel::existing()->isVisible());
}

TEST_F(HoverControllerTest, OneEditorAtATimeOwnsThePanel)
{
    EditorHost first(QStringLiteral("mean(values)\n"));
    EditorHost second(QStringLiteral("median(values)\n"));
    StandIn standIn;
    first.view->setHoverProvider(standIn.provider());
    second.view->setHoverProvider(standIn.provider());

    ASSERT_TRUE(showCard(first, 1));
    ASSERT_TRUE(showCard(second, 1));
    // The editors share a single panel. When the second one shows its card, the first has to give
    // up both its visible state and its highlight, or a token would stay marked with no card
    // belonging to it.
    EXPECT_FALSE(controller(first)->isVisible());
    EXPECT_FALSE(first.textView().hoverRange()) << "the first editor's highlight goes";
    EXPECT_EQ(HoverPanel::existing()->owner(), controller(second));
    EXPECT_TRUE(HoverPanel::existing()->isVisible());

    // Closing the window takes the card and the highlight down.
    second.view->close();
    EXPECT_FALSE(controller(second)->isVisible());
    EXPECT_FALSE(second.textView().hoverRange());
    EXPECT_FALSE(HoverPanel::existing()->isVisible());
}

TEST_F(HoverControllerTest, KeepsTheCardWhileThePointerTravelsToIt)
{
    EditorHost host(QStringLiteral("mean(values)\n"));
    StandIn standIn;
    host.view->setHoverProvider(standIn.provider());
    // Moving the pointer is a request that some platforms, Wayland among them, may ignore, so the
    // position is read back before the test relies on it.
    QCursor::setPos(QPoint(1, 1));
    if (QCursor::pos() != QPoint(1, 1))
        GTEST_SKIP() << "this platform does not move the pointer";

    ASSERT_TRUE(showCard(host, 1));
    const QRect panel = HoverPanel::existing()->frameGeometry();
    // Taken while the card is up, as the optional is read without a check. It is in screen
    // coordinates, like the panel's frame and the pointer.
    const QRect token = *controller(host)->tokenScreenRect();
    struct Case {
        const char *name;
        QPoint pointer;
        bool keeps;
    };
    const Case cases[] = {
        {"on the panel", panel.center(), true},
        {"4 outside the panel", QPoint(panel.right() + 4, panel.center().y()), true},
        {"2 outside the token", QPoint(token.center().x(), token.top() - 2), true},
        {"far away", QPoint(panel.right() + 40, panel.bottom() + 40), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that keeps the card hands it on to the next one; after a closing case it has to
        // be opened again.
        if (!controller(host)->isVisible()) {
            ASSERT_TRUE(showCard(host, 1));
        }
        QCursor::setPos(c.pointer);
        // The call passes no point, so the pointer must already be in its new place when the
        // controller is told that it left the text.
        controller(host)->pointerDidLeave();
        // A closing card is waited for, since a loaded machine may run the
        // grace check late; a kept one must still be there after it.
        if (c.keeps) {
            QTest::qWait(HoverController::graceMs + 80);
            EXPECT_TRUE(controller(host)->isVisible());
        } else {
            EXPECT_TRUE(waitUntil([&] { return !controller(host)->isVisible(); }));
        }
        if (!c.keeps)
            move(host, 8);
    }
}

TEST(HoverPanel, PlacesTheCardBesideItsTokenInsideTheArea)
{
    const QRect area(0, 0, 1000, 800);
    struct Case {
        const char *name;
        QSize size;
        QRect anchor;
        QRect frame;
    };
    // The card starts 12 left of its token and 4 below it: 100 - 12 = 88 and 100 + 16 + 4 = 120.
    // Above, it ends 4 before the token: 700 - 4 - 200 = 496. A margin of 4 is kept at the edges,
    // so the right clamp is 1000 - 4 - 380 = 616. A card too tall for both sides is cut to the
    // larger room, as in 796 - 320 = 476. One wider than the area keeps its width and starts at
    // the left margin.
    const Case cases[] = {
        {"room below", {380, 200}, {100, 100, 40, 16}, {88, 120, 380, 200}},
        {"room above only", {380, 200}, {100, 700, 40, 16}, {88, 496, 380, 200}},
        // Both rooms are 384: below wins a tie.
        {"equal rooms: below", {380, 500}, {100, 392, 40, 16}, {88, 412, 380, 384}},
        {"taller than both: the larger room", {380, 780}, {100, 300, 40, 16}, {88, 320, 380, 476}},
        {"taller than both, more room above", {380, 780}, {100, 500, 40, 16}, {88, 4, 380, 492}},
        {"left clamp", {380, 200}, {5, 100, 40, 16}, {4, 120, 380, 200}},
        {"right clamp", {380, 200}, {900, 100, 40, 16}, {616, 120, 380, 200}},
        {"wider than the area", {1200, 200}, {500, 100, 40, 16}, {4, 120, 1200, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoverPanel::placement(c.size, c.anchor, area), c.frame);
    }
}
