#pragma once

#include <QtGlobal>

namespace vesk {

// An editor's settings. There are no defaults here: every host supplies all
// six (the script editor from the user's settings). Any change of a field
// makes the configuration unequal, so the editor reconfigures.
struct EditorConfiguration {
    constexpr EditorConfiguration(qreal fontSize, int tabWidth, bool wrapLines, bool showLineNumbers,
                                  bool highlightCurrentLine, bool autoCloseBrackets) noexcept
        : fontSize(fontSize), tabWidth(tabWidth), wrapLines(wrapLines), showLineNumbers(showLineNumbers),
          highlightCurrentLine(highlightCurrentLine), autoCloseBrackets(autoCloseBrackets)
    {
    }

    // Points; the theme raises it to at least 6.
    qreal fontSize;
    // Spaces per indentation step and tab stop; the theme uses at least 1.
    int tabWidth;
    // Wrap long lines in a document editor.
    bool wrapLines;
    // Show the line-number gutter in a document editor.
    bool showLineNumbers;
    bool highlightCurrentLine;
    // Pair brackets and quotes, step over closers, delete empty pairs.
    bool autoCloseBrackets;

    friend constexpr bool operator==(const EditorConfiguration &, const EditorConfiguration &) = default;
};

} // namespace vesk
