#include "Support/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace vesk::ColorContrast {

namespace {

qreal luminance(const QColor &color)
{
    const auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

QColor over(const QColor &ink, const QColor &background)
{
    const qreal a = ink.alphaF();
    return QColor::fromRgbF(float(ink.redF() * a + background.redF() * (1 - a)),
                            float(ink.greenF() * a + background.greenF() * (1 - a)),
                            float(ink.blueF() * a + background.blueF() * (1 - a)));
}

qreal ratio(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(const QColor &ink, const QColor &background, qreal wanted)
{
    // In whole 8-bit steps, as the screen shows it: a colour that reaches
    // the ratio only before rounding would be drawn a hair short of it.
    const auto screen = [](qreal r, qreal g, qreal b) {
        return QColor(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
    };
    const QColor laid = over(ink, background);
    const QColor start = screen(laid.redF(), laid.greenF(), laid.blueF());
    if (ratio(start, background) >= wanted)
        return start;
    const QColor end = ratio(Qt::black, background) >= ratio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
    const auto mix = [&](qreal t) {
        return screen(start.redF() + (end.redF() - start.redF()) * t, start.greenF() + (end.greenF() - start.greenF()) * t,
                      start.blueF() + (end.blueF() - start.blueF()) * t);
    };
    // The least step that reaches the ratio; the whole way when none does.
    qreal low = 0;
    qreal high = 1;
    for (int i = 0; i < 16; ++i) {
        const qreal mid = (low + high) / 2;
        (ratio(mix(mid), background) >= wanted ? high : low) = mid;
    }
    return mix(high);
}

} // namespace vesk::ColorContrast
