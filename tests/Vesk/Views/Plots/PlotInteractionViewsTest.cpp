// The plot card's overlay driven with mouse events, its call-outs, the
// export options and their save-panel rows, the plot theme over a stand-in
// colour table, and the settings window's swatches.
#include "Panes/PlotTheme.h"
#include "Preferences/AppAppearance.h"
#include "Preferences/Preferences.h"
#include "Support/HexColor.h"
#include "Views/Plots/PlotCalloutStyle.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Plots/PlotExportAccessory.h"
#include "Views/Plots/PlotExportOptions.h"
#include "Views/Plots/PlotInteractionOverlay.h"
#include "Views/Plots/PlotReadoutBadge.h"
#include "Views/Plots/PlotTooltipCard.h"
#include "Views/Plots/ResetZoomButton.h"
#include "Views/Settings/PlotSettings.h"

#include "../../Screens.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using test::pumpEvents;
using test::waitUntil;
using Axis = PlotGeometry::Axis;

namespace {

// 500 × 400 image; plot region x 50…450, y 50…350; usr 0…100 both ways.
const QRectF region(0.1, 0.125, 0.8, 0.75);

// On the 500 × 400 image the view position is x = 50 + 4 × usr x and y = 350 - 3 × usr y, as y
// runs upward. The expected numbers in the tests below come from these two formulas.
PlotGeometry geometry(QList<PlotGeometry::Point> points = {}, QList<PlotGeometry::Bar> bars = {},
                      bool zoomable = true)
{
    return PlotGeometry({0, 100}, {0, 100}, region, {{0, 100}, {0, 100}}, false, false, Axis::numeric(),
                        Axis::numeric(), std::move(points), false, std::move(bars), false, false, zoomable);
}

// The event is delivered before the call returns, so a test can check the result on its next line.
// With no buttons given, a move is a plain hover.
void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::NoButton,
          Qt::MouseButton button = Qt::NoButton)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Passes through the midpoint, so the widget gets two moves with the button down. With `release`
