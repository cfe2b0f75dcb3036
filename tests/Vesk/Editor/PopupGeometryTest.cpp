// Where the completion list and the signature hint go.
#include "Editor/PopupGeometry.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(PopupGeometry, CompletionListSizes)
{
    struct Case {
        const char *name;
        qsizetype rows;
        qreal textWidth;
        qreal detailWidth;
        QSize size;
    };
    const int row = PopupGeometry::completionRowHeight(13);
    EXPECT_EQ(row, 22);
    // The height is the number of rows, at most 8, times 22, plus 10. The width is the text plus
    // 53, kept between 200 and 560: 250 + 53 = 303. A detail adds its own width and 18 more: 150 +
    // 40 + 53 + 18 = 261.
    const Case cases[] = {
        {"20 items show 8 rows", 20, 100, 0, {200, 8 * 22 + 10}},
        {"one short item: the least width", 1, 30, 0, {200, 22 + 10}},
        {"a long item: the most width", 3, 900, 0, {560, 3 * 22 + 10}},
        {"text and gaps between the bounds", 8, 250, 0, {303, 8 * 22 + 10}},
        {"a detail adds its width and gap", 2, 150, 40, {261, 2 * 22 + 10}},
        {"no rows", 0, 0, 0, {200, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupGeometry::completionSize(c.rows, row, c.textWidth, c.detailWidth), c.size);
    }
}

TEST(PopupGeometry, Placement)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize list(300, 186);
    const QSize hint(240, 30);
    struct Case {
        const char *name;
        bool completion;
        QRect anchor;
        QPoint origin;
    };
    // The list stands 33 left of the anchor and 3 below it: 400 - 33 = 367 and 300 + 17 + 3 = 320.
    // At 700 it would end at 720 + 186 = 906, past the screen, so it moves above. The hint stands
    // 9 to the left and prefers the space above; at 10 that would be 10 - 3 - 30 = -23, so it
    // hangs below at 30.
    const Case cases[] = {
        {"the list hangs below the line", true, {400, 300, 0, 17}, {367, 320}},
        {"near the bottom it stands above", true, {400, 700, 0, 17}, {367, 700 - 3 - 186}},
        {"near the right edge it keeps 4 from it", true, {950, 300, 0, 17}, {1000 - 300 - 4, 320}},
        {"near the left edge too", true, {10, 300, 0, 17}, {4, 320}},
        {"the hint stands above the call", false, {400, 300, 60, 17}, {391, 300 - 3 - 30}},
        {"near the top it hangs below", false, {400, 10, 60, 17}, {391, 30}},
        {"near the right edge it keeps 4 from it", false, {900, 300, 60, 17}, {1000 - 240 - 4, 267}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint origin = c.completion ? PopupGeometry::completionOrigin(c.anchor, list, screen)
                                           : PopupGeometry::signatureOrigin(c.anchor, hint, screen);
        EXPECT_EQ(origin, c.origin);
    }
    // A window's own area, as on Wayland, bounds the same way.
    EXPECT_EQ(PopupGeometry::completionOrigin({400, 300, 0, 17}, list, QRect(200, 100, 400, 300)),
              QPoint(200 + 400 - 300 - 4, 300 - 3 - 186));
    // The text gains 18 in width and 10 in height. The width of 118.2 is rounded up to 119, so the
    // text is not cut short.
    EXPECT_EQ(PopupGeometry::signatureSize({100.2, 17}), QSize(119, 27));
}

// At the foot of the screen the list and the hint both stand above the
// line: the one shown second goes beyond the other, never over it.
TEST(PopupGeometry, TheListAndTheHintNeverCoverEachOther)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize list(300, 186);
    const QSize hint(240, 30);
    const QRect anchor(400, 700, 60, 17);
    const QRect hintShown(PopupGeometry::signatureOrigin(anchor, hint, screen), hint);
    const QPoint listAt = PopupGeometry::clearOf(PopupGeometry::completionOrigin(anchor, list, screen), list,
                                                 anchor, hintShown, screen);
    // On its own the list would take 511 to 697 and cover the hint at 667. Moved beyond it, the
    // list starts at 667 - 3 - 186 = 478.
    EXPECT_EQ(listAt.y(), hintShown.y() - 3 - 186);
    EXPECT_FALSE(QRect(listAt, list).intersects(hintShown));

    const QRect listShown(PopupGeometry::completionOrigin(anchor, list, screen), list);
    const QPoint hintAt = PopupGeometry::clearOf(PopupGeometry::signatureOrigin(anchor, hint, screen), hint, anchor,
                                                 listShown, screen);
    // The same rule with the roles swapped: the list starts at 511, so the hint goes to 511 - 3 -
    // 30 = 478.
    EXPECT_EQ(hintAt.y(), listShown.y() - 3 - 30);
    EXPECT_LT(hintAt.y() + hint.height(), anchor.y()) << "still above the line";

    // Apart already, or with no room beyond: where it was.
    const QPoint below = PopupGeometry::completionOrigin({400, 300, 0, 17}, list, screen);
    // The hint ends at 297 and the list starts at 320, so nothing has to move.
    EXPECT_EQ(PopupGeometry::clearOf(below, list, {400, 300, 0, 17}, QRect({391, 267}, hint), screen), below);
    const QRect nearTop(400, 200, 60, 17);
    // In an area 260 high the list stands above the line at 200 - 3 - 186 = 11 and overlaps the
    // hint. Going beyond the hint would need 167 - 3 - 186 = -22, outside the area, so the list
    // keeps its place and the overlap is accepted.
    const QPoint high = PopupGeometry::completionOrigin(nearTop, list, QRect(0, 0, 1000, 260));
    EXPECT_EQ(PopupGeometry::clearOf(high, list, nearTop, QRect({391, 167}, hint), QRect(0, 0, 1000, 260)), high);
}
