#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::KernelLibrary {

// The kernel's native library (veskkernel.so: its console and the data
// pages' writers), which R loads into itself when the kernel starts. It
// is loaded where the application's own files are, never from a copy in
// the temporary folder, which may be mounted noexec (where R cannot map
// it): first the install's library folder beside the program
// ("<prefix>/lib/vesk/kernel", found from the program's own folder), then
// the build folder it was built in.
QStringList candidates();

// The first candidate that is a readable file; none when neither holds it.
std::optional<QString> find();

} // namespace vesk::KernelLibrary
