#pragma once

#include <QtGlobal>

#include <ostream>

namespace vesk {

// A prompt R shows when it waits for input: its ready prompt, its
// continuation prompt, or its debugger's browser prompt of a nesting level
// (1 for the outermost).
class RPrompt {
public:
    enum class Kind { Browser, Ready, Continuation };

    static constexpr RPrompt browser(qint64 level) noexcept { return RPrompt(Kind::Browser, level); }
    static constexpr RPrompt ready() noexcept { return RPrompt(Kind::Ready, 0); }
    static constexpr RPrompt continuation() noexcept { return RPrompt(Kind::Continuation, 0); }

    constexpr Kind kind() const noexcept { return m_kind; }
    // The browser level; 0 for the other kinds.
    constexpr qint64 level() const noexcept { return m_level; }

    friend constexpr bool operator==(const RPrompt &, const RPrompt &) = default;

    friend void PrintTo(const RPrompt &prompt, std::ostream *os)
    {
        switch (prompt.m_kind) {
        case Kind::Browser: *os << "browser(" << prompt.m_level << ")"; break;
        case Kind::Ready: *os << "ready"; break;
        case Kind::Continuation: *os << "continuation"; break;
        }
    }

private:
    constexpr RPrompt(Kind kind, qint64 level) noexcept : m_kind(kind), m_level(level) {}

    Kind m_kind;
    qint64 m_level;
};

} // namespace vesk
