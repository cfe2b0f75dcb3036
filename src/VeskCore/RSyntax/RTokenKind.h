#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <array>
#include <optional>
#include <ostream>

namespace vesk {

// What a token of R source is. The raw values are fixed: code tests ranges
// of them (0…3 are the comment kinds; 14…16 only appear in R Markdown).
enum class RTokenKind : quint8 {
    comment = 0,
    roxygen = 1,
    roxygenTag = 2,
    sectionMarker = 3,
    string = 4,
    number = 5,
    keyword = 6,
    constant = 7,
    operator_ = 8,
    functionCall = 9,
    argumentName = 10,
    identifier = 11,
    bracket = 12,
    punctuation = 13,
    markdownHeading = 14,
    yamlFrontMatter = 15,
    chunkHeader = 16,
};

inline constexpr std::array<RTokenKind, 17> allRTokenKinds = {
    RTokenKind::comment,      RTokenKind::roxygen,         RTokenKind::roxygenTag,
    RTokenKind::sectionMarker, RTokenKind::string,         RTokenKind::number,
    RTokenKind::keyword,      RTokenKind::constant,        RTokenKind::operator_,
    RTokenKind::functionCall, RTokenKind::argumentName,    RTokenKind::identifier,
    RTokenKind::bracket,      RTokenKind::punctuation,     RTokenKind::markdownHeading,
    RTokenKind::yamlFrontMatter, RTokenKind::chunkHeader,
};

constexpr quint8 rawValue(RTokenKind kind) noexcept { return static_cast<quint8>(kind); }

constexpr std::optional<RTokenKind> rTokenKindFromRawValue(quint8 raw) noexcept
{
    if (raw > rawValue(RTokenKind::chunkHeader))
        return std::nullopt;
    return static_cast<RTokenKind>(raw);
}

// Comments, roxygen text and tags, and section markers: not significant.
constexpr bool isComment(RTokenKind kind) noexcept { return rawValue(kind) <= 3; }

const char *rTokenKindName(RTokenKind kind) noexcept;

inline size_t qHash(RTokenKind kind, size_t seed = 0) noexcept
{
    return ::qHash(rawValue(kind), seed);
}

inline void PrintTo(RTokenKind kind, std::ostream *os) { *os << rTokenKindName(kind); }

} // namespace vesk
