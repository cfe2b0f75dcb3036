// The kernel's plot capture and plot requests through RSession on the real R:
// the events each run reports, the images R writes when asked and the
// geometry beside them, decoded as the application decodes it.
#include "LiveRSession.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "ValueAssertions.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QUrl>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <numeric>

#include <sys/resource.h>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

using Plot = SessionEvent::Plot;

// At scale 2 these ask for a picture of 800 by 608 pixels. The suite hands the same three numbers
// to setPlotSize and to its renders, so expected sizes can be computed from them.
constexpr double plotWidth = 400;
constexpr double plotHeight = 304;
constexpr double plotScale = 2;

// One R process for the whole table: page numbers keep counting up.
class PlotKernel : public ::testing::Test {
protected:
    // Starts R in the temporary directory once and gives it a default plot size. What a test
    // leaves behind in R (pages, open device, plot size) is still there for the next one.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_r = new LiveRSession(s_dir->path());
        ASSERT_HAS_VALUE(
            s_r->ask(QStringLiteral("setPlotSize"), {RArgument(plotWidth), RArgument(plotHeight), RArgument(plotScale)}));
    }
    static void TearDownTestSuite()
    {
        // The session goes first: R was started on this directory, which QTemporaryDir removes
        // from disk when it is deleted.
        delete s_r;
        delete s_dir;
    }

    // The plot events of running `code`.
    static QList<Plot> plotsOf(const QString &code)
    {
        // Events pile up in the session, so they are dropped before the run; otherwise payloads
        // would also return the pages of earlier runs.
        s_r->events.clear();
        const ExecResult result = s_r->run(code);
        EXPECT_TRUE(result.ok) << code.toStdString();
        return s_r->payloads<Plot>();
    }

    // What one render gave back. The geometry is empty when the reply's "info" does not decode,
    // which is expected for a page of several figures even though its file exists.
    struct Drawing {
        QString file;
        std::optional<PlotGeometry> geometry;
    };
    // The page drawn as the plots pane asks for it.
    static Drawing render(qint64 page, RArgument xlim = RArgument::null())
    {
        // A null limit leaves that axis at the page's own range. The size is always sent here, so
        // the default given to setPlotSize plays no part in these renders.
        const Result<JSONValue> reply =
            s_r->ask(QStringLiteral("renderPlot"),
                     {RArgument(page), RArgument(plotWidth), RArgument(plotHeight), RArgument(plotScale)},
                     {{"xlim", xlim}, {"ylim", RArgument::null()}});
        EXPECT_HAS_VALUE(reply);
        // A failed request is already reported above. The empty Drawing lets callers go on to
        // their own checks, which then fail on a missing geometry or an image that does not load.
        if (!reply)
            return {};
        return {(*reply)["file"].string().value_or(QString()), PlotGeometry::fromJson(reply->find(u"info"))};
    }
    // The pages R has replayed onto a PNG since it started.
    static int drawings()
    {
        // The counter lives in R and is read back as printed text. It covers the whole process,
        // earlier tests included, so callers compare it with a value taken beforehand and not with
        // a fixed number.
        return s_r->run(QStringLiteral("cat(.vesk$state$plotDrawings)"))
            .output.trimmed()
            .toInt();
    }

    // Static because the suite's set-up and tear-down are static, and so that the captureless
    // lambdas in the case table can reach them.
    static QTemporaryDir *s_dir;
    static LiveRSession *s_r;
};

QTemporaryDir *PlotKernel::s_dir = nullptr;
LiveRSession *PlotKernel::s_r = nullptr;

// Checks the pixel size and the resolution stored in the file: 400 by 304 at scale 2 must give 800
// by 608 pixels at 144 dots per inch. Qt holds whole dots per metre, 5669 here, which converts
// back to about 143.99, hence the tolerance. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expectImage(const QString &path, double width, double height, double scale)
{
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.width(), int(std::lround(width * scale)));
    EXPECT_EQ(image.height(), int(std::lround(height * scale)));
    // R writes its resolution into the file: 72 dots per point-inch × scale.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 72 * scale, 0.5);
}

