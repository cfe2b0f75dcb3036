#include "Support/FloatingPanel.h"

#include <QBitmap>
#include <QImage>

#include <gtest/gtest.h>

using namespace vesk;

// The mask is what cuts a panel's window to its rounded face: the corners
// go, the edges' middles and the centre stay.
TEST(FloatingPanel, RoundedMaskCutsTheCornersOnly)
{
    const QImage mask = FloatingPanel::roundedMask(QSize(40, 30), 9).toImage();
    ASSERT_EQ(mask.size(), QSize(40, 30));
    const auto set = [&mask](int x, int y) { return mask.pixelIndex(x, y) == mask.pixelIndex(20, 15); };
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        EXPECT_FALSE(set(corner.x(), corner.y())) << corner.x() << "," << corner.y();
    for (const QPoint edge : {QPoint(20, 0), QPoint(20, 29), QPoint(0, 15), QPoint(39, 15)})
        EXPECT_TRUE(set(edge.x(), edge.y())) << edge.x() << "," << edge.y();
}
