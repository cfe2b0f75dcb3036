#pragma once

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// How a buffer is lexed: an R script, an R Markdown or Quarto document
// (Markdown with R chunks), or plain text (not tokenized).
enum class RSourceLanguage : quint8 { r, rMarkdown, plain };

inline size_t qHash(RSourceLanguage language, size_t seed = 0) noexcept
{
    return ::qHash(quint8(language), seed);
}

inline void PrintTo(RSourceLanguage language, std::ostream *os)
{
    static const char *const names[] = {"r", "rMarkdown", "plain"};
    *os << names[int(language)];
}

} // namespace vesk
