#pragma once

#include "Views/Shortcuts/Shortcut.h"

#include <QList>
#include <QString>

#include <ostream>

namespace vesk {

// A titled section of the keyboard-shortcuts window; the title is the
// group's identity.
struct ShortcutGroup {
    QString title;
    QList<Shortcut> items;

    friend bool operator==(const ShortcutGroup &, const ShortcutGroup &) = default;
};

inline void PrintTo(const ShortcutGroup &group, std::ostream *os)
{
    *os << group.title.toStdString() << " (" << group.items.size() << " rows)";
}

} // namespace vesk
