#pragma once

#include <QString>

#include <optional>

namespace vesk {

// What the left column of a window shows: the navigator with its tabs, or
// the assistant's conversations.
enum class SidebarMode { Navigator, Assistant };

namespace SidebarModes {
QString rawValue(SidebarMode mode);
// Exact raw values only.
std::optional<SidebarMode> fromRawValue(const QString &raw);
} // namespace SidebarModes

} // namespace vesk