// Looks at the pixel holding the given position and its eight neighbours, so a rounding difference
// of one pixel still passes: x = 12.7 tests columns 11 to 13. The colour bounds are loose enough
// for a red softened by antialiasing.
bool redNear(const QImage &image, QPointF pixel)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint at(int(std::floor(pixel.x())) + dx, int(std::floor(pixel.y())) + dy);
            // A position on the border has neighbours outside the picture, and pixelColor may only
            // be asked for pixels inside it.
            if (!image.rect().contains(at))
                continue;
            const QColor color = image.pixelColor(at);
            if (color.red() > 200 && color.green() < 60 && color.blue() < 60)
                return true;
        }
    }
    return false;
}

// One row of the table: the name labels failures, the code is run in R, and check receives the
// events of that run alone.
struct Case {
    const char *name;
    const char *code;
    std::function<void(const QList<Plot> &)> check;
};

TEST_F(PlotKernel, EachRunReportsItsPagesAndADrawingHasItsGeometry)
{
    // The rows run in order in one R and some lean on the row before: the abline row needs an open
    // plot, and the last row closes the device the earlier ones drew on. Take care when reordering
    // or inserting rows.
    const Case cases[] = {
        {"plot(cars)", "plot(cars)",
         [](const QList<Plot> &plots) {
             // Guards the plots[0] below. A fatal failure inside a check returns from that lambda
             // only, so the remaining rows still run.
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             EXPECT_TRUE(plots[0].isNew);
             expectImage(d.file, plotWidth, plotHeight, plotScale);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry &g = *d.geometry;
             ASSERT_EQ(g.points().size(), 50);
             // The first five speeds of R's cars data. The repeated 4 and 7 show that equal x
             // values stay separate points in row order, and the index counts from 1 as R does.
             const double speed[] = {4, 4, 7, 7, 8};
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(g.points()[i].x, speed[i]);
                 EXPECT_EQ(g.points()[i].index, i + 1);
             }
             EXPECT_EQ(g.points().last().x, 25);
             EXPECT_EQ(g.points().last().y, 85);
             EXPECT_EQ(g.points().last().index, 50);
             EXPECT_EQ(g.seriesCount(), 1);
             // The window is the range of the data itself. R's axis region is wider by 4 % of the
             // span at each end, here 3.16 to 25.84.
             EXPECT_EQ(g.window().x, PlotSpan(4, 25));
             EXPECT_EQ(g.xAxis().kind(), PlotGeometry::Axis::Kind::Numeric);
             EXPECT_EQ(g.yAxis().kind(), PlotGeometry::Axis::Kind::Numeric);
             EXPECT_TRUE(g.zoomable());
             EXPECT_FALSE(g.pointsTruncated());
         }},
        {"a red point lands where the geometry says", "plot(1:10, (1:10)^2); points(5, 50, col = \"red\", pch = 19)",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const QImage image(d.file);
             ASSERT_FALSE(image.isNull());
             // Given the image's full rectangle, viewPoint answers in image pixels, so geometry
             // and picture can be compared directly at any scale. The point is a solid disc (pch
             // 19), so its centre is coloured; an open circle would be empty there.
             const std::optional<QPointF> at =
                 d.geometry->viewPoint(5, 50, QRectF(0, 0, image.width(), image.height()));
             ASSERT_HAS_VALUE(at);
             EXPECT_TRUE(redNear(image, *at)) << at->x() << ", " << at->y();
         }},
        {"hist", "hist(rnorm(1000))",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry &g = *d.geometry;
             EXPECT_TRUE(g.isHistogram());
             EXPECT_FALSE(g.barsHorizontal());
             ASSERT_GT(g.bars().size(), 3);
             // The sample is random, so the checks hold for any draw: each bar starts where the
             // one before ends, and the heights, being counts, add up to all 1000 values. Whole
             // numbers of this size add exactly in a double.
             double total = 0;
             for (qsizetype i = 0; i < g.bars().size(); ++i) {
                 total += g.bars()[i].y1 - g.bars()[i].y0;
                 if (i > 0) {
                     EXPECT_EQ(g.bars()[i].x0, g.bars()[i - 1].x1);
                 }
             }
             EXPECT_EQ(total, 1000);
         }},
        {"barplot", "barplot(c(a = 1, b = 2))",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry &g = *d.geometry;
             ASSERT_EQ(g.bars().size(), 2);
             EXPECT_FALSE(g.isHistogram());
             EXPECT_FALSE(g.barsHorizontal());
             EXPECT_EQ(g.bars()[0].label, QStringLiteral("a"));
             EXPECT_EQ(g.bars()[1].label, QStringLiteral("b"));
             // The height is the difference of the two edges: 1 for a and 2 for b.
             EXPECT_EQ(g.bars()[0].y1 - g.bars()[0].y0, 1);
             EXPECT_EQ(g.bars()[1].y1 - g.bars()[1].y0, 2);
         }},
        {"horizontal barplot", "barplot(c(a = 1, b = 2), horiz = TRUE)",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry &g = *d.geometry;
             ASSERT_EQ(g.bars().size(), 2);
             EXPECT_TRUE(g.barsHorizontal());
             EXPECT_EQ(g.bars()[1].label, QStringLiteral("b"));
             // With horizontal bars the value runs along x, so the length 2 of bar b is read from
             // x0 and x1.
             EXPECT_EQ(g.bars()[1].x1 - g.bars()[1].x0, 2);
         }},
        {"boxplot", "boxplot(len ~ supp, data = ToothGrowth)",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry::Axis &x = d.geometry->xAxis();
             EXPECT_EQ(x.kind(), PlotGeometry::Axis::Kind::Category);
             // The labels follow the factor's level order, OJ before VC, although the VC rows come
             // first in ToothGrowth.
             EXPECT_EQ(x.labels(), QStringList({"OJ", "VC"}));
             EXPECT_TRUE(x.isDiscrete());
         }},
        {"log axis", "plot(cars, log = \"y\")",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             const PlotGeometry &g = *d.geometry;
             EXPECT_TRUE(g.yLog());
             EXPECT_FALSE(g.xLog());
             // The window in data units, "usr" in logarithms.
             EXPECT_EQ(g.window().y, PlotSpan(2, 120));
             // log10(120) is about 2.079, and R adds 4 % of the logarithmic span from 2 to 120,
             // about 0.071, which gives roughly 2.15. That lies between the two bounds; a value
             // left in data units would be far above them.
             EXPECT_LT(g.usrY().to, std::log10(120) + 0.2);
             EXPECT_GT(g.usrY().to, std::log10(120));
         }},
        {"an addition redraws the same page", "abline(h = 1)",
         [](const QList<Plot> &plots) {
             // Draws onto the page of the log axis row. With no plot open, abline would be an
             // error in R.
             ASSERT_EQ(plots.size(), 1);
             EXPECT_FALSE(plots[0].isNew);
         }},
        {"no drawing reports nothing", "x <- 1", [](const QList<Plot> &plots) { EXPECT_TRUE(plots.isEmpty()); }},
        {"three pages", "for (i in 1:3) plot(i)",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 3);
             for (int i = 0; i < 3; ++i)
                 EXPECT_TRUE(plots[i].isNew);
             // Every page of the loop is reported, not just the last, and the numbers follow one
             // another without a gap.
             EXPECT_EQ(plots[1].page, plots[0].page + 1);
             EXPECT_EQ(plots[2].page, plots[1].page + 1);
         }},
        {"several figures have no geometry", "par(mfrow = c(1, 2)); plot(1); plot(2); par(mfrow = c(1, 1))",
         [](const QList<Plot> &plots) {
             // Both figures share one page, so there is one event. The code sets mfrow back to a
             // single figure, or later rows would get pages without geometry too.
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             EXPECT_FALSE(d.geometry);
             EXPECT_TRUE(QFileInfo::exists(d.file));
         }},
        {"at most 10,000 points", "plot(rnorm(2e4))",
         [](const QList<Plot> &plots) {
             ASSERT_EQ(plots.size(), 1);
             const Drawing d = render(plots[0].page);
             ASSERT_HAS_VALUE(d.geometry);
             // Of the 20,000 points drawn, half are passed on, and the flag tells the reader that
             // the list is incomplete.
             EXPECT_EQ(d.geometry->points().size(), 10000);
             EXPECT_TRUE(d.geometry->pointsTruncated());
         }},
        {"a user's own device", "f <- file.path(getwd(), \"out.png\"); png(f); plot(1); invisible(dev.off())",
         [](const QList<Plot> &plots) {
             // The plot went to the png device that the user's code opened, so capture stays
             // silent and the file appears in the session's directory.
             EXPECT_TRUE(plots.isEmpty());
             EXPECT_TRUE(QFileInfo::exists(s_dir->filePath("out.png")));
         }},
        {"a closed capture device", "invisible(dev.off()); plot(1)",
         [](const QList<Plot> &plots) {
             // The first dev.off closes the device that capture was using; the next plot must
             // still be captured, and as a new page.
             ASSERT_EQ(plots.size(), 1);
             EXPECT_TRUE(plots[0].isNew);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(plotsOf(QString::fromUtf8(c.code)));
    }
    // Nothing lands in the project.
    EXPECT_FALSE(QFileInfo::exists(s_dir->filePath("Rplots.pdf")));
}

