/*
 * Converts transcript rows between their live and their saved form. The list functions call the
 * single-row ones, which choose the conversion by visiting the row's variant and pass statuses and
 * decisions through small enum mappings. No state is kept between calls. The round trip loses
 * detail on purpose of the format: thinking rows disappear, attachments shrink to a kind word and
 * a label, and rows get new ids.
 */
#include "Agents/SavedConversations.h"

#include "Agents/AgentNotices.h"

namespace vesk {

namespace {

using Stored = StoredConversation;

// The switch names each status and has no default, so a compiler that warns about unhandled
// enumerators points here when one is added. The return after it catches a value outside the enum
// and counts it as failed.
Stored::ToolCall::Status storedStatus(AgentToolCall::Status status)
{
    switch (status) {
    case AgentToolCall::Status::Running: return Stored::ToolCall::Status::Running;
    case AgentToolCall::Status::Done: return Stored::ToolCall::Status::Done;
    case AgentToolCall::Status::Failed: return Stored::ToolCall::Status::Failed;
    }
    return Stored::ToolCall::Status::Failed;
}

AgentToolCall::Status liveStatus(Stored::ToolCall::Status status)
{
    switch (status) {
    case Stored::ToolCall::Status::Running: return AgentToolCall::Status::Running;
    case Stored::ToolCall::Status::Done: return AgentToolCall::Status::Done;
    case Stored::ToolCall::Status::Failed: return AgentToolCall::Status::Failed;
    }
    return AgentToolCall::Status::Failed;
}

// The two forms use different words for a refusal: live Rejected is saved as Skipped, and
// liveDecision() turns it back. The two switches must stay mirror images, or a decision would
// change its meaning over a save and a load.
Stored::Approval::Decision storedDecision(AgentApproval::Decision decision)
{
    switch (decision) {
    case AgentApproval::Decision::Pending: return Stored::Approval::Decision::Pending;
    case AgentApproval::Decision::Approved: return Stored::Approval::Decision::Approved;
    case AgentApproval::Decision::Rejected: return Stored::Approval::Decision::Skipped;
    }
    return Stored::Approval::Decision::Skipped;
}

AgentApproval::Decision liveDecision(Stored::Approval::Decision decision)
{
    switch (decision) {
    case Stored::Approval::Decision::Pending: return AgentApproval::Decision::Pending;
    case Stored::Approval::Decision::Approved: return AgentApproval::Decision::Approved;
    case Stored::Approval::Decision::Skipped: return AgentApproval::Decision::Rejected;
    }
    // An out-of-range value falls back to a refusal, so that it can come back neither as approved
    // nor as still waiting for an answer.
    return AgentApproval::Decision::Rejected;
}

// The last branch serves attachments that were themselves restored: they carry their kind as a
// word already. A code attachment is saved as "code", comes back as Saved with that word, and is
// saved as "code" again, however often the conversation is reopened.
QString kindWord(const AgentAttachment::Kind &kind)
{
    return std::visit(
        [](const auto &k) -> QString {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, AgentAttachment::Code>)
                return QStringLiteral("code");
            else if constexpr (std::is_same_v<T, AgentAttachment::Object>)
                return QStringLiteral("object");
            else if constexpr (std::is_same_v<T, AgentAttachment::Plot>)
                return QStringLiteral("plot");
            else if constexpr (std::is_same_v<T, AgentAttachment::Error>)
                return QStringLiteral("error");
            else
                return k.kind;
        },
        kind);
}

} // namespace

