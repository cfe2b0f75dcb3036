#pragma once

#include <QStringView>

namespace vesk {

// One escape sequence of terminal output, found at the ESC that starts it:
// a control sequence (ESC [, parameter and intermediate bytes 0x20–0x3F, a
// final byte 0x40–0x7E), an operating-system command (ESC ], ending at BEL,
// at ESC \ or before a line break) or another escape (intermediates
// 0x20–0x2F and a final byte 0x30–0x7E). A sequence broken by a byte outside
// its grammar ends before that byte, which is then ordinary text. Positions
// are UTF-16 units: every character the grammar looks at is ASCII and a
// surrogate is in none of its ranges.
struct ANSISequence {
    // ESC, the character every sequence starts at.
    static constexpr char16_t escapeCharacter = 0x1B;

    enum class Kind : quint8 {
        controlSequence,
        operatingSystemCommand,
        escape,
        // The text ends before the sequence does; what the caller does with
        // the rest is its own choice.
        incomplete,
    };

    Kind kind = Kind::incomplete;
    // A control sequence's parameter and intermediate bytes; empty otherwise.
    QStringView parameters;
    // A control sequence's final byte; 0 when a byte outside the grammar
    // broke it off, and for the other kinds.
    char16_t final = 0;
    // Where the text after the sequence starts.
    qsizetype end = 0;

    // The sequence whose ESC is at `start` of `text`.
    static ANSISequence at(QStringView text, qsizetype start) noexcept;
};

} // namespace vesk