TEST_F(PlotKernel, RenderRemoveAndClear)
{
    const QList<Plot> drawn = plotsOf(QStringLiteral("hist(rnorm(1000))"));
    ASSERT_EQ(drawn.size(), 1);
    const qint64 page = drawn[0].page;
    const QString first = render(page).file;

    // From here on the name render means this reply and hides the fixture's function, so the
    // requests below go through ask directly.
    const Result<JSONValue> render = s_r->ask(QStringLiteral("renderPlot"),
                                              {RArgument(page), RArgument(400.0), RArgument(304.0), RArgument(2.0)},
                                              {{"xlim", RArgument::null()}, {"ylim", RArgument::null()}});
    ASSERT_HAS_VALUE(render);
    const std::optional<QString> file = (*render)["file"].string();
    ASSERT_HAS_VALUE(file);
    expectImage(*file, 400, 304, 2);
    EXPECT_NE(*file, first) << "each drawing is a file of its own";

    // Only x is limited. The window becomes -1 to 1, a span of 2, and 4 % of that is 0.08, which
    // puts the axis region at -1.08 to 1.08.
    const Result<JSONValue> zoomed =
        s_r->ask(QStringLiteral("renderPlot"), {RArgument(page), RArgument(400.0), RArgument(304.0), RArgument(2.0)},
                 {{"xlim", RArgument(QList<double>{-1, 1})}, {"ylim", RArgument::null()}});
    ASSERT_HAS_VALUE(zoomed);
    const std::optional<PlotGeometry> geometry = PlotGeometry::fromJson((*zoomed).find(u"info"));
    ASSERT_HAS_VALUE(geometry);
    EXPECT_EQ(geometry->window().x, PlotSpan(-1, 1));
    // R's 4 % extension of the window.
    EXPECT_NEAR(geometry->usrX().from, -1.08, 1e-9);
    EXPECT_NEAR(geometry->usrX().to, 1.08, 1e-9);

    // A number far beyond the pages these tests create: the request must fail rather than draw
    // some other page.
    const Result<JSONValue> unknown = s_r->ask(QStringLiteral("renderPlot"),
                                               {RArgument(qint64(987654)), RArgument(400.0), RArgument(304.0), RArgument(2.0)},
                                               {{"xlim", RArgument::null()}, {"ylim", RArgument::null()}});
    EXPECT_FALSE(unknown.has_value());

    // Removing deletes the page's files; drawing it is then an error.
    const QString folder = QFileInfo(*file).path();
    // Lists the folder afresh at each call, by the page number in the file name, so the same
    // lambda serves before and after the removal.
    const auto pageFiles = [&] {
        return QDir(folder).entryList({QStringLiteral("page-%1-*.png").arg(page)}, QDir::Files);
    };
    EXPECT_FALSE(pageFiles().isEmpty());
    EXPECT_HAS_VALUE(s_r->ask(QStringLiteral("removePlot"), {RArgument(page)}));
    EXPECT_TRUE(pageFiles().isEmpty());
    EXPECT_FALSE(s_r->ask(QStringLiteral("renderPlot"), {RArgument(page), RArgument(400.0), RArgument(304.0), RArgument(2.0)},
                          {{"xlim", RArgument::null()}, {"ylim", RArgument::null()}})
                     .has_value());

    // Clearing removes every file, and page numbers keep counting up.
    const QList<Plot> more = plotsOf(QStringLiteral("plot(1); plot(2)"));
    ASSERT_EQ(more.size(), 2);
    EXPECT_HAS_VALUE(s_r->ask(QStringLiteral("clearPlots")));
    // No name filter here: the folder must hold no files at all, whichever page they belonged to.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    const QList<Plot> after = plotsOf(QStringLiteral("plot(3)"));
    ASSERT_EQ(after.size(), 1);
    // Numbers are not reused after clearing, so an old number cannot come to mean a different
    // page.
    EXPECT_GT(after[0].page, more[1].page);
    EXPECT_TRUE(after[0].isNew);
}

