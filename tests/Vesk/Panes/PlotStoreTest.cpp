// The plot store: order, selection, redraws, zoom, removal and reset, on
// image files written here as R writes them.
#include "Panes/PlotStore.h"

#include "ValueAssertions.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;

namespace {

// A PNG of `width` × `height` points at `scale`, with R's resolution.
QUrl writePlot(const QTemporaryDir &dir, const QString &name, int width, int height, double scale)
{
    QImage image(int(width * scale), int(height * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(72 * scale / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(72 * scale / 0.0254 + 0.5));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
}

QList<qint64> ids(const PlotStore &store)
{
    QList<qint64> out;
    for (const PlotStore::Page &page : store.pages())
        out.append(page.id);
    return out;
}

struct Case {
    const char *name;
    // Run on a store with pages 1, 2, 3 (from a file each), 2 selected.
    std::function<void(PlotStore &, const QUrl &)> act;
    QList<qint64> pages;
    std::optional<qint64> selected;
};

} // namespace

TEST(PlotStore, ReadsTheImageAtTheResolutionRWrote)
{
    QTemporaryDir dir;
    PlotStore store;
    store.update(4, writePlot(dir, "a.png", 400, 304, 2), true, std::nullopt);
    const PlotStore::Page *page = store.page(4);
    ASSERT_NE(page, nullptr);
    // From the file's header; the pixels wait until a view asks.
    EXPECT_EQ(page->pixelSize, QSize(800, 608));
    EXPECT_EQ(page->pixelRatio, 2);
    EXPECT_EQ(page->imageSize(), QSizeF(400, 304));
    EXPECT_EQ(store.cachedBytes(), 0);
    const QImage image = store.image(4);
    EXPECT_EQ(image.size(), QSize(800, 608));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(store.image(4).cacheKey(), image.cacheKey()) << "decoded once";
    // An unreadable file keeps the page without an image.
    store.update(5, QUrl::fromLocalFile(dir.filePath("missing.png")), true, std::nullopt);
    ASSERT_NE(store.page(5), nullptr);
    EXPECT_FALSE(store.page(5)->hasImage());
    EXPECT_TRUE(store.image(5).isNull());
    EXPECT_TRUE(store.thumbnail(5, QSize(80, 60), 1).isNull());
    EXPECT_EQ(store.selectedPage(), 5);
    // A truncated file is no image either.
    QFile whole(writePlot(dir, "b.png", 100, 80, 1).toLocalFile());
    ASSERT_TRUE(whole.open(QIODevice::ReadWrite));
    whole.resize(20);
    whole.close();
    EXPECT_TRUE(PlotStore::readInfo(QUrl::fromLocalFile(dir.filePath("b.png"))).pixelSize.isEmpty());
}

TEST(PlotStore, DecodedPicturesStayUnderTheCacheBound)
{
    QTemporaryDir dir;
    PlotStore store;
    // 1.9 MB decoded each: far more than the bound together.
    for (qint64 id = 1; id <= 60; ++id)
        store.update(id, writePlot(dir, QStringLiteral("p%1.png").arg(id), 400, 300, 2), true, std::nullopt);
    for (const PlotStore::Page &page : store.pages()) {
        EXPECT_FALSE(store.image(page.id).isNull());
        EXPECT_FALSE(store.thumbnail(page.id, QSize(160, 120), 2).isNull());
        ASSERT_LE(store.cachedBytes(), PlotStore::cacheLimit);
    }
    // A new drawing of a page drops its old pictures; removal and reset
    // drop theirs.
    const qint64 before = store.cachedBytes();
    store.update(60, writePlot(dir, "again.png", 400, 300, 2), false, std::nullopt);
    EXPECT_LT(store.cachedBytes(), before);
    store.remove(59);
    store.reset();
    EXPECT_EQ(store.cachedBytes(), 0);
}

TEST(PlotStore, ThumbnailsKeepThinLines)
{
    // Hairline axes two pixels wide in a page drawn at scale 2, as R's axes
    // are, scaled to a sixth: one at each place a line can fall within the
    // six source columns of a thumbnail's column.
    QTemporaryDir dir;
    QImage image(1440, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int lines[] = {300, 367, 434, 501, 568, 635};
    for (int x : lines) {
        for (int y = 100; y < 980; ++y) {
            image.setPixel(x, y, qRgb(77, 77, 77));
            image.setPixel(x + 1, y, qRgb(77, 77, 77));
        }
    }
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    const QString path = dir.filePath("axis.png");
    ASSERT_TRUE(image.save(path));
    PlotStore store;
    store.update(1, QUrl::fromLocalFile(path), true, std::nullopt);
    const QImage small = store.thumbnail(1, QSize(240, 180), 1);
    ASSERT_EQ(small.size(), QSize(240, 180));
    EXPECT_EQ(small.devicePixelRatio(), 1);
    // What drawing the page into the small size samples: a plain bilinear
    // scaling, which misses lines that fall between its samples.
    QImage plain(240, 180, QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(plain.rect()), image);
    }
    // The darkness a band of columns holds, a row on average: a sixth of
    // the page's in its six times wider band when the ink is kept.
    const auto ink = [](const QImage &picture, int x0, int x1, int y0, int y1) {
        double sum = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sum += 255 - qGray(picture.pixel(x, y));
        return sum / (y1 - y0 + 1);
    };
    double plainLeast = 1;
    for (int x : lines) {
        SCOPED_TRACE(x);
        const int column = x / 6;
        const double page = ink(image, (column - 2) * 6, (column + 3) * 6 - 1, 120, 959) / 6;
        const double kept = ink(small, column - 2, column + 2, 20, 159) / page;
        EXPECT_GE(kept, 0.9) << "the line keeps its ink";
        int inked = 0;
        for (int y = 20; y < 160; ++y) {
            int darkest = 255;
            for (int c = column - 2; c <= column + 2; ++c)
                darkest = std::min(darkest, qGray(small.pixel(c, y)));
            inked += darkest < 230;
        }
        EXPECT_EQ(inked, 140) << "the line shows down its length";
        plainLeast = std::min(plainLeast, ink(plain, column - 2, column + 2, 20, 159) / page);
    }
    EXPECT_LT(plainLeast, 0.2) << "a plain scaling would lose a line: the measure tells";
}

// A page's small drawing is what its thumbnails show, once R made it; a
// picture R could not write is the page's problem, and a new recording
// takes the problem away and marks the small drawing behind.
TEST(PlotStore, ThumbnailsComeFromTheSmallDrawingAndProblemsAreSaid)
{
    QTemporaryDir dir;
    const auto filled = [&](const QString &name, QSize pixels, QColor colour) {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(colour);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        EXPECT_TRUE(image.save(dir.filePath(name)));
        return QUrl::fromLocalFile(dir.filePath(name));
    };
    const auto colourOf = [](const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    PlotStore store;
    store.update(1, filled("large.png", {392, 640}, Qt::red), true, std::nullopt);
    // Without a small drawing the large picture stands in.
    EXPECT_EQ(colourOf(store.thumbnail(1, {80, 50}, 1)), QColor(Qt::red));
    store.setThumbnail(1, filled("small.png", {480, 300}, Qt::blue));
    const PlotStore::Page *page = store.page(1);
    ASSERT_TRUE(page->hasThumbnail());
    EXPECT_EQ(page->thumbnailPixels, QSize(480, 300));
    EXPECT_EQ(colourOf(store.thumbnail(1, {80, 50}, 1)), QColor(Qt::blue));
    EXPECT_EQ(store.thumbnail(1, {240, 150}, 2).devicePixelRatio(), 2);

    store.record(1, false);
    EXPECT_TRUE(store.page(1)->thumbnailOutdated) << "the small drawing is behind R's code";
    EXPECT_TRUE(store.page(1)->outdated);

    struct Case {
        const char *name;
        std::function<void(PlotStore &)> act;
    };
    QFile cut(dir.filePath("cut.png"));
    {
        QFile whole(filled("whole.png", {480, 300}, Qt::green).toLocalFile());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // A write a full disk stopped: the header is there, the end is not.
        cut.write(bytes.left(bytes.size() - 40));
        cut.close();
    }
    const QUrl cutShort = QUrl::fromLocalFile(cut.fileName());
    const Case cases[] = {
        {"a small drawing cut short", [&](PlotStore &s) { s.setThumbnail(1, cutShort); }},
        {"a large drawing cut short", [&](PlotStore &s) { s.update(1, cutShort, false, std::nullopt); }},
        {"R's own reason", [](PlotStore &s) { s.setProblem(1, QStringLiteral("The disk is full.")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlotStore fresh;
        fresh.record(1, true);
        c.act(fresh);
        ASSERT_HAS_VALUE(fresh.page(1)->problem);
        EXPECT_FALSE(fresh.page(1)->problem->isEmpty());
        EXPECT_TRUE(fresh.thumbnail(1, {80, 50}, 1).isNull());
        fresh.record(1, false);
        EXPECT_FALSE(fresh.page(1)->problem) << "drawn on again, the page is worth another try";
    }
    EXPECT_TRUE(PlotStore::readInfo(cutShort).pixelSize.isEmpty());
}

TEST(PlotStore, Cases)
{
    QTemporaryDir dir;
    const QUrl file = writePlot(dir, "p.png", 100, 80, 1);
    const PlotZoom zoom{{0, 1}, {2, 3}};
    const Case cases[] = {
        {"an empty store", [](PlotStore &s, const QUrl &) {
             s.reset();
             EXPECT_EQ(s.page(1), nullptr);
             EXPECT_EQ(s.selected(), nullptr);
             s.step(1);
             s.remove(1);
         }, {}, std::nullopt},
        {"a page between others goes in order", [](PlotStore &s, const QUrl &f) {
             s.remove(2);
             s.update(5, f, false, std::nullopt);
             s.update(2, f, false, std::nullopt);
         }, {1, 2, 3, 5}, 3},
        {"a redraw keeps the selection and the zoom", [zoom](PlotStore &s, const QUrl &f) {
             s.setZoom(zoom, 3);
             s.update(3, f, false, std::nullopt);
             EXPECT_EQ(s.page(3)->revision, 1);
             EXPECT_EQ(s.page(3)->zoom, zoom);
         }, {1, 2, 3}, 2},
        {"a new page is selected, also an existing number", [](PlotStore &s, const QUrl &f) {
             s.update(3, f, true, std::nullopt);
         }, {1, 2, 3}, 3},
        {"no zoom clears it", [zoom](PlotStore &s, const QUrl &) {
             s.setZoom(zoom, 1);
             s.setZoom(std::nullopt, 1);
             EXPECT_FALSE(s.page(1)->zoom);
             s.setZoom(zoom, 9);
         }, {1, 2, 3}, 2},
        {"R records a new page without a picture, and selects it", [](PlotStore &s, const QUrl &f) {
             s.record(4, true);
             ASSERT_NE(s.page(4), nullptr);
             EXPECT_FALSE(s.page(4)->hasImage());
             s.record(4, false);
             EXPECT_FALSE(s.page(4)->outdated) << "without a picture nothing is behind";
             s.update(4, f, false, std::nullopt);
             EXPECT_TRUE(s.page(4)->hasImage());
         }, {1, 2, 3, 4}, 4},
        {"a page R drew on keeps its picture, outdated, until drawn again", [](PlotStore &s, const QUrl &f) {
             s.record(1, false);
             EXPECT_TRUE(s.page(1)->outdated);
             EXPECT_TRUE(s.page(1)->hasImage());
             EXPECT_EQ(s.page(1)->revision, 0);
             s.update(1, f, false, std::nullopt);
             EXPECT_FALSE(s.page(1)->outdated);
             EXPECT_EQ(s.page(1)->revision, 1);
         }, {1, 2, 3}, 2},
        {"removing the selection selects the next", [](PlotStore &s, const QUrl &) { s.remove(2); }, {1, 3}, 3},
        {"removing the last selected selects the new last", [](PlotStore &s, const QUrl &) {
             s.setSelectedPage(3);
             s.remove(3);
         }, {1, 2}, 2},
        {"removing another page keeps the selection", [](PlotStore &s, const QUrl &) { s.remove(1); }, {2, 3}, 2},
        {"removing the only page clears the selection", [](PlotStore &s, const QUrl &) {
             s.remove(1);
             s.remove(3);
             s.remove(2);
         }, {}, std::nullopt},
        {"a step past the end does nothing", [](PlotStore &s, const QUrl &) {
             s.step(1);
             s.step(1);
         }, {1, 2, 3}, 3},
        {"a step before the start does nothing", [](PlotStore &s, const QUrl &) {
             s.step(-1);
             s.step(-1);
         }, {1, 2, 3}, 1},
        {"a selection naming no page cannot step", [](PlotStore &s, const QUrl &) {
             s.setSelectedPage(42);
             EXPECT_FALSE(s.selectedIndex());
             s.step(-1);
         }, {1, 2, 3}, 42},
        {"reset", [](PlotStore &s, const QUrl &) { s.reset(); }, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlotStore store;
        store.update(1, file, false, std::nullopt);
        // The first page is selected even when not new.
        EXPECT_EQ(store.selectedPage(), 1);
        store.update(2, file, true, std::nullopt);
        store.update(3, file, false, std::nullopt);
        c.act(store, file);
        EXPECT_EQ(ids(store), c.pages);
        EXPECT_EQ(store.selectedPage(), c.selected);
    }
}

TEST(PlotStore, SignalsOnlyRealChanges)
{
    QTemporaryDir dir;
    const QUrl file = writePlot(dir, "p.png", 100, 80, 1);
    PlotStore store;
    QSignalSpy pages(&store, &PlotStore::pagesChanged);
    QSignalSpy selection(&store, &PlotStore::selectedPageChanged);
    store.update(1, file, true, std::nullopt);
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(selection.size(), 1);
    store.setSelectedPage(1);
    store.setZoom(std::nullopt, 1);
    store.remove(7);
    store.step(1);
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(selection.size(), 1);
    store.reset();
    store.reset();
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(selection.size(), 2);
}
