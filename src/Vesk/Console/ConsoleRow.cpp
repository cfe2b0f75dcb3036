#include "Console/ConsoleRow.h"

#include "Console/ANSIText.h"
#include "Overloaded.h"

#include <QHashFunctions>

#include <algorithm>
#include <optional>

namespace vesk {

namespace {

// Spaces and styles only, with no line feed.
bool isBlankOpenLine(const QString &text)
{
    if (text.contains(u'\n'))
        return false;
    const QString plain = ANSIText::strip(text);
    return std::all_of(plain.begin(), plain.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Output that goes on with the open line of the row before it joins that
// row: a line too long for one piece comes in several, which must read as
// the one line R printed.
bool continuesLine(QList<ConsoleRow> &rows, qsizetype cellStart, const ConsoleModel::Item &item)
{
    using Item = ConsoleModel::Item;
    if (rows.size() == cellStart)
        return false;
    auto *previous = std::get_if<Item>(&rows.last().part);
    if (!previous)
        return false;
    const auto join = [](QString &open, const QString &more) {
        if (open.endsWith(u'\n'))
            return false;
        open += more;
        return true;
    };
    if (const auto *output = std::get_if<Item::Output>(&item.kind)) {
        auto *open = std::get_if<Item::Output>(&previous->kind);
        return open && join(open->text, output->text);
    }
    if (const auto *errors = std::get_if<Item::Stderr>(&item.kind)) {
        auto *open = std::get_if<Item::Stderr>(&previous->kind);
        return open && join(open->text, errors->text);
    }
    return false;
}

} // namespace

QList<ConsoleRow> ConsoleRow::rows(std::span<const ConsoleModel::Cell> cells, bool showChanges, bool first)
{
    using Item = ConsoleModel::Item;
    enum class Stream { None, Stdout, Stderr };
    QList<ConsoleRow> result;
    const auto cellGapNow = [&] { return first && result.isEmpty() ? 0.0 : cellGap; };
    for (const ConsoleModel::Cell &cell : cells) {
        const qsizetype start = result.size();
        if (cell.code || cell.title)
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
                    // A line a progress bar cleared and left open shows
                    // nothing, as in a terminal until the next line is
                    // written over it.
                    [](const Item::Message &message) -> std::optional<Stream> {
                        return isBlankOpenLine(message.text) ? std::nullopt : std::optional(Stream::None);
                    },
                    [](const OneOf<Item::Echo, Item::Warning, Item::Error, Item::Plot, Item::Note> auto &)
                        -> std::optional<Stream> { return Stream::None; },
                },
                item.kind);
            if (!shown)
                continue;
            if (continuesLine(result, start, item))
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
