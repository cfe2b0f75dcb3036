#pragma once

#include <QString>

namespace vesk {

// What the web engine needs before the application object exists.
namespace WebEngineSetup {

// Registers the help scheme "rhelp" (host syntax, secure) and shares the
// OpenGL contexts; run as root, Chromium's sandbox is switched off, as it
// refuses to start otherwise. Call before the QApplication is made.
void prepare();

// The help scheme's name.
inline constexpr char helpScheme[] = "rhelp";

} // namespace WebEngineSetup

} // namespace vesk
