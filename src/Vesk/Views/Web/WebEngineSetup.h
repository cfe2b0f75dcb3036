#pragma once

#include <QString>

namespace vesk {

// What the web engine needs before the application object exists.
namespace WebEngineSetup {

// Registers the help scheme "rhelp" (host syntax, secure) and shares the
// OpenGL contexts; run as root, Chromium's sandbox is switched off, as it
// refuses to start otherwise. Call before the QApplication is made.
void prepare();

// Whether windows on this platform are made with the surface a web view
// composes into: on a real display a window made without it is destroyed
// and made again when its first web view comes, losing its place on the
// screen and its maximized state. Not offscreen, which has no such surface.
bool windowsNeedWebSurface(const QString &platformName);
// Makes every window with that surface from the start where the platform
// has it. Call after the QApplication is made, before the first window.
void prepareWindows();

// The help scheme's name.
inline constexpr char helpScheme[] = "rhelp";

} // namespace WebEngineSetup

} // namespace vesk
