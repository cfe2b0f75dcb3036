/*
 * Maps each palette section to its header text, and writes that same text when a section is
 * printed to a standard stream.
 */
#include "Views/Palette/PaletteItem.h"

#include <ostream>

namespace vesk {

QString PaletteItem::sectionTitle(Section section)
{
    switch (section) {
    case Section::ask: return QStringLiteral("Ask");
    case Section::commands: return QStringLiteral("Commands");
    case Section::objects: return QStringLiteral("Workspace");
    case Section::files: return QStringLiteral("Files");
    case Section::help: return QStringLiteral("Help");
    }
    // Reached only by a value outside the enum, which gets an empty title.
    return {};
}

void PrintTo(PaletteItem::Section section, std::ostream *os)
{
    *os << PaletteItem::sectionTitle(section).toStdString();
}

} // namespace vesk
