/*
 * Computes sizes and places for the completion list and the signature hint by plain arithmetic on
 * rectangles. A place is first tried on the preferred side of the line and flipped to the other
 * when it leaves the area; clearOf() can then move the result away from a second panel. Only
 * area() asks the window system for anything.
 */
#include "Editor/PopupGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vesk::PopupGeometry {

namespace {

constexpr int edgeMargin = 4;
constexpr int lineGap = 3;

int clampedX(int x, int width, const QRect &area)
{
    x = std::min(x, area.x() + area.width() - width - edgeMargin);
    // The left edge is applied last and wins when the panel is too wide: in an area from 0 to 300,
    // a width of 320 gives -24, then 4.
    return std::max(x, area.x() + edgeMargin);
}

} // namespace

int completionRowHeight(qreal fontSize)
{
    return int(std::round(fontSize * 1.7));
}

QSize completionSize(qsizetype rows, int rowHeight, qreal textWidth, qreal detailWidth)
{
    // The icon and the gaps beside the text, then the detail with its gap.
    const qreal wanted = textWidth + 33 + (detailWidth > 0 ? detailWidth + 18 : 0) + 20;
    // A text of 200 with a detail of 80 wants 200 + 33 + 98 + 20 = 351.
    const int width = int(std::clamp<qreal>(std::round(wanted), 200, 560));
    const int shown = int(std::min<qsizetype>(rows, 8));
    return {width, shown * rowHeight + 10};
}

QPoint completionOrigin(const QRect &anchor, const QSize &size, const QRect &area)
{
    // The row's text starts 33 in, under the token.
    const int x = clampedX(anchor.x() - 33, size.width(), area);
    int y = anchor.y() + anchor.height() + lineGap;
    // Uses y plus height, because QRect::bottom() is one less than that.
    if (y + size.height() > area.y() + area.height())
        y = anchor.y() - lineGap - size.height();
    return {x, y};
}

QSize signatureSize(const QSizeF &text)
{
    // Rounded up, so the panel is not narrower than the measured text.
    return {int(std::ceil(text.width())) + 18, int(std::ceil(text.height())) + 10};
}

QPoint signatureOrigin(const QRect &anchor, const QSize &size, const QRect &area)
{
    const int x = clampedX(anchor.x() - 9, size.width(), area);
    int y = anchor.y() - lineGap - size.height();
    if (y < area.y())
        y = anchor.y() + anchor.height() + lineGap;
    return {x, y};
}

QPoint clearOf(const QPoint &origin, const QSize &size, const QRect &anchor, const QRect &other, const QRect &area)
{
    if (!QRect(origin, size).intersects(other))
        return origin;
    const bool above = origin.y() < anchor.y();
    const int y = above ? other.y() - lineGap - size.height() : other.y() + other.height() + lineGap;
    // With no room beyond the other panel, the overlap is accepted rather than leaving the area.
    if (y < area.y() || y + size.height() > area.y() + area.height())
        return origin;
    return {origin.x(), y};
}

QRect area(const QWidget *window)
{
    if (!window)
        return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // A Wayland client does not know where its windows are on the screen;
    // popups are placed relative to their parent window.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace vesk::PopupGeometry