TEST_F(PlotKernel, ALoopOfPagesIsRecordedAndOnlyAPageAskedForIsDrawn)
{
    const int before = drawings();
    const QList<Plot> loop = plotsOf(QStringLiteral("for (i in 1:10) plot(i * 1:5)"));
    ASSERT_EQ(loop.size(), 10);
    EXPECT_EQ(drawings(), before) << "ten pages recorded, none drawn";
    const QList<Plot> again = plotsOf(QStringLiteral("abline(h = 3)"));
    ASSERT_EQ(again.size(), 1);
    // The addition belongs to the loop's last page. It is reported again under the same number,
    // still without a drawing.
    EXPECT_EQ(again[0].page, loop.last().page);
    EXPECT_FALSE(again[0].isNew);
    EXPECT_EQ(drawings(), before);

    // A page the loop passed over is drawn from its own recording, once.
    const Drawing fourth = render(loop[3].page);
    EXPECT_EQ(drawings(), before + 1);
    expectImage(fourth.file, plotWidth, plotHeight, plotScale);
    ASSERT_HAS_VALUE(fourth.geometry);
    ASSERT_EQ(fourth.geometry->points().size(), 5);
    // Page i plots i times 1 to 5, so the fourth runs from 4 to 20. The last page's recording
    // would give 10 to 50 instead.
    EXPECT_EQ(fourth.geometry->points()[0].y, 4);
    EXPECT_EQ(fourth.geometry->points()[4].y, 20);
}

