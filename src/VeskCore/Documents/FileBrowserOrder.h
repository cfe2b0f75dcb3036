#pragma once

#include <QCollator>

namespace vesk {

// The order in which the file browser shows names: case-insensitive, digit
// runs compared by value ("file2" before "file10"), the user's locale.
namespace FileBrowserOrder {

// A new collator for that order. The C locale's collator compares code
// points and ignores numeric mode, so English stands in for it. Collators
// are not shared between threads: each thread makes its own.
QCollator collator();

} // namespace FileBrowserOrder
} // namespace vesk
