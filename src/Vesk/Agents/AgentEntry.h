#pragma once

#include "Agents/AgentApproval.h"
#include "Agents/AgentAttachment.h"
#include "Agents/AgentToolCall.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <variant>

namespace vesk {

// One row of a conversation's transcript. Rows are identified by `id`
// alone; a changed row keeps its id and gets a new kind.
struct AgentEntry {
    struct User {
        QString text; // may be empty when only attachments were sent
        QList<AgentAttachment> attachments;
        friend bool operator==(const User &, const User &) = default;
    };
    struct Assistant {
        QString text;
        friend bool operator==(const Assistant &, const Assistant &) = default;
    };
    // Never saved.
    struct Thinking {
        QString text;
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    struct Tool {
        AgentToolCall call;
        friend bool operator==(const Tool &, const Tool &) = default;
    };
    struct Approval {
        AgentApproval approval;
        friend bool operator==(const Approval &, const Approval &) = default;
    };
    struct Notice {
        QString text;
        friend bool operator==(const Notice &, const Notice &) = default;
    };
    struct Failure {
        QString text;
        friend bool operator==(const Failure &, const Failure &) = default;
    };
    using Kind = std::variant<User, Assistant, Thinking, Tool, Approval, Notice, Failure>;

    QUuid id;
    Kind kind;

    template <typename T>
    const T *get() const { return std::get_if<T>(&kind); }
};

void PrintTo(const AgentEntry::Kind &kind, std::ostream *os);

} // namespace vesk
