#pragma once

#include "Agents/ConversationCost.h"
#include "JSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <optional>
#include <variant>

namespace vesk {

// A saved agent conversation: one JSON file of format version 1. Keys are
// sorted, "/" is not escaped, dates are seconds since 2001-01-01 UTC and
// UUIDs upper-case. Lengths and caps count user-perceived characters.
struct StoredConversation {
    struct Attachment {
        QString kind; // "code", "object", "plot", "error", or a kind kept from an earlier restore
        QString label;
        friend bool operator==(const Attachment &, const Attachment &) = default;
    };

    struct ToolCall {
        enum class Status { Running, Done, Failed };
        QString id; // the CLI's tool-use id
        QString name;
        JSONValue input;
        Status status = Status::Running;
        std::optional<QString> result;
        std::optional<qint64> plotPage;
        friend bool operator==(const ToolCall &, const ToolCall &) = default;
    };

    struct Approval {
        enum class Kind { RunCode, Install };
        enum class Decision { Pending, Approved, Skipped };
        Kind kind = Kind::RunCode;
        QString code;
        std::optional<QString> purpose;
        Decision decision = Decision::Pending;
        friend bool operator==(const Approval &, const Approval &) = default;
    };

    struct Entry {
        struct User {
            QString text;
            QList<Attachment> attachments;
            friend bool operator==(const User &, const User &) = default;
        };
        struct Assistant {
            QString text;
            friend bool operator==(const Assistant &, const Assistant &) = default;
        };
        struct Tool {
            ToolCall call;
            friend bool operator==(const Tool &, const Tool &) = default;
        };
        struct ApprovalRequest {
            Approval approval;
            friend bool operator==(const ApprovalRequest &, const ApprovalRequest &) = default;
        };
        struct Notice {
            QString text;
            friend bool operator==(const Notice &, const Notice &) = default;
        };
        struct Failure {
            QString text;
            friend bool operator==(const Failure &, const Failure &) = default;
        };
        std::variant<User, Assistant, Tool, ApprovalRequest, Notice, Failure> value;

        template <typename T>
        const T *get() const { return std::get_if<T>(&value); }
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static constexpr int currentVersion = 1;
    static constexpr int maxConversations = 50;
    static constexpr qsizetype maxEntries = 500;
    static constexpr qsizetype maxText = 40000;
    static constexpr qsizetype maxCode = 20000;
    static constexpr qsizetype maxToolInput = 8000;
    static constexpr qsizetype maxToolResult = 4000;
    static QString earlierEntriesNotice();
    // A line feed and "… (shortened)": appended to every text a cap cut.
    static QString truncationMarker();

    int version = currentVersion;
    QUuid id;
    QString profile; // the agent profile's id
    QString title;
    QDateTime created;
    QDateTime updated;
    std::optional<QString> sessionID;
    std::optional<QString> model;
    ConversationCost cost;
    qint64 turns = 0;
    QList<Entry> entries; // oldest first

    // Running tool calls become failed and pending approvals skipped: after
    // a load nothing can still be in progress.
    StoredConversation settled() const;
    // The last 500 entries (with a notice in front when some were dropped)
    // and every text cut to its cap.
    StoredConversation trimmed() const;
    // The file's bytes; absent when a number is not finite.
    std::optional<QByteArray> encoded() const;
    // The settled record of a file; absent for another version or a file
    // broken outside its entries. A broken entry costs only itself.
    static std::optional<StoredConversation> decode(const QByteArray &bytes);
    // A title from the text of a conversation's first message.
    static QString titleFrom(const QString &text);

    friend bool operator==(const StoredConversation &, const StoredConversation &) = default;
};

void PrintTo(const StoredConversation::Entry &entry, std::ostream *os);

} // namespace vesk