TEST_F(PlotKernel, ADrawingWithoutASizeHasSetPlotSizes)
{
    const QList<Plot> plots = plotsOf(QStringLiteral("plot(1)"));
    ASSERT_EQ(plots.size(), 1);
    EXPECT_HAS_VALUE(s_r->ask(QStringLiteral("setPlotSize"), {RArgument(240.0), RArgument(160.0), RArgument(1.0)}));
    // NaN and a negative number both count as no size given, so each of the three falls back to
    // what setPlotSize stored last: 240, 160 and 1.
    const Result<JSONValue> reply = s_r->ask(
        QStringLiteral("renderPlot"), {RArgument(plots[0].page), RArgument(qQNaN()), RArgument(-1.0), RArgument(qQNaN())},
        {{"xlim", RArgument::null()}, {"ylim", RArgument::null()}});
    // The shared R gets its usual size back before the fatal check below, which could otherwise
    // end the test with the small size still set.
    EXPECT_HAS_VALUE(
        s_r->ask(QStringLiteral("setPlotSize"), {RArgument(plotWidth), RArgument(plotHeight), RArgument(plotScale)}));
    ASSERT_HAS_VALUE(reply);
    expectImage((*reply)["file"].string().value_or(QString()), 240, 160, 1);
}

// Thumbnails for the pages in view, several a request: light pages drawn
// at once, heavy ones in a forked R, so the user's R draws none of them
// itself; removal takes their files away.
TEST_F(PlotKernel, ThumbnailsAreDrawnSmallAndHeavyOnesInAnotherR)
{
    const QList<Plot> light = plotsOf(QStringLiteral("plot(1:10); hist(rnorm(100))"));
    ASSERT_EQ(light.size(), 2);
    // Asks for several pages in one request and maps each page number to its file path, to
    // "heavy", or to "error: " with R's message, so one lookup tells the three outcomes apart.
    const auto thumbnails = [](const QList<qint64> &pages, bool background = false) {
        const Result<JSONValue> reply =
            s_r->ask(QStringLiteral("renderThumbnails"), {RArgument(pages), RArgument(480.0), RArgument(300.0), RArgument(1.0)},
                     {{"background", RArgument(background)}});
        EXPECT_HAS_VALUE(reply);
        QMap<qint64, QString> out;
        const JSONValue::Array *drawn = reply ? (*reply)["thumbnails"].array() : nullptr;
        // When the request failed or has no array, the loop runs over an empty temporary, which
        // the range-for keeps alive.
        for (const JSONValue &one : drawn ? *drawn : JSONValue::Array()) {
            const QString said = one["heavy"].boolean().value_or(false)
                                     ? QStringLiteral("heavy")
                                     : one["file"].string().value_or(QStringLiteral("error: ") + one["error"].string().value_or(QString()));
            out.insert(one["page"].toInt().value_or(-1), said);
        }
        return out;
    };
    const int before = drawings();
    // The unknown page gets its own error entry while the other two are still drawn, and it adds
    // nothing to the drawing count.
    const QMap<qint64, QString> small = thumbnails({light[0].page, light[1].page, 987654});
    ASSERT_EQ(small.size(), 3);
    for (const Plot &page : light)
        expectImage(small.value(page.page), 480, 300, 1);
    EXPECT_EQ(small.value(987654), QStringLiteral("error: There is no plot 987654."));
    EXPECT_EQ(drawings(), before + 2);

    // A hundred thousand points: named heavy, not drawn, then replayed by a
    // forked R when asked to draw in the background.
    const QList<Plot> heavy = plotsOf(QStringLiteral("plot(rnorm(1e5))"));
    ASSERT_EQ(heavy.size(), 1);
    // Mixes a heavy page with a light one. The light one is drawn again and takes the count from 2
    // to 3; the heavy one is only named.
    EXPECT_EQ(thumbnails({heavy[0].page, light[1].page}).value(heavy[0].page), QStringLiteral("heavy"));
    EXPECT_EQ(drawings(), before + 3) << "only the light page was drawn";
    // A forked process counts in its own copy of R's memory, so the user's R keeps its count at 3
    // although the picture now exists.
    const QMap<qint64, QString> forked = thumbnails({heavy[0].page}, true);
    expectImage(forked.value(heavy[0].page), 480, 300, 1);
    EXPECT_EQ(drawings(), before + 3) << "the user's R drew nothing";

    // A new thumbnail replaces the page's old one; removal drops it.
    const QString first = small.value(light[0].page);
    const QString second = thumbnails({light[0].page}).value(light[0].page);
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_HAS_VALUE(s_r->ask(QStringLiteral("removePlot"), {RArgument(light[0].page)}));
    EXPECT_FALSE(QFileInfo::exists(second));
}

