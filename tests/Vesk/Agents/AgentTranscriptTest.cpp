// A conversation's rows on their own: ids, the signal of each change, and
// the count of cards that wait.
#include "Agents/AgentTranscript.h"

#include "AgentTestKit.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Builds an approval row whose only chosen part is its decision. Every card gets a fresh approval
// id, so a lookup by that id can match just one of them.
AgentEntry::Approval card(AgentApproval::Decision decision)
{
    AgentApproval approval;
    approval.id = QUuid::createUuid();
    approval.code = QStringLiteral("1 + 1");
    approval.decision = decision;
    return {approval};
}

// Flattens the rows, in order, to strings such as "user:Hi", so one comparison checks order, kind
// and text together.
QStringList texts(const AgentTranscript &transcript)
{
    QStringList shown;
    for (const AgentEntry &entry : transcript.entries())
        shown << rowText(entry);
    return shown;
}

} // namespace

TEST(AgentTranscript, EachChangeIsOneRowSignalledOnce)
{
    AgentTranscript transcript;
    QStringList heard;
    // The index is looked up while the signal is being delivered, so the row must already be in
    // the list by then; otherwise this would record -1.
    QObject::connect(&transcript, &AgentTranscript::entryAppended, [&](const QUuid &id) {
        heard << "appended " + QString::number(transcript.indexOf(id));
    });
    QObject::connect(&transcript, &AgentTranscript::entryInserted,
                     [&](const QUuid &, qsizetype index) { heard << "inserted " + QString::number(index); });
    QObject::connect(&transcript, &AgentTranscript::entryReplaced, [&](const QUuid &id) {
        heard << "replaced " + QString::number(transcript.indexOf(id));
    });
    QObject::connect(&transcript, &AgentTranscript::changed, [&] { heard << "changed"; });

    const QUuid user = transcript.append(AgentEntry::User{QStringLiteral("Hi"), {}});
    const QUuid reply = transcript.append(AgentEntry::Assistant{QStringLiteral("Hel")});
    // Row 1 grows from "Hel" to "Hello". The row itself stays, so this is heard as "replaced 1"
    // and not as an append.
    transcript.appendToReply(1, QStringLiteral("lo"));
    // Inserting at 1 pushes the reply down to row 2, which is why the next replace addresses 2.
    const QUuid notice = transcript.insert(1, AgentEntry::Notice{QStringLiteral("n")});
    transcript.replace(2, AgentEntry::Failure{QStringLiteral("broke")});
    // Only a reply takes appended text.
    transcript.appendToReply(0, QStringLiteral("!"));

    EXPECT_EQ(texts(transcript), (QStringList{"user:Hi", "notice:n", "failure:broke"}));
    // Five changes give ten signals, each specific one followed by its "changed". The text offered
    // to row 0 adds neither, since that row is a user message.
    EXPECT_EQ(heard, (QStringList{"appended 0", "changed", "appended 1", "changed", "replaced 1", "changed",
                                  "inserted 1", "changed", "replaced 2", "changed"}));
    EXPECT_EQ(transcript.indexOf(user), 0);
    EXPECT_EQ(transcript.indexOf(notice), 1);
    EXPECT_EQ(transcript.indexOf(reply), 2) << "a replaced row keeps its id";
    EXPECT_EQ(transcript.indexOf(QUuid::createUuid()), -1);
    EXPECT_TRUE(transcript.hasMessages());
}

TEST(AgentTranscript, CountsTheCardsThatWait)
{
    AgentTranscript transcript;
    int notices = 0;
    // Counts how often the signal fires, not how many cards wait, so a needless signal shows up as
    // well as a missing one.
    QObject::connect(&transcript, &AgentTranscript::waitingCardsChanged, [&] { ++notices; });
    EXPECT_FALSE(transcript.hasMessages());

    transcript.append(card(AgentApproval::Decision::Pending));
    transcript.append(card(AgentApproval::Decision::Approved));
    transcript.insert(0, card(AgentApproval::Decision::Pending));
    EXPECT_EQ(transcript.waitingCards(), 2);
    // The two pending cards raise the count from 0 to 1 to 2. The approved one between them is
    // silent.
    EXPECT_EQ(notices, 2) << "a decided card does not change the count";
    const QUuid first = transcript.at(0).get<AgentEntry::Approval>()->approval.id;
    // The approval carries its own id beside the row's id, and this lookup goes by the approval's.
    EXPECT_EQ(transcript.indexOfApproval(first), 0);

    // Decided, then a row of another kind in place of the other.
    transcript.replace(0, card(AgentApproval::Decision::Rejected));
    // Row 1 is the pending card appended first, moved down by the insert at 0.
    transcript.replace(1, AgentEntry::Notice{QStringLiteral("gone")});
    EXPECT_EQ(transcript.waitingCards(), 0);
    // The count fell from 2 to 1 to 0, one signal for each step on top of the earlier two.
    EXPECT_EQ(notices, 4);
    transcript.replace(1, AgentEntry::Notice{QStringLiteral("still gone")});
    EXPECT_EQ(notices, 4);

    // Restored rows are counted without a signal.
    AgentTranscript restored;
    QObject::connect(&restored, &AgentTranscript::waitingCardsChanged, [&] { ++notices; });
    // The restored transcript shares the counter above, so a signal from it would push notices
    // past 4.
    restored.restore({AgentEntry{QUuid::createUuid(), card(AgentApproval::Decision::Pending)},
                      AgentEntry{QUuid::createUuid(), AgentEntry::User{QStringLiteral("x"), {}}}});
    EXPECT_EQ(restored.waitingCards(), 1);
    EXPECT_EQ(notices, 4);
}

// A stop's mark goes under the rows of its turn, before the messages sent
// while it ran; a fresh start's note goes above the last message.
TEST(AgentTranscript, PlacesARowByTheTurnsAroundIt)
{
    const AgentEntry::Kind mark = AgentEntry::Notice{QStringLiteral("mark")};
    AgentTranscript transcript;
    const QUuid go = transcript.append(AgentEntry::User{QStringLiteral("Go"), {}});
    transcript.append(AgentEntry::Assistant{QStringLiteral("Wor")});
    transcript.append(AgentEntry::User{QStringLiteral("Later"), {}});
    // Must be read before the next append, while "Later" is still the last row.
    const QUuid later = transcript.entries().last().id;
    transcript.append(AgentEntry::Assistant{QStringLiteral("Sure")});

    // The turn begun by "Go" covers rows 0 and 1 and ends at the next user message, so the mark
    // lands at row 2.
    transcript.insertAfterTurn(go, mark);
    EXPECT_EQ(texts(transcript), (QStringList{"user:Go", "assistant:Wor", "notice:mark", "user:Later", "assistant:Sure"}));
    transcript.insertAfterTurn(later, mark);
    transcript.insertAfterTurn(QUuid::createUuid(), mark);
    EXPECT_EQ(texts(transcript).mid(4), (QStringList{"assistant:Sure", "notice:mark", "notice:mark"}))
        << "the last turn's mark, and one for a row that is gone, at the end";

    // The last message is the user's "Later" at row 3, not the reply or the marks after it. The
    // note takes row 3 and moves "Later" to 4.
    transcript.insertBeforeLastMessage(AgentEntry::Notice{QStringLiteral("fresh")});
    EXPECT_EQ(texts(transcript).at(3), QStringLiteral("notice:fresh"));
    AgentTranscript empty;
    // With no message to go above, the row is still added.
    empty.insertBeforeLastMessage(AgentEntry::Notice{QStringLiteral("fresh")});
    EXPECT_EQ(texts(empty), QStringList{"notice:fresh"});
}
