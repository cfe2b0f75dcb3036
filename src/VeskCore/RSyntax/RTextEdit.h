#pragma once

#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// One replacement of a range of the current text plus the selection to set
// once it is applied; every typing aid returns one (or none) instead of
// changing text itself. Offsets and lengths are UTF-16 code units.
struct RTextEdit {
    qint64 location = 0;
    qint64 length = 0;
    QString replacement;
    qint64 selectionLocation = 0;
    qint64 selectionLength = 0;

    RTextEdit() = default;
    RTextEdit(TextRange range, QString replacementText, TextRange selection)
        : location(range.location), length(range.length), replacement(std::move(replacementText)),
          selectionLocation(selection.location), selectionLength(selection.length)
    {
    }

    TextRange range() const noexcept { return {location, length}; }
    TextRange selection() const noexcept { return {selectionLocation, selectionLength}; }

    // `text` with `range` replaced; the selection is not involved.
    QString applied(const QString &text) const
    {
        QString result = text;
        result.replace(location, length, replacement);
        return result;
    }

    friend bool operator==(const RTextEdit &, const RTextEdit &) = default;
};

inline size_t qHash(const RTextEdit &edit, size_t seed = 0) noexcept
{
    return qHashMulti(seed, edit.location, edit.length, edit.replacement, edit.selectionLocation,
                      edit.selectionLength);
}

inline void PrintTo(const RTextEdit &edit, std::ostream *os)
{
    *os << "replace (" << edit.location << ", " << edit.length << ") by \""
        << edit.replacement.toStdString() << "\", select (" << edit.selectionLocation << ", "
        << edit.selectionLength << ")";
}

} // namespace vesk