// false the drag is left under way and the caller can look at the selection, but must send the
// release itself before the next drag.
void drag(QWidget *widget, QPointF from, QPointF to, bool release = true)
{
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(widget, QEvent::MouseMove, to, Qt::LeftButton);
    // `buttons` is the state after the event, so a release has none held and names the left one
    // only as the button that changed.
    if (release)
        send(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
}

// An overlay on its own, with counters for what it asks its owner to do. The callbacks hold
// `this`, so the object has to stay where it was built.
struct Overlay {
    explicit Overlay(const PlotGeometry &g) : widget(g, QSizeF(500, 400))
    {
        // The widget is as large as the image given to it, so view positions and image positions
        // are the same numbers.
        widget.resize(500, 400);
        widget.setOnZoom([this](const PlotZoom &zoom) { zooms.append(zoom); });
        widget.setOnDoubleClick([this] { ++doubleClicks; });
        widget.show();
    }
    PlotInteractionOverlay widget;
    QList<PlotZoom> zooms;
    int doubleClicks = 0;
};

// A white image of the card's size, so painted marks show on it.
QImage whiteImage()
{
    QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(PlotOverlay, DragsSelectBandsAndZoom)
{
    Overlay o(geometry());
    // Ends without a release so that the selection can be read in mid-drag. The release is then
    // sent by hand, to see that a press this short asks for no zoom either.
    drag(&o.widget, {200, 200}, {202, 200}, false);
    EXPECT_EQ(o.widget.selection(), std::nullopt);
    send(&o.widget, QEvent::MouseButtonRelease, {202, 200}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(o.zooms.isEmpty()) << "2 points start no drag";

    // Four points each way is still too little to select anything, and the pointer is treated as
    // hovering: its position and a call-out are there although the button is down.
    drag(&o.widget, {200, 200}, {204, 204}, false);
    EXPECT_EQ(o.widget.selection(), std::nullopt);
    EXPECT_EQ(o.widget.pointer(), QPointF(204, 204)) << "the hover marks follow the pointer";
    ASSERT_TRUE(o.widget.callout());
    send(&o.widget, QEvent::MouseButtonRelease, {204, 204}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(o.zooms.isEmpty());

    drag(&o.widget, {200, 200}, {240, 203}, false);
    // The drag goes 40 across and only 3 down, so it counts as horizontal: the band takes its x
    // from the drag and its y, 50 to 350, from the region.
    EXPECT_EQ(o.widget.selection(), QRectF(200, 50, 40, 300)) << "a full-height band";
    EXPECT_EQ(o.widget.callout(), nullptr) << "no call-out while selecting";
    send(&o.widget, QEvent::MouseButtonRelease, {240, 203}, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(o.zooms.size(), 1);
    // Backwards through x = 50 + 4 × usr: view 200 is (200 - 50) / 4 = 37.5 and view 240 is (240 -
    // 50) / 4 = 47.5.
    EXPECT_NEAR(o.zooms[0].x.from, 37.5, 1e-9);
    EXPECT_NEAR(o.zooms[0].x.to, 47.5, 1e-9);
    EXPECT_EQ(o.zooms[0].y, PlotSpan(0, 100)) << "new x limits only";
    EXPECT_EQ(o.widget.pointer(), QPointF(240, 203)) << "the marks come back at the release point";
    EXPECT_EQ(o.widget.selection(), std::nullopt);

    drag(&o.widget, {200, 200}, {203, 240});
    // The same drag turned on its side, 3 across and 40 down, selects a full-width band and leaves
    // x at its whole span.
    ASSERT_EQ(o.zooms.size(), 2);
    EXPECT_EQ(o.zooms[1].x, PlotSpan(0, 100)) << "new y limits only";

    // Released far outside: only the part inside the region counts.
    drag(&o.widget, {400, 300}, {900, 900});
    // The release at (900, 900) is held to the region's corner (450, 350). That leaves x from (400
    // - 50) / 4 = 87.5 to 100, and y from 0 up to (350 - 300) / 3 = 50/3.
    ASSERT_EQ(o.zooms.size(), 3);
    EXPECT_NEAR(o.zooms[2].x.from, 87.5, 1e-9);
    EXPECT_NEAR(o.zooms[2].x.to, 100, 1e-9);
    EXPECT_NEAR(o.zooms[2].y.from, 0, 1e-9);
    EXPECT_NEAR(o.zooms[2].y.to, 50.0 / 3, 1e-9);

    // The whole region asks for nothing.
    drag(&o.widget, {40, 40}, {460, 360});
    // Cut to the region, this drag covers 0 to 100 both ways, the limits already shown, so the
    // count stays at three.
    EXPECT_EQ(o.zooms.size(), 3);
}

TEST(PlotOverlay, HoverReadoutsAndDoubleClicks)
{
    // The point at usr (25, 50) lies at view (50 + 4 × 25, 350 - 3 × 50) = (150, 200). The last
    // argument makes the plot one that cannot zoom, hence the arrow cursor.
    Overlay o(geometry({{25, 50, 1, 1}}, {}, false));
    EXPECT_EQ(o.widget.cursor().shape(), Qt::ArrowCursor);
    // Over an axis label, outside the region: nothing.
    send(&o.widget, QEvent::MouseMove, {20, 200});
    EXPECT_EQ(o.widget.pointer(), std::nullopt);
    EXPECT_EQ(o.widget.callout(), nullptr);
    // Into the region: the read-out at once.
    send(&o.widget, QEvent::MouseMove, {300, 200});
    ASSERT_EQ(o.widget.callout(), o.widget.readoutBadge());
    // View x 300 is usr (300 - 50) / 4 = 62.5.
    EXPECT_EQ(o.widget.readoutBadge()->readout().x, "62.5");
    // Near the point: its tooltip, anchored at the point.
    send(&o.widget, QEvent::MouseMove, {154, 203});
    ASSERT_EQ(o.widget.callout(), o.widget.tooltipCard());
    EXPECT_EQ(o.widget.tooltipCard()->tooltip().title, "#1");
    // The card sits 12 to the right of and 12 below the point at (150, 200). Placed from the
    // pointer at (154, 203) it would be 4 and 3 further on.
    EXPECT_EQ(o.widget.tooltipCard()->pos(), QPoint(162, 212));
    // A plot R cannot redraw ignores zoom drags but still reads out.
    drag(&o.widget, {200, 200}, {260, 260});
    EXPECT_TRUE(o.zooms.isEmpty());
    EXPECT_EQ(o.widget.selection(), std::nullopt);
    // A double-click is passed on even where zooming is not possible, since its owner may use it
    // for something other than a reset.
    send(&o.widget, QEvent::MouseButtonDblClick, {300, 200}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(o.doubleClicks, 1);
    // Leaving clears the pointer and the call-out together, so no read-out is left standing with
    // the mouse elsewhere.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&o.widget, &leave);
    EXPECT_EQ(o.widget.pointer(), std::nullopt);
    EXPECT_EQ(o.widget.callout(), nullptr);

    Overlay zoomable(geometry());
    send(&zoomable.widget, QEvent::MouseMove, {300, 200});
    EXPECT_EQ(zoomable.widget.cursor().shape(), Qt::CrossCursor);
}

TEST(PlotOverlay, HoveredBarDimsTheOthers)
{
    QList<PlotGeometry::Bar> bars;
    // Each bar is 16 wide with a gap of 4 to the next, and 50 high. The third covers usr 42 to 58,
    // view 218 to 282, and its top is at view 200, so the pointer at (250, 100) is in its column
    // but above it.
    for (int i = 0; i < 5; ++i)
        bars.append({i * 20.0 + 2, i * 20.0 + 18, 0, 50, std::nullopt, i});
    Overlay o(geometry({}, bars));
    // Above the third bar, in its column.
    send(&o.widget, QEvent::MouseMove, {250, 100});
    ASSERT_TRUE(o.widget.hit() && o.widget.hit()->asBar());
    EXPECT_EQ(o.widget.hit()->asBar()->bar.index, 2);
    QImage black(500, 400, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    // DrawChildren alone leaves out the widget's own background, so the black stays wherever the
    // overlay paints nothing.
    o.widget.render(&black, QPoint(), QRegion(), QWidget::DrawChildren);
    int dimmed = 0;
    // Row 300 is usr (350 - 300) / 3, about 16.7, which is inside the bars' 0 to 50. The columns
    // are 90, 170, 250, 330 and 410.
    for (int i = 0; i < 5; ++i) {
        // The middle of each bar: x (i*20+10) → view 50 + 4x, y 25 → 275.
        const QColor pixel = black.pixelColor(50 + (i * 20 + 10) * 4, 300);
        // A dimmed pixel is about half-way between black and white. The margin of 2 allows for
        // rounding in the blend.
        if (qAbs(pixel.red() - 128) <= 2 && qAbs(pixel.blue() - 128) <= 2)
            ++dimmed;
        else
            EXPECT_EQ(i, 2) << "only the hovered bar is not dimmed";
    }
    EXPECT_EQ(dimmed, 4);
}

// The same double-click has two meanings, chosen by whether the card is zoomed: it opens the plot
// when it is not, and asks for a reset when it is.
TEST(PlotOverlay, CardResetsOrOpensAndKeepsTheOverlay)
{
    PlotCard card(3);
    card.resize(520, 420);
    card.setImage(whiteImage(), QUrl());
    card.setPlotGeometry(geometry({{25, 50, 1, 1}}));
    QList<std::optional<PlotZoom>> zooms;
    int opens = 0;
    card.setOnZoom([&](const std::optional<PlotZoom> &zoom) { zooms.append(zoom); });
    card.setOnOpen([&] { ++opens; });
    card.show();
    PlotInteractionOverlay *overlay = card.overlay();
    ASSERT_TRUE(overlay);
    send(overlay, QEvent::MouseButtonDblClick, {300, 200}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(zooms.isEmpty());
    card.setZoomed(true);
    EXPECT_TRUE(card.resetButton()->isVisible()) << "at once, fading in";
    send(overlay, QEvent::MouseButtonDblClick, {300, 200}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(zooms.size(), 1);
    // An empty zoom is the request to go back to the whole plot. The button sends the same one.
    EXPECT_EQ(zooms[0], std::nullopt);
    card.resetButton()->click();
    EXPECT_EQ(zooms.size(), 2);
    // The button keeps 10 points off the image's top trailing corner.
    const QRectF image = card.imageRect();
    // QRect::right() is the last column inside the rectangle, one less than left plus width, so 1
    // is added before comparing with the image's edge.
    EXPECT_EQ(card.resetButton()->geometry().right() + 1, int(image.right()) - 10);
    EXPECT_EQ(card.resetButton()->y(), int(image.top()) + 10);

    // A new drawing of the same page keeps the pointer.
    send(overlay, QEvent::MouseMove, {300, 200});
    // Both the image and the geometry are replaced, yet the overlay must be the same widget, or
    // the hover marks would vanish under a resting mouse.
    card.setImage(whiteImage(), QUrl());
    card.setPlotGeometry(geometry());
    EXPECT_EQ(card.overlay(), overlay);
    EXPECT_EQ(overlay->pointer(), QPointF(300, 200));
    card.setZoomed(false);
    // Unlike showing, hiding takes effect only when the fade ends, so this has to wait.
    EXPECT_TRUE(waitUntil([&] { return !card.resetButton()->isVisible(); }, 5000)) << "faded out";
}

// A drag where a plot cannot zoom says so and carries nothing off; the
// note goes after a moment. A zoomable plot zooms and says nothing.
TEST(PlotOverlay, ADragOverAPlotThatCannotZoomSaysSo)
{
    struct Case {
        const char *name;
        std::optional<PlotGeometry> geometry;
        bool note;
    };
    const Case cases[] = {
        {"no geometry: the whole image", std::nullopt, true},
        {"geometry R cannot redraw", geometry({}, {}, false), true},
        {"zoomable", geometry(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlotCard card(1);
        card.resize(520, 420);
        // The card is given a file here, so the drag is over a plot that has something to carry.
        card.setImage(whiteImage(), QUrl::fromLocalFile(QStringLiteral("/tmp/page-1-2.png")));
        card.setPlotGeometry(c.geometry);
        QList<std::optional<PlotZoom>> zooms;
        card.setOnZoom([&](const std::optional<PlotZoom> &zoom) { zooms.append(zoom); });
        card.show();
        // The overlay takes a drag only where it zooms; elsewhere the card
        // has the press and the moves after it.
        QWidget *target = c.note ? static_cast<QWidget *>(&card) : card.overlay();
        // The overlay's own corner is the image's corner, while the card has a margin around the
        // image. Adding that margin for the card makes both drags cross the same part of the
        // picture.
        const QPointF offset = c.note ? card.imageRect().topLeft() : QPointF();
        drag(target, offset + QPointF(150, 150), offset + QPointF(300, 250));
        EXPECT_EQ(card.note()->isVisible(), c.note);
        // A refused drag must not report a zoom, not even an empty one, as that would read as a
        // reset.
        EXPECT_EQ(zooms.size(), c.note ? 0 : 1);
        if (!c.note)
            continue;
        if (!c.geometry)
            test::saveScreen(card, QStringLiteral("plot-cannot-zoom"));
        EXPECT_TRUE(qobject_cast<QLabel *>(card.note())->text() == PlotCard::cannotZoomText());
        EXPECT_TRUE(card.imageRect().contains(card.note()->geometry()));
        // Three seconds beyond the note's own time leave room for its going and for a slow
        // machine.
        EXPECT_TRUE(waitUntil([&] { return !card.note()->isVisible(); }, PlotCard::noteMs + 3000));
    }
}

// The dark appearance is set before the widgets are made, and the light one put back at the end so
// that later tests do not inherit it.
TEST(PlotOverlay, CalloutsStayLightInTheDark)
{
    AppAppearances::apply(AppAppearance::Dark);
    Overlay o(geometry({{25, 50, 1, 1}}));
    // Two points from the plotted point at (150, 200), near enough for the tooltip rather than the
    // read-out.
    send(&o.widget, QEvent::MouseMove, {152, 200});
    ASSERT_EQ(o.widget.callout(), o.widget.tooltipCard());
    PlotTooltipCard *card = o.widget.tooltipCard();
    EXPECT_EQ(card->palette().color(QPalette::Text), PlotCalloutStyle::text());
    QImage image(o.widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    o.widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The image starts out black, so a card that painted no face of its own would read 0 here. The
    // sample is taken just inside the bottom edge.
    EXPECT_GT(image.pixelColor(card->geometry().center().x(), card->geometry().bottom() - 2).lightness(), 220);
    ResetZoomButton button;
    EXPECT_FALSE(AppAppearances::isDark(button.palette()));
    AppAppearances::apply(AppAppearance::Light);
}

TEST(PlotExport, OptionsReadTheirTextsBack)
{
    const QLocale english(QLocale::English);
    const QLocale german(QLocale::German);
    struct Case {
        const char *text;
        double points;
    };
    // A text is in inches at 72 points each, held between 1 and 50: "1.5" gives 108, "0.5" and
    // "-3" are raised to 72, and "100" is lowered to 3600. What is not a number, "nan" included,
    // gives 7 inches, 504. Spaces and tabs around the number do not count.
    const Case cases[] = {{"0.5", 72}, {"1", 72},  {"-3", 72},   {"1.5", 108}, {"100", 3600},
                          {"", 504},   {"abc", 504}, {" 8 ", 576}, {"\t8", 576}, {"nan", 504}};
    for (const Case &c : cases)
        EXPECT_EQ(PlotExportOptions::pointsOf(QString::fromUtf8(c.text), english), c.points) << c.text;
    EXPECT_EQ(PlotExportOptions::pointsOf(QStringLiteral("7,5"), german), 540);
    // The comma is a decimal mark in English too: 7.5 × 72 = 540. Read as a group separator it
    // would make 75 inches, held to 3600.
    EXPECT_EQ(PlotExportOptions::pointsOf(QStringLiteral("7,5"), english), 540);
    EXPECT_EQ(PlotExportOptions::pointsOf(QStringLiteral("\n7"), QLocale::c()), 504) << "a line break is not trimmed";
    EXPECT_EQ(PlotExportOptions::inches(0, english), "0");
    EXPECT_EQ(PlotExportOptions::inches(504, english), "7");
    EXPECT_EQ(PlotExportOptions::inches(540, german), "7,5");
    // 500 / 72 is 6.944…, cut to two decimals. Whole numbers show none, as 504 does above.
    EXPECT_EQ(PlotExportOptions::inches(500, english), "6.94");

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.json")));
    // A stored resolution of 150 is not taken over as it is: the options start at 144.
    preferences.set(QStringLiteral("plotExportDPI"), qint64(150));
    PlotExportOptions options(QSizeF(504, 360), preferences);
    EXPECT_EQ(options.dpi(), 144);
    options.setWidth(QStringLiteral("50"));
    options.setHeight(QStringLiteral("50"));
    options.setDpi(600);
    // Both limits at once: 50 inches at 600 dots each are 30000 pixels a side.
    EXPECT_EQ(options.pixels(), QString::fromUtf8("30000 \u00D7 30000 px"));

    PlotExportOptions png(QSizeF(504, 360), preferences);
    PlotExportAccessory withResolution(png, QStringLiteral("png"));
    ASSERT_TRUE(withResolution.resolution());
    EXPECT_EQ(withResolution.widthField()->text(), "7");
    // 504 × 360 points are 7 × 5 inches, which at 144 dots are 1008 × 720 pixels.
    EXPECT_EQ(withResolution.pixels()->text(), QString::fromUtf8("1008 \u00D7 720 px"));
    // Choosing in the box changes the options object and the pixel label together: 7 × 300 = 2100
    // and 5 × 300 = 1500.
    withResolution.resolution()->setCurrentIndex(2);
    EXPECT_EQ(png.dpi(), 300);
    EXPECT_EQ(withResolution.pixels()->text(), QString::fromUtf8("2100 \u00D7 1500 px"));
    PlotExportAccessory sizeOnly(png, QStringLiteral("svg"));
    EXPECT_EQ(sizeOnly.resolution(), nullptr) << "only PNG has a resolution";
}

TEST(PlotTheme, DerivesFromAColourTable)
{
    using PlotTheme::Rgb;
    PlotTheme::Colours colours;
    colours.accent = {0, 0.4, 0.8};
    colours.blue = {0, 122 / 255.0, 1};
    // 0.18 away exactly is dropped; a little more is kept; the accent
    // itself is not added twice.
    colours.candidates = {{0.18, 0.4, 0.8}, {0, 0.4, 0.99}, {0, 0.4, 0.8}};
    // 0.4 × 255 = 102 is 66 in hex and 0.8 × 255 = 204 is CC. The kept candidate differs from the
    // accent by 0.19 in blue, and 0.99 × 255 = 252.45 rounds to 252, FC.
    EXPECT_EQ(PlotTheme::paletteHex(colours), QStringList({"#0066CC", "#0066FC"}));
    EXPECT_EQ(PlotTheme::accentHex(colours), "#0066CC");

    // A graphite accent becomes blue, first in the palette too.
    colours.accent = {0.55, 0.55, 0.57};
    // The three channels are within 0.02 of each other, which is as good as grey, so `blue` takes
    // over: its 122 is 7A.
    EXPECT_EQ(PlotTheme::accentHex(colours), "#007AFF");
    EXPECT_EQ(PlotTheme::paletteHex(colours).first(), "#007AFF");

    colours.accent = {0, 0, 0};
    // Each new candidate is only 0.05 from the next but far from the accent. They are all eligible
    // because the distance is measured to the accent and not between candidates, so it is the
    // limit of 8 that cuts the eleven.
    colours.candidates.clear();
    for (int i = 0; i < 11; ++i)
        colours.candidates.append({1, i / 20.0, 0});
    EXPECT_EQ(PlotTheme::paletteHex(colours).size(), 8) << "the accent and the first seven";
    colours.accent = {1, 0, 0};
    colours.blue = {0, 0, 1};
    EXPECT_EQ(PlotTheme::key(false, colours).first(), "off");

    // 0.5 × 255 = 127.5 is rounded up to 128, hex 80.
    EXPECT_EQ(PlotTheme::hex(Rgb{0.5, 0.5, 0.5}), "#808080");
    // Two derivations from the desktop agree.
    EXPECT_EQ(PlotTheme::key(true), PlotTheme::key(true));
    EXPECT_LE(PlotTheme::paletteHex().size(), 8);
}

TEST(PlotTheme, SettingsShowTheSwatches)
{
    EXPECT_EQ(HexColor::color(u"#FF0000"), QColor(255, 0, 0));
    // Number signs are dropped from both ends, and small letters do as well as capitals. The rest
    // is read as one hex number, so the "+ff" below is 0000FF, blue, and a text with no number in
    // it comes out black.
    EXPECT_EQ(HexColor::color(u"##ff0000##"), QColor(255, 0, 0));
    EXPECT_EQ(HexColor::color(u"+ff"), QColor(0, 0, 255));
    EXPECT_EQ(HexColor::color(u"zz"), QColor(0, 0, 0));
    EXPECT_EQ(HexColor::color(u"#"), QColor(0, 0, 0));
    EXPECT_EQ(HexColor::color(u"#FF8000"), QColor(255, 128, 0));

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.json")));
    PlotSettings settings(preferences);
    settings.resize(560, 420);
    settings.show();
    const QList<QWidget *> swatches = settings.findChildren<QWidget *>(QStringLiteral("plotSwatch"));
    const QStringList palette = PlotTheme::paletteHex();
    // The loop below uses the swatches' count to index the palette, so a difference has to stop
    // the test here.
    ASSERT_EQ(swatches.size(), palette.size());
    for (qsizetype i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(swatches[i]->toolTip(), palette[i]);
    EXPECT_EQ(swatches.first()->size(), QSize(26, 26));
    test::inBothAppearances([&](const QString &suffix) {
        test::saveScreen(settings, QStringLiteral("plot-settings") + suffix);
    });
}
