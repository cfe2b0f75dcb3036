#pragma once

#include "Panes/OpenItem.h"

#include <QList>
#include <QString>

namespace vesk {

// What a document tab shows of its item, its tooltip and the entries of its
// context menu.
namespace TabDescription {

struct Description {
    QString title;
    // The symbol's name: "doc.text", "doc.richtext", "doc.plaintext" or
    // "tablecells".
    QString symbol;
    // The text differs from the saved text; never for a data view.
    bool edited = false;

    friend bool operator==(const Description &, const Description &) = default;
};

enum class MenuEntry { close, save, revertToSaved, showInFileManager, copyPath };

Description describe(const OpenItem &item);
// The data view's expression; "Not saved yet"; or the file's path with the
// home folder written "~" and " (deleted)" after a vanished file.
QString helpText(const OpenItem &item, const QString &home);
QList<MenuEntry> menuEntries(const OpenItem &item);
QString menuTitle(MenuEntry entry);

} // namespace TabDescription
} // namespace vesk
