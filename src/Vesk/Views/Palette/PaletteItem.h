#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <iosfwd>
#include <optional>

namespace vesk {

// One row of the command palette. Rows are made afresh, with new ids, each
// time the palette computes its list.
struct PaletteItem {
    // Declaration order; the list shows commands, objects, files, help and
    // then the ask rows.
    enum class Section { ask, commands, objects, files, help };

    QUuid id = QUuid::createUuid();
    Section section = Section::commands;
    QString title;
    std::optional<QString> subtitle;
    // The symbol name of the row's icon.
    QString symbol;
    // Display text only: the key belongs to the menu item of the same
    // command, and the palette binds none.
    std::optional<QString> shortcut;
    // What running the row does; called after the palette has closed.
    std::function<void()> action;

    // The section's header text, which is also its raw value.
    static QString sectionTitle(Section section);
};

void PrintTo(PaletteItem::Section section, std::ostream *os);

} // namespace vesk
