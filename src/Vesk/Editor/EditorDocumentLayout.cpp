#include "Editor/EditorDocumentLayout.h"

#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace vesk {

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

void EditorDocumentLayout::deferFormats(const QTextBlock &block, QList<QTextLayout::FormatRange> formats)
{
    for (Deferred &deferred : m_deferred) {
        if (deferred.block == block) {
            deferred.formats = std::move(formats);
            return;
        }
    }
    m_deferred.append({block, std::move(formats)});
}

QList<QTextBlock> EditorDocumentLayout::applyDeferred()
{
    QList<QTextBlock> restyled;
    const QList<Deferred> deferred = std::exchange(m_deferred, {});
    for (const Deferred &d : deferred) {
        if (!d.block.isValid())
            continue;
        d.block.layout()->setFormats(d.formats);
        restyled.append(d.block);
    }
    return restyled;
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved)
    QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    // What was removed is gone from the new text; the blocks it joined show
    // as a change of the block count. A deletion still changes the block it
    // was made in.
    const int added = std::max(charsAdded, 1);
    const QTextBlock block = doc->findBlock(from);
    const bool oneBlock = block.isValid() && block == doc->findBlock(std::max(0, from + added - 1)) &&
                          m_blockCount == blocks && block.layout()->lineCount() > 0;
    if (oneBlock && m_deferred.size() == 1 && m_deferred.first().block == block) {
        // Measured by its old layout, then laid out with its new formats:
        // a block without a layout is laid out when it is measured.
        const QRectF before = blockBoundingRect(block);
        applyDeferred();
        const QRectF after = blockBoundingRect(block);
        if (after.height() == before.height())
            emit updateBlock(block);
        else
            emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    const QList<QTextBlock> restyled = applyDeferred();
    m_blockCount = blocks;
    QPlainTextDocumentLayout::documentChanged(from, 0, added);
    // Restyled lines outside the change are laid out when they are painted,
    // which this asks for.
    for (const QTextBlock &line : restyled)
        emit updateBlock(line);
}

} // namespace vesk
