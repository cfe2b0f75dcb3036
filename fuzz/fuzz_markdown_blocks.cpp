// Feeds arbitrary text to the Markdown block parser the way an agent's
// reply reaches the shown conversation: streamed in pieces, each longer
// text parsed whole as it arrives. The blocks in the end are the blocks
// of the text given whole, and every block keeps its own shape.
#include "Agents/MarkdownBlocks.h"

#include "FuzzCuts.h"

using namespace vesk;

namespace {

void checkShapes(const QList<MarkdownBlocks::Block> &blocks)
{
    for (const MarkdownBlocks::Block &block : blocks) {
        if (const auto *heading = std::get_if<MarkdownBlocks::Heading>(&block))
            FUZZ_CHECK(heading->level >= 1 && heading->level <= 6, "a heading's level is outside 1 to 6");
        if (const auto *table = std::get_if<MarkdownBlocks::Table>(&block)) {
            for (const QStringList &row : table->rows)
                FUZZ_CHECK(row.size() == table->header.size(), "a table row has another count of cells");
        }
        if (const auto *list = std::get_if<MarkdownBlocks::List>(&block))
            FUZZ_CHECK(!list->items.isEmpty(), "an empty list");
        if (const auto *paragraph = std::get_if<MarkdownBlocks::Paragraph>(&block))
            FUZZ_CHECK(!MarkdownBlocks::trimHorizontal(paragraph->text).isEmpty(), "a blank paragraph");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzCuts cuts(data[0]);
    ++data;
    --size;
    const QString whole = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<MarkdownBlocks::Block> given = MarkdownBlocks::parse(whole);
    checkShapes(given);

    // Each piece parses the whole text so far, as the view does: long
    // texts take longer pieces, so a run stays short.
    const qsizetype scale = 1 + whole.size() / 256;
    QString streamed;
    QList<MarkdownBlocks::Block> shown;
    for (qsizetype at = 0; at < whole.size();) {
        const qsizetype take = std::min<qsizetype>(qsizetype(cuts.next()) * scale, whole.size() - at);
        streamed += QStringView(whole).sliced(at, take);
        at += take;
        shown = MarkdownBlocks::parse(streamed);
        checkShapes(shown);
    }
    FUZZ_CHECK(shown == given, "the streamed reply ends in other blocks than the whole one");
    return 0;
}
