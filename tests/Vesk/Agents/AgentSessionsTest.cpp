// A project's saved conversations: which session may touch its folder,
// what comes back and in what order, what is written and when.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/ConversationArchive.h"
#include "Documents/AutosaveStore.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"

#include "AgentTestKit.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace vesk;
using namespace vesk::test;

namespace {

// The data folder goes to the test location.
const bool testMode = (QStandardPaths::setTestModeEnabled(true), true);

using Entry = StoredConversation::Entry;

// A session key and its folder of its own, gone after the test.
struct Folder {
    // A random key gives each test a folder of its own, so files left by another run can't change
    // the counts below.
    QString key = QStringLiteral("sessions-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Members are initialised in the order they are declared, so the key must stay above the
    // archive that builds its path from it. The tests hand the same key to beginSession and then
    // look in this folder, which works only while the hub derives the same path from a key.
    ConversationArchive archive{AutosaveStore::conversations() + u'/' + key};
    ~Folder() { QDir(archive.directory()).removeRecursively(); }

    QStringList files() const
    {
        // Names are sorted, so a list of files can be compared as a whole. A folder that does not
        // exist gives an empty list, the same as an empty one.
        QStringList names = QDir(archive.directory()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        return names;
    }
    bool holds(const QUuid &id) const { return files().contains(ConversationArchive::fileName(id)); }
};

// The time of the last change is given in minutes after a fixed creation time, so the order of
// conversations does not depend on the clock. Negative minutes make one older than its creation,
// which the trimming test uses.
StoredConversation saved(const QString &title, qint64 minutes, const QString &profile = QStringLiteral("analyst"))
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = profile;
    stored.title = title;
    stored.created = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    // With 9 minutes this is 1'600'000'540 seconds since the epoch, with -100 it is 1'599'994'000.
    // Either way it lies years before anything a test sends now.
    stored.updated = stored.created.addSecs(60 * minutes);
    StoredConversation::ToolCall call;
    call.id = QStringLiteral("toolu_1");
    call.name = QStringLiteral("run_r_code");
    call.input = JSONValue::object({{"code", "plot(1)"}});
    call.status = StoredConversation::ToolCall::Status::Done;
    // A page that must not come back: after restoring, the row has to read "tool:run_r_code:done"
    // with no plot behind it.
    call.plotPage = 3;
    stored.entries << Entry{Entry::User{title, {}}} << Entry{Entry::Tool{call}} << Entry{Entry::Assistant{"Done"}};
    return stored;
}

// Keeps the order of the hub's own list, so that comparing titles also checks the order.
QStringList titles(const AgentHub &hub)
{
    QStringList list;
    for (AgentThread *thread : hub.threads())
        list << thread->title();
    return list;
}

// Answers the confirmation that the hub has just opened. This works because the hub's confirm
// calls return while their box is still on screen; a box that blocked there would never let the
// test get here. With no visible message box it does nothing, and the expectations after it fail.
void clickDestructive()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
                button->click();
                // One click ends the search. The click may close the box, so neither its buttons
                // nor the list of widgets is walked any further.
                return;
            }
        }
    }
}

// A conversation that has sent one message through the stand-in.
AgentThread *sentOnce(AgentTestKit &kit, const AgentProfile &profile, const QString &text)
{
    AgentThread *thread = kit.hub().newThread(profile);
    thread->send(text, {});
    // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(waitUntil([&] { return !thread->isBusy(); }, 30000));
    return thread;
}

// A scenario of four turns that each end in success without an assistant message. A conversation
// that runs on it therefore shows only its user rows, such as "user:Hi".
QString answering()
{
    JSONValue::Array turns;
    for (int i = 0; i < 4; ++i)
        turns << JSONValue::object({{"stdout", JSONValue::array({JSONValue::object(
                                                    {{"type", "result"}, {"subtype", "success"}, {"is_error", false},
                                                     {"result", "done"}, {"session_id", "sess-1"}})})}});
    return JSONValue(JSONValue::Object{{"turns", turns}}).serializedText();
}

} // namespace

