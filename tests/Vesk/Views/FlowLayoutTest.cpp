/*
 * Checks where a flow layout puts fixed and shrinkable widgets, row by row, and what sizes it
 * reports. A Flow builds a host with one widget per given size; placedIn() lays them out at a
 * given width and hands back their rectangles in the order they were added. The tests compare
 * these with rectangles worked out by hand, with a spacing of 8 unless a test sets another.
 */
#include "Views/FlowLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct Flow {
    QWidget host;
    FlowLayout *layout = new FlowLayout(8, &host);
    QList<QWidget *> items;

    explicit Flow(const QList<QSize> &sizes)
    {
        for (const QSize &size : sizes) {
            auto *item = new QWidget(&host);
            item->setFixedSize(size);
            layout->addWidget(item);
            items.append(item);
        }
    }
    QList<QRect> placedIn(int width)
    {
        // The corner is off zero, so a layout that ignored it would fail; the expected positions
        // below include the 10 and the 20.
        layout->setGeometry(QRect(10, 20, width, 500));
        QList<QRect> result;
        for (const QWidget *item : std::as_const(items))
            result.append(item->geometry());
        return result;
    }
};

} // namespace

TEST(FlowLayout, PlacesRowsLikeWords)
{
    struct Case {
        const char *name;
        QList<QSize> sizes;
        int width;
        QList<QRect> placed;
        int height;
    };
    // Spacing counts in the fit: 46 + 8 + 46 = 100 stays on one row, 47 + 8 + 47 = 102 wraps to y
    // = 20 + 10 + 8 = 38. Centring rounds down: 15 high in a row of 20 starts at 22.
    const Case cases[] = {
        {"an exact fit shares a row", {{46, 10}, {46, 10}}, 100, {{10, 20, 46, 10}, {64, 20, 46, 10}}, 10},
        {"one point more wraps", {{47, 10}, {47, 12}}, 100, {{10, 20, 47, 10}, {10, 38, 47, 12}}, 30},
        {"too wide sticks out on a row of its own",
         {{30, 10}, {150, 10}, {20, 10}},
         100,
         {{10, 20, 30, 10}, {10, 38, 150, 10}, {10, 56, 20, 10}},
         46},
        {"shorter items centred in the row", {{20, 10}, {20, 20}, {20, 15}}, 100,
         {{10, 25, 20, 10}, {38, 20, 20, 20}, {66, 22, 20, 15}}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow(c.sizes);
        EXPECT_EQ(flow.placedIn(c.width), c.placed);
        EXPECT_EQ(flow.layout->heightForWidth(c.width), c.height);
    }
}

TEST(FlowLayout, SizesWithoutAWidthAndWhenEmpty)
{
    Flow empty({});
    EXPECT_EQ(empty.layout->sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty.layout->heightForWidth(100), 0);

    // No width offered: one row.
    Flow flow({{40, 10}, {50, 24}, {30, 12}});
    EXPECT_EQ(flow.layout->sizeHint(), QSize(40 + 8 + 50 + 8 + 30, 24));
    EXPECT_TRUE(flow.layout->hasHeightForWidth());
    EXPECT_EQ(flow.layout->minimumSize().width(), 0);
    // 40 + 8 + 50 = 98 fits, so the 30 alone wraps.
    EXPECT_EQ(flow.layout->heightForWidth(100), 24 + 8 + 12);

    // A hidden item takes no place; margins count.
    flow.items[1]->hide();
    flow.layout->setContentsMargins(3, 4, 5, 6);
    EXPECT_EQ(flow.layout->sizeHint(), QSize(3 + 40 + 8 + 30 + 5, 4 + 12 + 6));
    flow.layout->setSpacing(2);
    EXPECT_EQ(flow.placedIn(100)[2], QRect(10 + 3 + 40 + 2, 20 + 4, 30, 12));
}

TEST(FlowLayout, ShrinksWhatMayShrinkAndAlignsRowsRight)
{
    // A widget that may shrink is narrowed to the width, not below its
    // minimum; a fixed one keeps its width and sticks out.
    struct Wide : QWidget {
        using QWidget::QWidget;
        QSize sizeHint() const override { return {150, 10}; }
    };
    Flow flow({{30, 10}});
    auto *wide = new Wide(&flow.host);
    wide->setMinimumSize(60, 10);
    wide->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    flow.layout->addWidget(wide);
    flow.items.append(wide);
    EXPECT_EQ(flow.placedIn(100), (QList<QRect>{{10, 20, 30, 10}, {10, 38, 100, 10}}));
    // Offered 40, the widget keeps its minimum of 60.
    EXPECT_EQ(flow.placedIn(40)[1], QRect(10, 38, 60, 10));
    EXPECT_EQ(flow.placedIn(300)[1], QRect(10 + 30 + 8, 20, 150, 10));

    Flow right({{30, 10}, {40, 10}, {80, 10}});
    // The free width goes before the row: 100 - (30 + 8 + 40) = 22 for the first, 100 - 80 = 20
    // for the second.
    right.layout->setRowAlignment(Qt::AlignRight);
    EXPECT_EQ(right.placedIn(100),
              (QList<QRect>{{10 + 22, 20, 30, 10}, {10 + 60, 20, 40, 10}, {10 + 20, 38, 80, 10}}));
}
