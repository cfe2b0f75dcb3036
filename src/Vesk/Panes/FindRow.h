#pragma once

#include <QString>
#include <QtGlobal>

namespace vesk {

// One row of the find results list: a file, or one of its matches, named
// by its place in FindModel::results(). Places hold until the results are
// replaced. The ids are "f|" and the file's id, or "m|" and the match's.
struct FindRow {
    qsizetype file = -1;
    // -1 for a file row.
    qsizetype match = -1;

    bool isFile() const { return match < 0; }

    friend bool operator==(const FindRow &, const FindRow &) = default;
};

} // namespace vesk