// The files are written in mixed order, and three of the six must be left out: one whose id the
// hub already has, one of the inline agent and one of an agent that does not exist.
TEST(AgentSessions, RestoringBringsTheSavedConversationsBackInOrder)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    Folder folder;
    AgentThread *existing = hub.newThread(AgentProfile::tutor());
    const StoredConversation old = saved(QStringLiteral("Old"), 1);
    const StoredConversation mid = saved(QStringLiteral("Mid"), 5, QStringLiteral("plots"));
    const StoredConversation recent = saved(QStringLiteral("Recent"), 9);
    StoredConversation twin = saved(QStringLiteral("Twin"), 7);
    // Gives the saved conversation the id of one that is already open. Restoring must keep the
    // open one, so the title "Twin" may not appear.
    twin.id = existing->id();
    for (const StoredConversation &stored : {recent, old, twin, mid, saved(QStringLiteral("Inline"), 8, "inline"),
                                             saved(QStringLiteral("Gone"), 6, "nobody")})
        ASSERT_HAS_VALUE(folder.archive.write(stored));
    // Attached after the first conversation was made, so that only reports sent by beginSession
    // are counted.
    QSignalSpy reports(&hub, &AgentHub::conversationReported);

    hub.beginSession(folder.key, true);

    // The existing one first, then the oldest to the newest; a known id and
    // an unknown agent are skipped.
    EXPECT_EQ(titles(hub), (QStringList{"Tutor", "Old", "Mid", "Recent"}));
    EXPECT_EQ(hub.selectedThreadID(), existing->id()) << "restoring selects nothing";
    EXPECT_EQ(reports.count(), 1) << "only the existing conversation is marked changed";
    // Skips the conversation that was open before; the rest came from disk and must be at rest
    // whatever was saved.
    for (AgentThread *thread : hub.threads().mid(1)) {
        SCOPED_TRACE(thread->title().toStdString());
        EXPECT_EQ(thread->state(), AgentThreadState::idle());
        EXPECT_FALSE(thread->autoRun());
        // The list is searched for the whole row, so "tool:run_r_code:done:plot 3" would not
        // match.
        EXPECT_TRUE(rows(*thread).contains(QStringLiteral("tool:run_r_code:done"))) << "no plot page";
    }
    // Position 2 is "Mid", after "Tutor" and "Old": the profile is looked up by the saved name and
    // not replaced by a default.
    EXPECT_EQ(hub.threads().at(2)->profile().id, QStringLiteral("plots"));

    // The same key again changes nothing, even with more on disk.
    ASSERT_HAS_VALUE(folder.archive.write(saved(QStringLiteral("Later"), 20)));
    // The test has written seven files by now, yet the list stays at four, because a start with
    // the key in use returns without reading the folder again.
    hub.beginSession(folder.key, true);
    EXPECT_EQ(hub.threads().size(), 4);
    hub.endSession();
}

// Follows one folder through the debounced save, a flush, trimming, deletion and the end of the
// session. Each part starts from the files the part before it left, so the order of the blocks
// matters.
TEST(AgentSessions, WhatIsWrittenAndWhen)
{
    AgentTestKit kit(answering());
    AgentHub &hub = kit.hub();
    Folder folder;
    hub.beginSession(folder.key, true);
    AgentThread *empty = hub.newThread(AgentProfile::analyst());
    AgentThread *inlined = sentOnce(kit, AgentProfile::analyst().inlineVariant(), QStringLiteral("tidy"));
    AgentThread *thread = sentOnce(kit, AgentProfile::analyst(), QStringLiteral("Hi"));
    // The timer going idle is the sign that the save has run; nothing has called a flush so far.
    ASSERT_TRUE(waitUntil([&] { return !hub.saveTimer().isActive(); }, 10000));

    // Written by the 1.5 s save; an empty and an inline conversation never.
    EXPECT_EQ(folder.files(), QStringList{ConversationArchive::fileName(thread->id())});
    EXPECT_FALSE(folder.holds(empty->id()));
    EXPECT_FALSE(folder.holds(inlined->id()));

    // Changes while a save is pending join it; they don't push it back.
    QFile::remove(folder.archive.directory() + u'/' + ConversationArchive::fileName(thread->id()));
    // The file was removed just before, so its return shows that a new write took place.
    hub.conversationChanged(thread);
    ASSERT_TRUE(hub.saveTimer().isActive());
    EXPECT_EQ(hub.saveTimer().interval(), 1500);
    const int first = hub.saveTimer().remainingTime();
    // A condition that never holds turns the wait into a pause of 50 ms, its result unused.
    waitUntil([] { return false; }, 50);
    hub.conversationChanged(thread);
    hub.conversationChanged(empty);
    // If the second change had restarted the timer, the remaining time would be back near 1500 ms.
    // Started once, it has gone from about 1500 to about 1450 and is below the first reading.
    EXPECT_LT(hub.saveTimer().remainingTime(), first);
    ASSERT_TRUE(waitUntil([&] { return folder.holds(thread->id()); }, 10000));
    EXPECT_FALSE(hub.saveTimer().isActive()) << "one write for all of them";

    // Nothing pending: nothing written, the folder not trimmed.
    for (int i = 0; i < 50; ++i)
        ASSERT_HAS_VALUE(folder.archive.write(saved(QStringLiteral("Old"), -100 - i)));
    // Fifty old files and the conversation's own. Writing through the archive alone does not trim,
    // so the folder may go over the limit of 50 here.
    ASSERT_EQ(folder.files().size(), 51);
    hub.flushConversations();
    EXPECT_EQ(folder.files().size(), 51);
    // Marks something as changed so that the next flush has work to do. One of the 51 files then
    // goes, and the conversation's own stays because its last change is newer than that of the
    // fifty old ones.
    hub.conversationChanged(thread);
    hub.flushConversations();
    EXPECT_EQ(folder.files().size(), 50) << "trimmed once something was taken";
    EXPECT_TRUE(folder.holds(thread->id()));

    // Deleting a conversation takes its file; Delete All also takes the
    // files the list does not show.
    hub.confirmDelete(thread);
    clickDestructive();
    EXPECT_FALSE(folder.holds(thread->id()));
    EXPECT_EQ(folder.files().size(), 49);
    // The hub still lists the empty and the inline conversation, neither of which has a file. The
    // 49 files that go are ones it never loaded.
    hub.confirmDeleteAll();
    clickDestructive();
    EXPECT_TRUE(hub.threads().isEmpty());
    EXPECT_TRUE(folder.files().isEmpty());

    // After the session ends nothing more is written.
    hub.endSession();
    // The conversation still runs without a session, but its change may not start the timer, and a
    // flush finds nothing to write.
    AgentThread *late = sentOnce(kit, AgentProfile::analyst(), QStringLiteral("Late"));
    hub.conversationChanged(late);
    hub.flushConversations();
    EXPECT_FALSE(hub.saveTimer().isActive());
    EXPECT_TRUE(folder.files().isEmpty());
}

