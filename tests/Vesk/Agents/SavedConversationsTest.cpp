/*
 * Checks the conversion between a live conversation's entries and the form they are saved in, in
 * both directions. The first test maps one live transcript to the exact rows expected on saving.
 * The second restores saved rows, inspects the live entries, then saves them again to show what
 * survives a round trip. That round trip runs once with the plots still available and once
 * without, because a tool row's plot page depends on it. Ids are not part of the saved form, so
 * restoring has to make new ones.
 */
#include "Agents/SavedConversations.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;
using S = StoredConversation;
using SE = S::Entry;

namespace {

// Wraps a kind as a full entry. The random id never reaches the expected values, as saved entries
// hold none.
AgentEntry live(AgentEntry::Kind kind)
{
    return {QUuid::createUuid(), std::move(kind)};
}

// An entry for which stored() returns nothing is skipped, so the result can be shorter than the
// input.
QList<SE> storedAll(const QList<AgentEntry> &entries)
{
    QList<SE> result;
    for (const AgentEntry &e : entries) {
        if (auto s = SavedConversations::stored(e))
            result << *s;
    }
    return result;
}

} // namespace

TEST(SavedConversations, SaveTable)
{
    const QList<AgentEntry> transcript{
        live(AgentEntry::User{"Why?", {{QUuid::createUuid(), AgentAttachment::Code{"a\nb", "analysis.R"}},
                                       {QUuid::createUuid(), AgentAttachment::Plot{3}},
                                       {QUuid::createUuid(), AgentAttachment::Object{"df"}},
                                       {QUuid::createUuid(), AgentAttachment::Error{RErrorInfo{"boom", std::nullopt, {}, false}, std::nullopt}},
                                       {QUuid::createUuid(), AgentAttachment::Saved{"file", "notes"}}}}),
        live(AgentEntry::Thinking{"hidden"}),
        live(AgentEntry::Assistant{"Because."}),
        live(AgentEntry::Tool{{"t1", "run_r_code", JSONValue::object({{"code", "plot(1)"}}), AgentToolCall::Status::Running, std::nullopt, 3, false}}),
        live(AgentEntry::Tool{{"t2", "view_plot", JSONValue::object({}), AgentToolCall::Status::Done, QStringLiteral("ok"), 2, true}}),
        live(AgentEntry::Approval{{QUuid::createUuid(), AgentApproval::Kind::Install, "install.packages(\"x\")", std::nullopt, AgentApproval::Decision::Rejected, AgentApproval::Progress::None, std::nullopt}}),
        live(AgentEntry::Approval{{QUuid::createUuid(), AgentApproval::Kind::RunCode, "1", QStringLiteral("p"), AgentApproval::Decision::Approved, AgentApproval::Progress::Succeeded, std::nullopt}}),
        live(AgentEntry::Notice{"n"}),
        live(AgentEntry::Failure{"f"}),
    };
    // Nine live entries become eight, as the thinking row is not saved. Attachments shrink to a
    // kind and a label: the two-line code "a\nb" becomes "analysis.R · 2 lines", and the error
    // reads "Last error" without its message "boom". The second tool call has its last flag set,
    // so its page 2 is dropped, while the first keeps page 3. A rejected approval is saved as
    // Skipped, and an approval's progress is not saved.
    const QList<SE> expected{
        {SE::User{"Why?", {{"code", QStringLiteral("analysis.R · 2 lines")}, {"plot", "Plot 3"}, {"object", "df"}, {"error", "Last error"}, {"file", "notes"}}}},
        {SE::Assistant{"Because."}},
        {SE::Tool{{"t1", "run_r_code", JSONValue::object({{"code", "plot(1)"}}), S::ToolCall::Status::Running, std::nullopt, 3}}},
        {SE::Tool{{"t2", "view_plot", JSONValue::object({}), S::ToolCall::Status::Done, QStringLiteral("ok"), std::nullopt}}},
        {SE::ApprovalRequest{{S::Approval::Kind::Install, "install.packages(\"x\")", std::nullopt, S::Approval::Decision::Skipped}}},
        {SE::ApprovalRequest{{S::Approval::Kind::RunCode, "1", QStringLiteral("p"), S::Approval::Decision::Approved}}},
        {SE::Notice{"n"}},
        {SE::Failure{"f"}},
    };
    EXPECT_EQ(storedAll(transcript), expected);
}

