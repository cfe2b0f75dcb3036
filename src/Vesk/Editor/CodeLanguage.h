#pragma once

#include "RSyntax/RSourceLanguage.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// The language of an editor or document; its cases stand in the order of the
// source model's languages, so the two convert case for case. A plain editor
// gets none of the R features.
enum class CodeLanguage : quint8 { r, rMarkdown, plain };

// The language the source model lexes an editor's text as.
constexpr RSourceLanguage toSourceLanguage(CodeLanguage language) noexcept
{
    switch (language) {
    case CodeLanguage::r: return RSourceLanguage::r;
    case CodeLanguage::rMarkdown: return RSourceLanguage::rMarkdown;
    case CodeLanguage::plain: return RSourceLanguage::plain;
    }
    return RSourceLanguage::plain;
}

inline size_t qHash(CodeLanguage language, size_t seed = 0) noexcept
{
    return ::qHash(int(language), seed);
}
inline void PrintTo(CodeLanguage language, std::ostream *os)
{
    static const char *const names[] = {"r", "rMarkdown", "plain"};
    *os << names[int(language)];
}

} // namespace vesk
