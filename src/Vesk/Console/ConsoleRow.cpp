#include "Console/ConsoleRow.h"

#include <QHashFunctions>

namespace vesk {

QList<ConsoleRow> ConsoleRow::rows(std::span<const ConsoleModel::Cell> cells, bool showChanges, bool first)
{
    using Item = ConsoleModel::Item;
    enum class Stream { None, Stdout, Stderr };
    QList<ConsoleRow> result;
    const auto cellGapNow = [&] { return first && result.isEmpty() ? 0.0 : cellGap; };
    for (const ConsoleModel::Cell &cell : cells) {
        const qsizetype start = result.size();
        if (cell.code)
            result.append(ConsoleRow{{ID::Kind::Code, cell.id}, cell, CodePart{}, cellGapNow()});
        Stream previous = Stream::None;
        for (const Item &item : cell.items) {
            Stream stream = Stream::None;
            if (const auto *output = std::get_if<Item::Output>(&item.kind)) {
                if (output->text.isEmpty())
                    continue;
                stream = Stream::Stdout;
            } else if (const auto *error = std::get_if<Item::Stderr>(&item.kind)) {
                if (error->text.isEmpty())
                    continue;
                stream = Stream::Stderr;
            } else if (const auto *omitted = std::get_if<Item::Omitted>(&item.kind)) {
                stream = omitted->isStderr ? Stream::Stderr : Stream::Stdout;
            }
            double gap = stream != Stream::None && stream == previous ? 0.0 : itemGap;
            previous = stream;
            if (result.size() == start)
                gap = cellGapNow();
            result.append(ConsoleRow{{ID::Kind::Item, item.id}, cell, item, gap});
        }
        if (showChanges && !cell.changes.isEmpty()) {
            const double gap = result.size() == start ? cellGapNow() : itemGap;
            result.append(ConsoleRow{{ID::Kind::Changes, cell.id}, cell, ChangesPart{}, gap});
        }
    }
    return result;
}

size_t qHash(const ConsoleRow::ID &id, size_t seed) noexcept
{
    return qHashMulti(seed, int(id.kind), id.uuid);
}

} // namespace vesk
