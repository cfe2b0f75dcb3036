#pragma once

#include "Data/ColumnProfile.h"
#include "Data/DataColumnKind.h"

#include <QString>

namespace vesk {

// What the grid header draws for one data column.
struct DataHeaderItem {
    enum class Sort { none, ascending, descending };

    QString name;
    DataColumnKind kind;
    // The column's profile once it has arrived; owned by the model and
    // valid while the header paints.
    const ColumnProfile *profile = nullptr;
    Sort sort = Sort::none;
    bool isSelected = false;
};

} // namespace vesk
