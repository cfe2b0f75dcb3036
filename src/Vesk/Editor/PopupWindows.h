#pragma once

#include <Qt>

class QPainter;
class QPalette;
class QRect;
class QWidget;

namespace vesk {

// What the floating panels of the editors share: top-level windows that
// never take the focus or activate, kept above the editor's window as its
// transient children. ToolTip windows float on X11 and Wayland alike; a
// Tool window would become an ordinary window that a Wayland compositor
// places where it likes.
namespace PopupWindows {

inline constexpr Qt::WindowFlags flags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

// Attributes and focus policy of a panel, once.
void configure(QWidget &panel);
// Makes `parent`'s window the panel's transient parent, again whenever an
// editor of another window presents it.
void attach(QWidget &panel, const QWidget *parent);
// The panel's rounded face with a hairline edge.
void paintBackground(QPainter &painter, const QRect &rect, qreal radius, const QPalette &palette);

} // namespace PopupWindows

} // namespace vesk
