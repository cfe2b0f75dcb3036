#pragma once

#include <QHashFunctions>
#include <QSizeF>
#include <QString>

#include <ostream>

namespace vesk {

// What an editor is for: a script tab, the console input line, or read-only
// code shown inside other views. The functions below are the fixed
// differences between the modes; the editor session and key handling apply
// them.
enum class EditorMode : quint8 { document, console, display };

inline size_t qHash(EditorMode mode, size_t seed = 0) noexcept
{
    return ::qHash(int(mode), seed);
}
inline void PrintTo(EditorMode mode, std::ostream *os)
{
    static const char *const names[] = {"document", "console", "display"};
    *os << names[int(mode)];
}

namespace EditorModes {

// Editable, with a find bar, completion and signature hints.
constexpr bool isEditable(EditorMode mode) noexcept { return mode != EditorMode::display; }
// A display editor draws no background of its own and has no scroll view.
constexpr bool drawsBackground(EditorMode mode) noexcept { return mode != EditorMode::display; }
constexpr bool hasScrollView(EditorMode mode) noexcept { return mode != EditorMode::display; }
// The console grows with its text up to 8 lines; a display editor shows all.
constexpr bool fitsHeightToText(EditorMode mode) noexcept { return mode != EditorMode::document; }
constexpr bool showsLineNumbers(EditorMode mode, bool showLineNumbers) noexcept
{
    return mode == EditorMode::document && showLineNumbers;
}
constexpr bool wrapsLines(EditorMode mode, bool wrapLines) noexcept
{
    return mode != EditorMode::document || wrapLines;
}
// Text inset, width × height, in points.
constexpr QSizeF textInset(EditorMode mode) noexcept
{
    switch (mode) {
    case EditorMode::document: return {4, 6};
    case EditorMode::console: return {4, 5};
    case EditorMode::display: return {0, 2};
    }
    return {};
}
constexpr qreal linePadding(EditorMode mode) noexcept { return mode == EditorMode::display ? 0 : 5; }
inline QString accessibilityLabel(EditorMode mode)
{
    switch (mode) {
    case EditorMode::document: return QStringLiteral("Code editor");
    case EditorMode::console: return QStringLiteral("Console input");
    case EditorMode::display: return QStringLiteral("Code");
    }
    return {};
}

} // namespace EditorModes
} // namespace vesk
