// R's start on the real R: the kernel's library loaded where the program's
// files are (so a temporary folder mounted noexec works as it does for
// plain R), and an R that fails while it reads the kernel stopped at once
// with R's words and what to do, its queued code accounted for.
#include "LiveRSession.h"

#include "R/KernelLibrary.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/mount.h>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// The path R loaded the kernel's library from, as R lists it.
QString loadedLibrary(LiveRSession &r)
{
    const ExecResult result = r.run(QStringLiteral("cat(getLoadedDLLs()[[\"veskkernel\"]][[\"path\"]])"));
    return result.output.trimmed();
}

// TMPDIR set for what this process starts while it lives.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const QString &folder) : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderSetting()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(RSessionStart, RLoadsTheKernelsLibraryFromTheProgramsOwnFiles)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    const std::optional<QString> library = KernelLibrary::find();
    ASSERT_TRUE(library.has_value());
    const QString loaded = loadedLibrary(r);
    EXPECT_EQ(QFileInfo(loaded).canonicalFilePath(), QFileInfo(*library).canonicalFilePath());
    EXPECT_FALSE(QFileInfo(loaded).canonicalFilePath().startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/'))
        << "never a copy in the temporary folder: " << loaded.toStdString();
}

// Many systems mount /tmp noexec; R runs there, and so does Vesk's R.
TEST(RSessionStart, ATemporaryFolderMountedNoexecWorksAsForPlainR)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64m,mode=1777") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "); the library's load path is checked by RLoadsTheKernelsLibraryFromTheProgramsOwnFiles";
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    {
        // What the mount refuses: a program in it cannot run.
        QFile program(mountPoint.filePath(QStringLiteral("program")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 0\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_NE(QProcess::execute(program.fileName(), {}), 0) << "the mount is noexec";
    }

    const TemporaryFolderSetting temporary(mountPoint.path());
    LiveRSession r;
    ASSERT_TRUE(r.ready) << r.session.status().reason().toStdString();
    const ExecResult result = r.run(QStringLiteral("x <- sum(1:10); cat(x, tempdir())"));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("55 ") + mountPoint.path())) << result.output.toStdString();
    const JSONValue page = *r.ask(QStringLiteral("data"), {RArgument(QStringLiteral("data.frame(a = 1:3)"))},
                                  {{QStringLiteral("offset"), RArgument(qint64(0))},
                                   {QStringLiteral("limit"), RArgument(qint64(10))}});
    EXPECT_FALSE(page.isNull()) << "the data pages' writers, in the same library, run too";
    r.session.shutDown();
}

namespace {

// The kernel script as the session sources it, with `edit` applied, in a
// file of `folder`.
QString editedKernel(const QTemporaryDir &folder, const std::function<void(QString &)> &edit)
{
    QFile resource(RSession::kernelURL());
    EXPECT_TRUE(resource.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(resource.readAll());
    edit(text);
    const QString path = folder.filePath(QStringLiteral("kernel.R"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    return path;
}

QString script(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// R that fails while it reads the kernel is stopped by that failure, not
// left starting until the watchdog: its reason says so in R's words and
// what to do, no start-up file of the user's is blamed, and the code typed
// meanwhile is accounted for as a restart accounts for it.
TEST(RSessionStart, RThatFailsWhileReadingTheKernelStopsWithItsReason)
{
    struct Case {
        const char *name;
        // Edits the kernel, or writes an R that starts the real one.
        std::function<QString(const QTemporaryDir &)> kernel;
        std::function<QString(const QTemporaryDir &)> executable;
        QString reasonStart;
        QString reasonHolds;
    };
    const QString hooks = QStringLiteral("# ---- Hooks into R");
    const Case cases[] = {
        {"its library cannot be loaded",
         [](const QTemporaryDir &folder) {
             const QString notALibrary = script(folder, QStringLiteral("veskkernel.so"), "not a library\n");
             return editedKernel(folder, [&](QString &text) {
                 text.replace(QStringLiteral("Sys.getenv(\"VESK_KERNEL_LIBRARY\")"), QStringLiteral("\"%1\"").arg(notALibrary));
             });
         },
         {}, QStringLiteral("R could not start Vesk\u2019s kernel: \u201CError in dyn.load(kernelLibrary) : "),
         QStringLiteral("unable to load shared object")},
        {"R crashes",
         [&](const QTemporaryDir &folder) {
             return editedKernel(folder, [&](QString &text) {
                 text.replace(hooks, QStringLiteral("tools::pskill(Sys.getpid(), 11L)\nSys.sleep(30)\n") + hooks);
             });
         },
         {}, QStringLiteral("R crashed while it read Vesk\u2019s kernel."), QString()},
        {"R runs under a memory limit",
         {},
         [](const QTemporaryDir &folder) {
             return script(folder, QStringLiteral("R"),
                           "#!/bin/sh\nulimit -v 120000\nexec '" + test::rExecutable().toUtf8() + "' \"$@\"\n");
         },
         QStringLiteral("R has too little memory to run Vesk\u2019s kernel (\u201C"),
         QStringLiteral("R may run under a memory limit (ulimit -v): raise it")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        RSession session;
        QList<SessionEvent> events;
        session.setOnEvent([&](const SessionEvent &event) { events.append(event); });
        int discarded = 0;
        QObject::connect(&session, &RSession::queuedExecutionsDiscarded, [&](int count) { discarded += count; });
        // Far longer than the test waits: the failure itself stops R.
        session.setStartupWatchdogInterval(600000);
        session.start(c.executable ? c.executable(folder) : test::rExecutable(), folder.path(),
                      c.kernel ? c.kernel(folder) : RSession::kernelURL(), false);
        std::optional<ExecResult> typed;
        session.enqueueExec(QStringLiteral("cat(1)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                            [&](const ExecResult &result) { typed = result; });
        ASSERT_TRUE(test::waitUntil([&] { return session.status().kind() == RSession::Status::Kind::Stopped; }, 60000));
        const QString reason = session.status().reason();
        EXPECT_TRUE(reason.startsWith(c.reasonStart)) << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.reasonHolds)) << reason.toStdString();
        ASSERT_FALSE(events.isEmpty());
        const auto *exited = events.last().get<SessionEvent::Exited>();
        ASSERT_NE(exited, nullptr);
        EXPECT_EQ(exited->reason, reason);
        EXPECT_FALSE(exited->started) << "the reason says what to do; no start-up file is blamed";
        ASSERT_TRUE(typed.has_value());
        EXPECT_EQ(*typed, ExecResult::cancelled());
        EXPECT_EQ(discarded, 1);
        for (const SessionEvent &event : events)
            EXPECT_NE(event.kind(), SessionEvent::Kind::StartupStalled);
    }
}
