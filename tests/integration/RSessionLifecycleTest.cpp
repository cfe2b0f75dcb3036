// R's end as the session reports it, on the real R.
#include "LiveRSession.h"

#include "ValueAssertions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// R ends here by its own q() call, so the request counts as finished rather than interrupted,
// unlike in KilledR.
TEST(RSessionLifecycle, QuitWithAStatus)
{
    LiveRSession r;
    std::optional<ExecResult> result;
    r.session.enqueueExec(QStringLiteral("q(status = 1)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &res) { result = res; });
    // Nothing waits for the callback after this, so the test also requires that the result has
    // been delivered by the time the status reads Stopped.
    ASSERT_TRUE(test::waitUntil([&] { return r.session.status().kind() == RSession::Status::Kind::Stopped; }, 30000));
    EXPECT_EQ(r.session.status(), RSession::Status::stopped(QStringLiteral("R exited with status 1.")));
    ASSERT_HAS_VALUE(result);
    EXPECT_FALSE(result->interrupted);
    // The flag is true when R exits by itself, even with a nonzero status, and false in KilledR,
    // where a signal ends it.
    EXPECT_EQ(r.events.last(), SessionEvent(SessionEvent::Exited{QStringLiteral("R exited with status 1."), true}));
}

TEST(RSessionLifecycle, KilledR)
{
    LiveRSession r;
    std::optional<ExecResult> result;
    // The text is printed before the sleep, so seeing it proves that R is inside the request, and
    // the sleep keeps it there while the signal is sent.
    r.session.enqueueExec(QStringLiteral("cat('going\\n'); Sys.sleep(30)"), ExecOrigin::console(), std::nullopt, 1,
                          nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(test::waitUntil([&] { return r.outputText().contains("going"); }));
    ::kill(pid_t(r.session.info()->pid), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return r.session.status().kind() == RSession::Status::Kind::Stopped; }, 30000));
    EXPECT_EQ(r.session.status().reason(), QStringLiteral("R was terminated by signal 9."));
    ASSERT_HAS_VALUE(result);
    EXPECT_TRUE(result->interrupted);
    EXPECT_EQ(result->rEnded, ExecResult::REnd::Terminated);
    // Keeps the index size() - 2 below in range.
    ASSERT_GE(r.events.size(), 3);
    EXPECT_EQ(r.events.last(), SessionEvent(SessionEvent::Exited{QStringLiteral("R was terminated by signal 9."), false}));
    // The request is closed before the exit is reported, so ExecFinished must come directly before
    // Exited.
    EXPECT_EQ(r.events[r.events.size() - 2].kind(), SessionEvent::Kind::ExecFinished);
}

TEST(RSessionLifecycle, RestartKeepsCountingIdentifiers)
{
    LiveRSession r;
    EXPECT_TRUE(r.run(QStringLiteral("1")).ok);
    // Starts again on a session whose R is still idle and running. The first run took one
    // identifier, so the next must be r2, not r1 again.
    r.session.start(test::rExecutable(), QDir::tempPath(), QStringLiteral(":/vesk/kernel.R"), false);
    ASSERT_TRUE(r.waitFor(RSession::Status::idle(), 60000));
    EXPECT_TRUE(r.run(QStringLiteral("2")).ok);
    EXPECT_EQ(r.payloads<SessionEvent::ExecStarted>().last().id, QStringLiteral("r2"));
    EXPECT_TRUE(r.payloads<SessionEvent::Exited>().isEmpty()) << "a restart reports no exit of the old R";
}

// R's TMPDIR is a private folder of ours, and it goes with everything R
// left in it however R ends: shut down by Vesk, quitting, or killed.
TEST(RSessionLifecycle, RsTemporaryFolderGoesWithR)
{
    enum class End { shutDown, quit, killed };
    // Each way of ending gets a fresh session, and with it its own R and temporary folder.
    for (const End end : {End::shutDown, End::quit, End::killed}) {
        SCOPED_TRACE(int(end));
        LiveRSession r;
        ASSERT_TRUE(r.run(QStringLiteral("writeLines('x', file.path(tempdir(), 'left.txt')); "
                                         "cat('[', tempdir(), ']\\n', sep = '')"))
                        .ok);
        const QString text = r.outputText();
        const qsizetype open = text.indexOf(u'[');
        // The brackets mark off the path in the output: for "[/a/b]", open is 0 and the closing
        // bracket is at 5, so 4 characters are taken, "/a/b".
        const QString rTemporary = text.mid(open + 1, text.indexOf(u']', open) - open - 1);
        // Without a file known to be there, the folder's later disappearance would not show that
        // leftovers are removed too.
        ASSERT_TRUE(QFileInfo::exists(rTemporary + QStringLiteral("/left.txt"))) << rTemporary.toStdString();
        // R creates its tempdir() inside TMPDIR, so the parent is the private folder itself.
        const QFileInfo parent(QFileInfo(rTemporary).absolutePath());
        EXPECT_TRUE(parent.fileName().startsWith(
            QStringLiteral("vesk-rtmp-%1-").arg(QCoreApplication::applicationPid())))
            << parent.fileName().toStdString();
        // Canonical paths resolve symbolic links, so two spellings of the same temporary folder
        // compare equal.
        EXPECT_EQ(QFileInfo(parent.absolutePath()).canonicalFilePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(parent.filePath()).constData(), &info), 0);
        // The mask drops the file type bits but keeps setuid, setgid and sticky, so the mode must
        // be exactly owner-only.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        switch (end) {
        case End::shutDown: r.session.shutDown(); break;
        case End::quit:
            r.session.enqueueExec(QStringLiteral("q('no')"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                                  [](const ExecResult &) {});
            break;
        case End::killed: ::kill(pid_t(r.session.info()->pid), SIGKILL); break;
        }
        // Waits on the parent, not on R's own tempdir(): a quitting R deletes the latter itself,
        // while a killed R can delete nothing.
        EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(parent.filePath()); }, 15000));
    }
}

} // namespace
