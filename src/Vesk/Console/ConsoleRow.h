#pragma once

#include "Console/ConsoleModel.h"

#include <QList>
#include <QUuid>

#include <span>
#include <variant>

namespace vesk {

// One row of the console transcript view: a cell's code, one of its items
// (output pieces of one line joined, the first piece's identity kept), or
// its environment changes, with the empty space above it in points.
// A row's cell is a copy whose lists share the model's storage.
struct ConsoleRow {
    struct ID {
        enum class Kind { Code, Item, Changes };
        Kind kind = Kind::Code;
        // The cell's identity for code and change rows, the item's otherwise.
        QUuid uuid;
        friend bool operator==(const ID &, const ID &) = default;
    };
    struct CodePart { friend bool operator==(const CodePart &, const CodePart &) = default; };
    struct ChangesPart { friend bool operator==(const ChangesPart &, const ChangesPart &) = default; };
    using Part = std::variant<ConsoleModel::Item, CodePart, ChangesPart>;

    static constexpr double cellGap = 10;
    static constexpr double itemGap = 5;

    ID id;
    ConsoleModel::Cell cell;
    Part part;
    double gap = 0;

    // The rows of a contiguous run of cells in display order; `first` says
    // that the run begins the whole transcript, so its first row has no gap.
    static QList<ConsoleRow> rows(std::span<const ConsoleModel::Cell> cells, bool showChanges, bool first);

    friend bool operator==(const ConsoleRow &, const ConsoleRow &) = default;
};

size_t qHash(const ConsoleRow::ID &id, size_t seed = 0) noexcept;

} // namespace vesk