TEST(SavedConversations, RestoreAndSaveAgain)
{
    // These rows are already in saved form, so saving them again after a restore should give them
    // back unchanged, including the null argument in the tool's input.
    const QList<SE> saved{
        {SE::User{"Why?", {{"code", QStringLiteral("analysis.R · 2 lines")}, {"plot", "Plot 3"}}}},
        {SE::Tool{{"t1", "run_r_code", JSONValue::object({{"x", nullptr}}), S::ToolCall::Status::Done, QStringLiteral("ok"), 3}}},
        {SE::ApprovalRequest{{S::Approval::Kind::RunCode, "1", std::nullopt, S::Approval::Decision::Skipped}}},
        {SE::ApprovalRequest{{S::Approval::Kind::Install, "2", QStringLiteral("why"), S::Approval::Decision::Approved}}},
        {SE::Assistant{"a"}},
        {SE::Notice{"n"}},
        {SE::Failure{"f"}},
    };
    for (bool plotsKept : {true, false}) {
        SCOPED_TRACE(plotsKept ? "plots kept" : "plots gone");
        QList<AgentEntry> restored;
        for (const SE &s : saved)
            restored << SavedConversations::restored(s, plotsKept);

        const auto *user = restored[0].get<AgentEntry::User>();
        // Fatal on purpose: the lines below dereference the pointer.
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(user->attachments.size(), 2);
        // The label comes back as saved text; the code behind it was not stored, so no Code
        // attachment can be rebuilt.
        EXPECT_EQ(user->attachments[0].kind, AgentAttachment::Kind(AgentAttachment::Saved{"code", QStringLiteral("analysis.R · 2 lines")}));
        EXPECT_EQ(user->attachments[1].symbol(), QStringLiteral("chart.xyaxis.line"));
        EXPECT_NE(user->attachments[0].id, user->attachments[1].id);

        const auto *tool = restored[1].get<AgentEntry::Tool>();
        ASSERT_NE(tool, nullptr);
        // With plots kept, page 3 returns and the last flag is false. With plots gone, the page is
        // empty and the flag is true.
        EXPECT_EQ(tool->call, (AgentToolCall{"t1", "run_r_code", JSONValue::object({{"x", nullptr}}), AgentToolCall::Status::Done,
                                             QStringLiteral("ok"), plotsKept ? std::optional<qint64>(3) : std::nullopt, !plotsKept}));
        // Skipped turns back into Rejected, the reverse of the mapping used on saving.
        EXPECT_EQ(restored[2].get<AgentEntry::Approval>()->approval.decision, AgentApproval::Decision::Rejected);
        EXPECT_EQ(restored[3].get<AgentEntry::Approval>()->approval.decision, AgentApproval::Decision::Approved);

        // A copy, so that clearing the page here leaves the saved rows intact for the other pass
        // and the checks after the loop.
        QList<SE> again = saved;
        if (!plotsKept)
            std::get<SE::Tool>(again[1].value).call.plotPage.reset();
        // Without plots, the lost page 3 is the only difference a restore and save may make.
        EXPECT_EQ(storedAll(restored), again);
    }

    // Restoring one saved row twice must give separate identities, for the entry and for its
    // attachments.
    const AgentEntry once = SavedConversations::restored(saved[0], true);
    const AgentEntry twice = SavedConversations::restored(saved[0], true);
    EXPECT_NE(once.id, twice.id);
    EXPECT_NE(once.get<AgentEntry::User>()->attachments[0].id, twice.get<AgentEntry::User>()->attachments[0].id);
    // Saved approvals have no id either, so a restored one needs a new, non-null id.
    EXPECT_EQ(SavedConversations::restored(saved[2], true).get<AgentEntry::Approval>()->approval.id.isNull(), false);
}
