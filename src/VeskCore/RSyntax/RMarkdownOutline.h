#pragma once

#include "RSyntax/RMarkdownChunk.h"
#include "RSyntax/RMarkdownHeading.h"

#include <QList>

#include <optional>

namespace vesk {

// Front matter, headings and chunks of an R Markdown document, in document
// order.
struct RMarkdownOutline {
    std::optional<TextRange> frontMatter;
    QList<RMarkdownHeading> headings;
    QList<RMarkdownChunk> chunks;

    // The first chunk whose lines (header through closing fence) hold `line`.
    std::optional<RMarkdownChunk> chunk(qint64 containingLine) const
    {
        for (const RMarkdownChunk &c : chunks) {
            if (c.lines.contains(containingLine))
                return c;
        }
        return std::nullopt;
    }

    friend bool operator==(const RMarkdownOutline &, const RMarkdownOutline &) = default;
};

inline size_t qHash(const RMarkdownOutline &o, size_t seed = 0) noexcept
{
    return qHashMulti(seed, o.frontMatter.value_or(TextRange{-1, -1}), o.headings, o.chunks);
}

} // namespace vesk