// Plays a window whose project is held by another one: first without any right to the folder, then
// after taking it over.
TEST(AgentSessions, AnUnclaimedKeyLeavesTheFolderAlone)
{
    AgentTestKit kit(answering());
    AgentHub &hub = kit.hub();
    Folder folder;
    const StoredConversation other = saved(QStringLiteral("The other window's"), 1);
    ASSERT_HAS_VALUE(folder.archive.write(other));

    // With false the key is remembered but not claimed, so the folder is neither read, written nor
    // emptied.
    hub.beginSession(folder.key, false);
    EXPECT_TRUE(hub.threads().isEmpty()) << "nothing read";
    AgentThread *thread = sentOnce(kit, AgentProfile::analyst(), QStringLiteral("Hi"));
    EXPECT_EQ(rows(*thread), (QStringList{"user:Hi"})) << "the conversation still runs";
    hub.flushConversations();
    hub.confirmDeleteAll();
    clickDestructive();
    EXPECT_EQ(folder.files(), QStringList{ConversationArchive::fileName(other.id)}) << "nothing written or deleted";

    // Its key still blocks a second start with the same key.
    hub.beginSession(folder.key, true);
    // Still empty although the second start asked for the claim: the key was already set, so the
    // call did nothing. Only claimSession changes that.
    EXPECT_TRUE(hub.threads().isEmpty());

    // Taken over once its holder quit: the folder's conversations come
    // back, and one begun here is kept there from now on.
    AgentThread *before = sentOnce(kit, AgentProfile::analyst(), QStringLiteral("Before"));
    // Reads the folder late, next to what is already open: the other window's saved conversation
    // and the one just sent make two.
    hub.claimSession();
    ASSERT_EQ(hub.threads().size(), 2);
    EXPECT_TRUE(hub.threads().contains(before));
    // Nothing was sent after the claim, so the conversation from before it must already be waiting
    // to be saved.
    hub.flushConversations();
    EXPECT_TRUE(folder.holds(other.id));
    EXPECT_TRUE(folder.holds(before->id())) << "the window's own conversation is the project's now";
}

// Starts a second session without ending the first, while one conversation is working, an inline
// one exists and the hub asks for attention. None of that may carry over.
TEST(AgentSessions, SwitchingProjectsPutsTheFirstAway)
{
    // The first turn gets no answer: the conversation is working.
    AgentTestKit kit(JSONValue(JSONValue::Object{{"turns", JSONValue::array({JSONValue::object({})})}}).serializedText());
    AgentHub &hub = kit.hub();
    Folder first;
    Folder second;
    const StoredConversation waiting = saved(QStringLiteral("Second project"), 1);
    // Gives the second project something to show, so the list has to be replaced and not just
    // emptied.
    ASSERT_HAS_VALUE(second.archive.write(waiting));
    hub.beginSession(first.key, true);
    AgentThread *working = hub.newThread(AgentProfile::analyst());
    working->send(QStringLiteral("Hi"), {});
    ASSERT_TRUE(waitUntil([&] { return working->state() == AgentThreadState::working(); }, 30000));
    hub.inlineAssist(QStringLiteral("tidy"), *kit.workspace->documents().newScript(QString(), CodeLanguage::r,
                                                                                    std::nullopt),
                     false);
    ASSERT_NE(kit.hub().inlineAssistThread(), nullptr);
    hub.setAttention(true);
    // A QPointer turns null when its object is destroyed, which is how the test sees the old
    // conversation go without touching it.
    const QPointer<AgentThread> gone(working);

    hub.beginSession(second.key, true);

    EXPECT_TRUE(first.holds(working->id())) << "written on the way out";
    EXPECT_EQ(titles(hub), QStringList{"Second project"});
    EXPECT_EQ(hub.selectedThreadID(), std::nullopt);
    EXPECT_FALSE(hub.attention());
    EXPECT_EQ(kit.hub().inlineAssistThread(), nullptr);
    EXPECT_EQ(hub.sessionKey(), second.key);
    // The conversation is destroyed once events run, not necessarily inside beginSession, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // Its CLI was told to stop: no configuration file is left.
    EXPECT_TRUE(waitUntil([&] { return kit.configFiles().isEmpty(); }, 10000));
    hub.endSession();
}
