// One pointer move over a plot of 10,000 points, from the mouse event to
// the overlay repainted (hit test, read-out, call-out placement, painting),
// next to the hit test alone and a plain loop over the same view points
// computing their distances, in the same run. Widgets run offscreen.
#include "Plots/PlotGeometry.h"
#include "Views/Plots/PlotInteractionOverlay.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vesk;

namespace {

constexpr int pointCount = 10000;
const QRectF image(0, 0, 800, 600);

PlotGeometry scatter()
{
    // The fixed seed gives every call the same points, so the three benchmarks work on one and the
    // same plot.
    QRandomGenerator random(7);
    QList<PlotGeometry::Point> points;
    for (int i = 0; i < pointCount; ++i)
        points.append({random.bounded(100.0), random.bounded(100.0), i + 1, 1});
    return PlotGeometry({-4, 104}, {-4, 104}, QRectF(0.1, 0.1, 0.85, 0.8), {{0, 100}, {0, 100}}, false, false,
                        PlotGeometry::Axis::numeric(), PlotGeometry::Axis::numeric(), points, false, {}, false, false,
                        true);
}

// Takes the values by copy, since sorting would otherwise reorder the caller's samples. The index
// is p times the count, cut to a whole number: 500 values and p = 0.5 give index 250. No values
// give 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The clamp keeps p = 1 on the last value instead of one past the end.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Steps the pointer in long strides, so successive moves land far apart, yet x stays in 100 to 699
// and y in 80 to 519. For i = 20, 740 % 600 = 140 and 1060 % 440 = 180 give (240, 260).
QPointF pointerAt(int i)
{
    return QPointF(100 + (i * 37) % 600, 80 + (i * 53) % 440);
}

void BM_PlainDistanceLoop(benchmark::State &state)
{
    const PlotGeometry geometry = scatter();
    std::vector<QPointF> view;
    // View positions are worked out before the timed loop, which leaves only the distances to be
    // measured.
    for (const PlotGeometry::Point &p : geometry.points())
        view.push_back(*geometry.viewPoint(p.x, p.y, image));
    int i = 0;
    for (auto _ : state) {
        const QPointF pointer = pointerAt(i++);
        double best = 1e300;
        size_t at = 0;
        for (size_t k = 0; k < view.size(); ++k) {
            const double d = std::hypot(view[k].x() - pointer.x(), view[k].y() - pointer.y());
            if (d < best) {
                best = d;
                at = k;
            }
        }
        // Without this the compiler could drop the whole search, as nothing else uses its result.
        benchmark::DoNotOptimize(at);
    }
}

void BM_HitTest(benchmark::State &state)
{
    const PlotGeometry geometry = scatter();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(geometry.hit(pointerAt(i++), image, 12));
}

void BM_PointerMoveRepainted(benchmark::State &state)
{
    PlotInteractionOverlay overlay(scatter(), image.size());
    overlay.resize(image.size().toSize());
    overlay.show();
    // Handles the events from showing the widget now, so that the first timed move does not pay
    // for them.
    QCoreApplication::processEvents();
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const QPointF at = pointerAt(i++);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, overlay.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Delivered directly: the handler has returned before the repaint below starts.
        QApplication::sendEvent(&overlay, &move);
        // The repaint the move asked for, done now.
        overlay.repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_us"] = percentile(times, 0.5) * 1e6;
    state.counters["p99_us"] = percentile(times, 0.99) * 1e6;
}

} // namespace

BENCHMARK(BM_PlainDistanceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveRepainted)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
