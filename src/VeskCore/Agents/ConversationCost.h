#pragma once

#include <iosfwd>

namespace vesk {

// What a conversation has cost, in US dollars: the CLI sessions before the
// current one, plus the running total the current session reports.
struct ConversationCost {
    double earlier = 0;
    double session = 0;

    double total() const noexcept { return earlier + session; }

    // Takes the total a CLI result reports. Values that are not finite or
    // are negative are ignored; a smaller total means the CLI started
    // counting again, so the session so far is banked first.
    void report(double sessionTotal) noexcept;
    // The CLI was launched without a session to resume.
    void startNewSession() noexcept;

    friend bool operator==(const ConversationCost &, const ConversationCost &) = default;
};

void PrintTo(const ConversationCost &cost, std::ostream *os);

} // namespace vesk