std::optional<StoredConversation::Entry> SavedConversations::stored(const AgentEntry &entry)
{
    using E = Stored::Entry;
    return std::visit(
        [](const auto &k) -> std::optional<E> {
            using T = std::decay_t<decltype(k)>;
            // The attachments are reduced to what a row needs to name them. The code, object or
            // plot behind them is not written, so a restored message cannot supply it again.
            if constexpr (std::is_same_v<T, AgentEntry::User>) {
                E::User user{k.text, {}};
                for (const AgentAttachment &a : k.attachments)
                    user.attachments.append({kindWord(a.kind), a.label()});
                return E{user};
            } else if constexpr (std::is_same_v<T, AgentEntry::Assistant>) {
                return E{E::Assistant{k.text}};
            } else if constexpr (std::is_same_v<T, AgentEntry::Thinking>) {
                // An absent result tells the list version to leave the row out, so the saved list
                // can be shorter than the live one and indexes do not match between them.
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, AgentEntry::Tool>) {
                // A call marked restored is written without a plot page, since restored() sets
                // that mark when the pages of the saved calls are gone.
                const AgentToolCall &call = k.call;
                return E{E::Tool{{call.id, call.name, call.input, storedStatus(call.status), call.result,
                                  call.restored ? std::nullopt : call.plotPage}}};
            } else if constexpr (std::is_same_v<T, AgentEntry::Approval>) {
                const AgentApproval &a = k.approval;
                return E{E::ApprovalRequest{{a.kind == AgentApproval::Kind::Install ? Stored::Approval::Kind::Install
                                                                                     : Stored::Approval::Kind::RunCode,
                                             a.code, a.purpose, storedDecision(a.decision)}}};
            } else if constexpr (std::is_same_v<T, AgentEntry::Notice>) {
                return E{E::Notice{k.text}};
            } else {
                // Failure rows end up here. A new kind of row would too, and would be saved as a
                // failure if it has a `text`, so it needs its own branch above.
                return E{E::Failure{k.text}};
            }
        },
        entry.kind);
}

AgentEntry SavedConversations::restored(const StoredConversation::Entry &entry, bool plotsKept)
{
    using E = Stored::Entry;
    AgentEntry::Kind kind = std::visit(
        [plotsKept](const auto &k) -> AgentEntry::Kind {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, E::User>) {
                // Each attachment gets a new id and the Saved kind, which holds only the word and
                // the label from the record.
                AgentEntry::User user{k.text, {}};
                for (const Stored::Attachment &a : k.attachments)
                    user.attachments.append({QUuid::createUuid(), AgentAttachment::Saved{a.kind, a.label}});
                return user;
            } else if constexpr (std::is_same_v<T, E::Assistant>) {
                return AgentEntry::Assistant{k.text};
            } else if constexpr (std::is_same_v<T, E::Tool>) {
                // `plotsKept` decides two fields together. A call saved with page 3 comes back
                // with page 3 and not marked restored when it is true, and with no page and marked
                // restored when it is false.
                const Stored::ToolCall &call = k.call;
                return AgentEntry::Tool{{call.id, call.name, call.input, liveStatus(call.status), call.result,
                                         plotsKept ? call.plotPage : std::nullopt, !plotsKept}};
            } else if constexpr (std::is_same_v<T, E::ApprovalRequest>) {
                const Stored::Approval &a = k.approval;
                return AgentEntry::Approval{{QUuid::createUuid(),
                                             a.kind == Stored::Approval::Kind::Install ? AgentApproval::Kind::Install
                                                                                       : AgentApproval::Kind::RunCode,
                                             a.code, a.purpose, liveDecision(a.decision),
                                             // How an approved run ended is not saved.
                                             AgentApproval::Progress::None, std::nullopt}};
            } else if constexpr (std::is_same_v<T, E::Notice>) {
                return AgentEntry::Notice{k.text};
            } else {
                return AgentEntry::Failure{k.text};
            }
        },
        entry.value);
    // The id is new on each load, so it cannot be used to match a row with one from an earlier
    // session.
    return AgentEntry{QUuid::createUuid(), std::move(kind)};
}

QList<StoredConversation::Entry> SavedConversations::stored(const QList<AgentEntry> &entries, bool busy)
{
    QList<Stored::Entry> saved;
    // One place more than there are rows, for the line about the cut reply.
    saved.reserve(entries.size() + 1);
    for (const AgentEntry &entry : entries) {
        if (std::optional<Stored::Entry> row = stored(entry))
            saved << *row;
    }
    // The test looks at the live rows, not the saved ones, so a reply that has only produced
    // thinking counts as begun. While busy, a user row followed by a thinking row is saved as the
    // user row and the notice; a user row alone is saved as it is. The emptiness check must come
    // before last(), which needs an element.
    if (busy && !entries.isEmpty() && !entries.last().get<AgentEntry::User>())
        saved << Stored::Entry{Stored::Entry::Notice{AgentNotices::cutReply()}};
    return saved;
}

// Gives one live row for each saved row, in the same order. A saved line about a cut reply returns
// as an ordinary notice and stays in later saves.
QList<AgentEntry> SavedConversations::restored(const QList<StoredConversation::Entry> &entries, bool plotsKept)
{
    QList<AgentEntry> live;
    live.reserve(entries.size());
    for (const Stored::Entry &entry : entries)
        live << restored(entry, plotsKept);
    return live;
}

} // namespace vesk
