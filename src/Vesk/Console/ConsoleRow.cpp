#include "Console/ConsoleRow.h"

#include "Overloaded.h"

#include <QHashFunctions>

#include <optional>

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
            // The stream the item's row continues; nothing for an empty
            // stretch of output, which has no row.
            const std::optional<Stream> shown = std::visit(
                Overloaded{
                    [](const Item::Output &output) -> std::optional<Stream> {
                        return output.text.isEmpty() ? std::nullopt : std::optional(Stream::Stdout);
                    },
                    [](const Item::Stderr &errors) -> std::optional<Stream> {
                        return errors.text.isEmpty() ? std::nullopt : std::optional(Stream::Stderr);
                    },
                    [](const Item::Omitted &omitted) -> std::optional<Stream> {
                        return omitted.isStderr ? Stream::Stderr : Stream::Stdout;
                    },
                    [](const OneOf<Item::Echo, Item::Message, Item::Warning, Item::Error, Item::Plot,
                                   Item::Note> auto &) -> std::optional<Stream> { return Stream::None; },
                },
                item.kind);
            if (!shown)
                continue;
            const Stream stream = *shown;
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
