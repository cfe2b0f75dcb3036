#pragma once

#include <QtGlobal>

#include <optional>

namespace vesk {

// A number as R sends it, made a whole number: absent when absent, not
// finite, or of magnitude 9.2e18 or more; otherwise rounded to the nearest
// integer, halves away from zero.
std::optional<qint64> intFromRNumber(std::optional<double> value) noexcept;

} // namespace vesk
