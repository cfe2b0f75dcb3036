#pragma once

namespace vesk {

// Which way the grid last scrolled; the page cache prefetches that way.
enum class DataScrollDirection { Forward, Backward };

} // namespace vesk
