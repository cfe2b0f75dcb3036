#pragma once

#include "RSyntax/RTextEdit.h"
#include "RSyntax/TextRange.h"

#include <QString>

namespace vesk {

// Editing commands for R Markdown and Quarto documents. Offsets are UTF-16
// code units; the text is the editor's, whose line breaks are LF.
namespace RMarkdownEditing {

// The edit that inserts a new fenced chunk opened by `header` (one line,
// without its break): in prose, around the selected lines, above a chunk's
// header, by splitting the R chunk at the caret, or below a chunk.
RTextEdit insertChunk(const QString &text, TextRange selection, const QString &header);

} // namespace RMarkdownEditing

} // namespace vesk
