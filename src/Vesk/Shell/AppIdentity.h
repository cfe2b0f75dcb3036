#pragma once

#include <QIcon>
#include <QString>

namespace vesk {

// Who the application is to the desktop. Its name is the window's X11
// class ("Vesk", the desktop entry's StartupWMClass) and its desktop file
// name the entry's ("vesk", which Wayland compositors match); the icon is
// the one the entry names in the icon theme (packaging/).
namespace AppIdentity {

// Before the application object: the name, the version and the entry.
void name(const QString &version);
// The application's icon, compiled in.
QIcon icon();

} // namespace AppIdentity

} // namespace vesk
