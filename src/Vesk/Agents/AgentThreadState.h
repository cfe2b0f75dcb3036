/*
 * Holds one of five run states as a variant, so the failure message exists only while the state is
 * a failure. States are built through the static functions and compared by value; a new
 * conversation state starts out idle.
 */
#pragma once

#include <QString>

#include <iosfwd>
#include <variant>

namespace vesk {

// The run state of an agent conversation.
struct AgentThreadState {
    struct Failed {
        // Part of the comparison: two failures with different messages are different states.
        QString message; // also the text of the transcript's failure row
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    struct Idle {
        friend bool operator==(const Idle &, const Idle &) = default;
    };
    struct Starting {
        friend bool operator==(const Starting &, const Starting &) = default;
    };
    struct Working {
        friend bool operator==(const Working &, const Working &) = default;
    };
    struct WaitingForApproval {
        friend bool operator==(const WaitingForApproval &, const WaitingForApproval &) = default;
    };

    // PrintTo looks up its names by the position of these alternatives, so adding or reordering
    // one means changing that list too.
    std::variant<Failed, Idle, Starting, Working, WaitingForApproval> value = Idle{};

    static AgentThreadState failed(const QString &message) { return {Failed{message}}; }
    static AgentThreadState idle() { return {Idle{}}; }
    static AgentThreadState starting() { return {Starting{}}; }
    static AgentThreadState working() { return {Working{}}; }
    static AgentThreadState waitingForApproval() { return {WaitingForApproval{}}; }

    // Starting, working or waiting for approval.
    bool isBusy() const noexcept
    {
        return std::holds_alternative<Starting>(value) || std::holds_alternative<Working>(value)
            || std::holds_alternative<WaitingForApproval>(value);
    }

    // Equal when both hold the same alternative and, for failures, the same message.
    friend bool operator==(const AgentThreadState &, const AgentThreadState &) = default;
};

void PrintTo(const AgentThreadState &state, std::ostream *os);

} // namespace vesk
