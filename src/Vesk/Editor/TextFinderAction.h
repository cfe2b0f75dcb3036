#pragma once

#include <QtGlobal>

namespace vesk {

// The find-bar actions an editor takes; the values are the actions' tags.
enum class TextFinderAction : quint8 {
    showFindInterface = 1,
    nextMatch = 2,
    previousMatch = 3,
    setSearchString = 7,
    showReplaceInterface = 12,
};

} // namespace vesk
