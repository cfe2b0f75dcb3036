#pragma once

#include "RSyntax/RToken.h"

#include <QHashFunctions>
#include <QList>
#include <QStringView>

#include <ostream>

namespace vesk {

// The resumable R scanner over UTF-16 code units. Scanning a text line by
// line, each line with its break and the state carried from the line
// before, classifies every code unit as one scan of the whole text does
// (for LF and CR LF breaks); a literal spanning lines becomes one token per
// line.
namespace RTokenizer {

// What the scanner is inside at a point, and whether the next name stands
// in argument position (the previous token was "(" or ",").
struct State {
    struct Mode {
        enum class Kind : quint8 { code, string, rawString, backtick };
        Kind kind = Kind::code;
        // string: the opening quote; rawString: the opening quote, the
        // bracket that must close the body and the dashes between.
        char16_t quote = 0;
        char16_t closer = 0;
        qint64 dashes = 0;

        static constexpr Mode code() noexcept { return {}; }
        static constexpr Mode string(char16_t quote) noexcept { return {Kind::string, quote, 0, 0}; }
        static constexpr Mode rawString(char16_t quote, char16_t closer, qint64 dashes) noexcept
        {
            return {Kind::rawString, quote, closer, dashes};
        }
        static constexpr Mode backtick() noexcept { return {Kind::backtick, 0, 0, 0}; }

        friend constexpr bool operator==(const Mode &, const Mode &) = default;
    };

    Mode mode;
    bool argumentPosition = false;

    static constexpr State initial() noexcept { return {}; }
    // An open backtick name counts as a literal.
    constexpr bool isInsideLiteral() const noexcept { return mode.kind != Mode::Kind::code; }

    friend constexpr bool operator==(const State &, const State &) = default;
};

// Scans buffer[from, to), appending tokens located at `base` + index, with
// `state` read at the start and updated to the state at `to`. Never reads at
// or beyond `to`; the comment rule looks back before `from`, at most to
// buffer[0].
void scan(const char16_t *buffer, qint64 from, qint64 to, qint64 base, State &state,
          QList<RToken> &tokens);

// The tokens of a whole text, scanned from State::initial().
QList<RToken> tokenize(QStringView text);

bool isSpace(char16_t unit) noexcept;
bool isIdentifierStart(char16_t unit) noexcept;
bool isIdentifierPart(char16_t unit) noexcept;

inline size_t qHash(const State::Mode &mode, size_t seed = 0) noexcept
{
    return qHashMulti(seed, quint8(mode.kind), mode.quote, mode.closer, mode.dashes);
}

inline size_t qHash(const State &state, size_t seed = 0) noexcept
{
    return qHashMulti(seed, state.mode, state.argumentPosition);
}

inline void PrintTo(const State::Mode &mode, std::ostream *os)
{
    static const char *const names[] = {"code", "string", "rawString", "backtick"};
    *os << names[int(mode.kind)];
    if (mode.kind == State::Mode::Kind::string)
        *os << "(" << char(mode.quote) << ")";
    else if (mode.kind == State::Mode::Kind::rawString)
        *os << "(" << char(mode.quote) << ", " << char(mode.closer) << ", " << mode.dashes << ")";
}

inline void PrintTo(const State &state, std::ostream *os)
{
    PrintTo(state.mode, os);
    *os << (state.argumentPosition ? " argument" : "");
}

} // namespace RTokenizer

} // namespace vesk
