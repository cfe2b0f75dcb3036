#pragma once

#include <ostream>

namespace vesk {

// What kind of text a position of an editor lies in: R code, a string
// literal or backtick-quoted name, a comment (roxygen and section markers
// included), or prose (all of a plain editor, and R Markdown outside R
// chunks). The editor's text mirror classifies; key handling, completion
// and signature hints consult it.
enum class TextContext { code, string, comment, prose };

inline void PrintTo(TextContext context, std::ostream *os)
{
    static const char *const names[] = {"code", "string", "comment", "prose"};
    *os << names[int(context)];
}

} // namespace vesk
