#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

namespace vesk {

// One row of the keyboard-shortcuts window: what the keys do, and the keys
// as key caps in the platform's text ("Ctrl+Shift+S"). Two caps are two
// related shortcuts, such as forward and back. The action is the row's
// identity within its group.
struct Shortcut {
    QString action;
    QStringList keys;

    friend bool operator==(const Shortcut &, const Shortcut &) = default;
};

inline void PrintTo(const Shortcut &shortcut, std::ostream *os)
{
    *os << '"' << shortcut.action.toStdString() << "\" [" << shortcut.keys.join(QStringLiteral(", ")).toStdString()
        << ']';
}

} // namespace vesk