// A drawing whose file cannot be written (a full disk, here the file size
// R may write) fails or comes back cut short, never as a picture: R says
// why when the device tells it, and the store reads a cut-short file as
// none.
TEST(PlotKernelFaults, ADrawingThatCannotBeWrittenIsNoPicture)
{
    // Writes past the limit fail instead of killing R.
    std::signal(SIGXFSZ, SIG_IGN);
    QTemporaryDir dir;
    // An R of its own, so the file limit never touches the shared one. It is started after the
    // signal is set to ignored because a child process inherits that setting.
    LiveRSession r(dir.path());
    ASSERT_TRUE(r.ready);
    ASSERT_HAS_VALUE(
        r.ask(QStringLiteral("setPlotSize"), {RArgument(plotWidth), RArgument(plotHeight), RArgument(plotScale)}));
    r.events.clear();
    ASSERT_TRUE(r.run(QStringLiteral("plot(1:10)")).ok);
    const QList<Plot> plots = r.payloads<Plot>();
    ASSERT_EQ(plots.size(), 1);
    // Text that is not a number turns into 0, and prlimit takes 0 to mean the calling process. The
    // check for a positive pid further down keeps the limit from landing on the test itself.
    const pid_t pid = pid_t(r.run(QStringLiteral("cat(Sys.getpid())")).output.trimmed().toLongLong());
    const auto renderPage = [&] {
        return r.ask(QStringLiteral("renderPlot"),
                     {RArgument(plots[0].page), RArgument(plotWidth), RArgument(plotHeight), RArgument(plotScale)},
                     {{"xlim", RArgument::null()}, {"ylim", RArgument::null()}});
    };
    // A drawing that succeeds first, to learn the folder and to record which files it holds before
    // writes begin to fail.
    const Result<JSONValue> before = renderPage();
    ASSERT_HAS_VALUE(before);
    const QString folder = QFileInfo((*before)["file"].string().value_or(QString())).path();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_GT(pid, 0);
    // The soft limit alone, so it can be raised again.
    rlimit old{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &old), 0) << std::strerror(errno);
    // The limit is in bytes and applies to each file by itself: R can still create the picture but
    // cannot write past 2000 bytes of it.
    const rlimit small{2000, old.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &small, nullptr), 0) << std::strerror(errno);
    const Result<JSONValue> drawn = renderPage();
    const Result<JSONValue> thumbnail = r.ask(QStringLiteral("renderThumbnails"),
                                              {RArgument(QList<qint64>{plots[0].page}), RArgument(480.0), RArgument(300.0), RArgument(1.0)});
    // Both requests are made before this and checked after it, so a failed expectation about them
    // cannot leave R limited.
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &old, nullptr), 0);
    // Cairo cuts the file short without a word: R looks at its end.
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error().message.toStdString(),
              QStringLiteral("The picture could not be written into R's temporary folder \u201c%1\u201d (the file was cut "
                             "short): the folder may be full or not writable.")
                  .arg(folder)
                  .toStdString());
    ASSERT_HAS_VALUE(thumbnail);
    // The thumbnail request as a whole succeeds and carries the failure in the page's entry,
    // whereas renderPlot fails outright.
    const JSONValue &one = (*thumbnail)["thumbnails"][0];
    EXPECT_FALSE(one["file"].string());
    EXPECT_TRUE(one["error"].string().value_or(QString()).contains(QStringLiteral("cut short")));
    // The list matches the one taken before the limit: the cut-short files are gone and the
    // earlier good picture is still there. entryList sorts by name, so the order is comparable.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files) << "no file left behind";
    // With room again, the page draws.
    const Result<JSONValue> again = renderPage();
    ASSERT_HAS_VALUE(again);
    // Reads the picture as the store does; an empty pixel size would mean it was not accepted as a
    // picture.
    EXPECT_FALSE(PlotStore::readInfo(QUrl::fromLocalFile((*again)["file"].string().value_or(QString()))).pixelSize.isEmpty());
    // The handling of a signal belongs to the whole test process, so the default is put back for
    // the tests that follow.
    std::signal(SIGXFSZ, SIG_DFL);
}

} // namespace
