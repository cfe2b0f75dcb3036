/*
 * Maps each sidebar mode to its text and back; the way back compares with the forward mapping, so
 * each text is written down only once.
 */
#include "App/SidebarMode.h"

namespace vesk::SidebarModes {

QString rawValue(SidebarMode mode)
{
    switch (mode) {
    case SidebarMode::Navigator: return QStringLiteral("navigator");
    case SidebarMode::Assistant: return QStringLiteral("assistant");
    }
    return {};
}

std::optional<SidebarMode> fromRawValue(const QString &raw)
{
    for (SidebarMode mode : {SidebarMode::Navigator, SidebarMode::Assistant}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace vesk::SidebarModes
