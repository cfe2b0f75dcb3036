#pragma once

class QWidget;

namespace vesk::OverlayCapsule {

// The background of the bars that float over a script's bottom edge: a
// nearly opaque capsule of the window colour with a hairline border.
void paint(QWidget &bar);

} // namespace vesk::OverlayCapsule
