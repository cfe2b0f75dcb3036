#pragma once

#include "Search/SearchOptions.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vesk {

// A test on a file's raw bytes that rules out a literal search before the
// file is decoded. Exact, never a guess: for ASCII queries only, because
// every encoding the codec reads without a UTF-16 mark (UTF-8, Windows-1252,
// Latin 1) spells ASCII characters as those same bytes, and nothing else
// decodes to them. Case-insensitive searches test the longest run of the
// query free of "k" and "s", the only ASCII letters that also match
// characters outside ASCII (the Kelvin sign and the long s).
class LiteralPrefilter {
public:
    // None when bytes cannot decide: regular expressions, non-ASCII queries,
    // queries holding a line break (the codec turns CR LF into LF) and
    // case-insensitive queries made only of "k" and "s".
    static std::optional<LiteralPrefilter> make(const SearchOptions &options);

    // False only when the decoded text of `data` certainly holds no match.
    bool mayMatch(QByteArrayView data) const;

    QByteArrayView needle() const noexcept { return m_needle; }
    // ASCII letters whose case-insensitive match reaches beyond ASCII.
    static bool hasWideCaseFolding(char letter) noexcept;

private:
    LiteralPrefilter(QByteArray needle, bool caseless)
        : m_needle(std::move(needle)), m_caseless(caseless)
    {
    }

    QByteArray m_needle;
    bool m_caseless = false;
};

} // namespace vesk
