#pragma once

#include "RSyntax/RLineIndex.h"
#include "RSyntax/RLineState.h"
#include "RSyntax/RSourceLanguage.h"
#include "RSyntax/RToken.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace vesk {

// Lexes one line (its break included) from the state at its start.
namespace RLineLexer {

struct Line {
    // Located in the whole text.
    QList<RToken> tokens;
    // The next line's start state.
    RLineState end;
    // R code: every line of an R script, the lines of R chunks in R Markdown.
    bool isCode = false;
    // Only for R Markdown.
    std::optional<RMarkdownScanner::LineKind> markdownKind;
};

// `units` holds the line's `length` code units; `base` is the offset of the
// line's start in the whole text.
Line lex(const char16_t *units, qint64 length, qint64 base, RSourceLanguage language, RLineState state);
// Line `line` of `text`, found through `lines`.
Line lex(qint64 line, const RLineIndex &lines, QStringView text, RSourceLanguage language, RLineState state);

} // namespace RLineLexer

} // namespace vesk
