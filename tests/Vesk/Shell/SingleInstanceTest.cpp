// The socket through which a later launch hands its paths to the running
// Vesk. The later launch runs on a thread of its own here, as it would be a
// process of its own.
#include "Shell/SingleInstance.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk;

namespace {

struct PrivateFolder {
    QTemporaryDir dir;
    // Mode 0700 leaves the folder to its owner alone, the mode isPrivateFolder accepts in
    // SocketFolderIsPrivate below.
    PrivateFolder() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    QString socket() const { return dir.filePath(QStringLiteral("vesk.socket")); }
};

// What a launch that crashed leaves: a socket file nobody listens on.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The path has to fit sun_path together with its terminating zero, as the copy takes size + 1
    // bytes.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    // bind creates the file, and close does not remove it. With no listen call in between, the
    // path exists but a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

SingleInstance::Forwarded forwardWhileServing(const QString &socket, const QStringList &paths)
{
    // The lambda borrows socket and paths by reference; both stay valid because this function does
    // not return before the future is ready.
    auto later = std::async(std::launch::async, [&] { return SingleInstance::forward(socket, paths); });
    // The running instance belongs to the test's own thread, so that thread keeps processing
    // events between 5 ms waits instead of blocking until the forward is done.
    while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return later.get();
}

} // namespace

TEST(SingleInstance, HandsPathsToTheRunningInstance)
{
    PrivateFolder folder;
    SingleInstance running;
    ASSERT_TRUE(running.listen(folder.socket()));
    QSignalSpy received(&running, &SingleInstance::pathsReceived);

    // The second path has a space and a letter outside ASCII, so both must survive the trip; the
    // lists are compared whole, order included.
    const QStringList paths = {QStringLiteral("/data/study"), QStringLiteral("/data/study/clean \u00e9.R")};
    EXPECT_EQ(forwardWhileServing(folder.socket(), paths), SingleInstance::Forwarded::delivered);
    // The signal may already have come while forwardWhileServing processed events. The wait only
    // notices signals emitted after it starts, so the count is looked at first.
    ASSERT_TRUE(received.size() == 1 || received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), paths);

    // Without paths: the running window is only brought forward.
    EXPECT_EQ(forwardWhileServing(folder.socket(), {}), SingleInstance::Forwarded::delivered);
    // The spy keeps the first delivery, so the second one brings the count to 2.
    ASSERT_TRUE(received.size() == 2 || received.wait(5000));
    EXPECT_TRUE(received.last().first().toStringList().isEmpty());

    // A second instance cannot take the socket over.
    SingleInstance second;
    EXPECT_FALSE(second.listen(folder.socket()));
}

TEST(SingleInstance, StaleSocketIsRemovedAndTheLaunchGoesOn)
{
    PrivateFolder folder;
    // With no file at all the answer is the same as with the stale one below.
    EXPECT_EQ(SingleInstance::forward(folder.socket(), {QStringLiteral("/x")}), SingleInstance::Forwarded::noInstance);
    leaveStaleSocket(folder.socket());
    ASSERT_TRUE(QFile::exists(folder.socket()));
    EXPECT_EQ(SingleInstance::forward(folder.socket(), {QStringLiteral("/x")}), SingleInstance::Forwarded::noInstance);
    EXPECT_FALSE(QFile::exists(folder.socket()));

    // This time no forward comes first to clear the file away, so listen has to get past the stale
    // socket by itself.
    leaveStaleSocket(folder.socket());
    SingleInstance running;
    EXPECT_TRUE(running.listen(folder.socket()));
}

TEST(SingleInstance, MalformedMessagesAreDropped)
{
    PrivateFolder folder;
    SingleInstance running;
    ASSERT_TRUE(running.listen(folder.socket()));
    QSignalSpy received(&running, &SingleInstance::pathsReceived);
    // One message is not JSON, one is JSON whose paths are numbers instead of strings, and one is
    // ten bytes over the limit with no newline, so that its end never arrives.
    for (const QByteArray &message :
         {QByteArray("not json\n"), QByteArray("{\"paths\": [1, 2]}\n"), QByteArray(SingleInstance::messageLimit + 10, 'x')}) {
        QLocalSocket client;
        client.connectToServer(folder.socket());
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(message);
        client.flush();
        // The instance hangs up without answering.
        EXPECT_TRUE(test::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_TRUE(client.readAll().isEmpty());
    }
    // One more pass of the event loop gives a late signal its chance before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 0);
}

TEST(SingleInstance, SocketFolderIsPrivate)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path());
    ::chmod(path.constData(), 0700);
    EXPECT_TRUE(SingleInstance::isPrivateFolder(dir.path()));
    ::chmod(path.constData(), 0755);
    EXPECT_FALSE(SingleInstance::isPrivateFolder(dir.path()));
    ::chmod(path.constData(), 0700);
    // The link points to the folder that passes at mode 0700, so being a link is all that makes
    // the answer differ.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(dir.path(), link));
    EXPECT_FALSE(SingleInstance::isPrivateFolder(link));
    EXPECT_FALSE(SingleInstance::isPrivateFolder(dir.filePath(QStringLiteral("missing"))));

    // Without a private runtime folder the socket goes to one of our own.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", path);
    ::chmod(path.constData(), 0755);
    const std::optional<QString> socket = SingleInstance::socketPath();
    ASSERT_HAS_VALUE(socket);
    EXPECT_FALSE(socket->startsWith(dir.path()));
    EXPECT_TRUE(SingleInstance::isPrivateFolder(QFileInfo(*socket).absolutePath()));
    ::chmod(path.constData(), 0700);
    // With mode 0700 restored, the runtime folder is used again, and the file name is built from
    // the same three variables of display and session.
    EXPECT_EQ(SingleInstance::socketPath(),
              dir.filePath(SingleInstance::socketName(qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                      qEnvironmentVariable("DISPLAY"),
                                                      qEnvironmentVariable("XDG_SESSION_ID"))));
    qputenv("XDG_RUNTIME_DIR", saved);
}

// A second display has a socket of its own, so a `vesk` started there
// starts its own instance; one display's screens share one.
TEST(SingleInstance, EachDisplayHasItsOwnSocket)
{
    // A Wayland name wins over an X11 one, and the session counts only when both are empty. For
    // X11 the screen number is dropped and the colon becomes an underscore: localhost:10.0 gives
    // xlocalhost_10. Slashes become underscores too, so ../../etc/x stays a single file name
    // inside the socket folder.
    const struct {
        const char *wayland;
        const char *x11;
        const char *session;
        const char *name;
    } cases[] = {
        {"", ":0", "", "vesk-x_0.socket"},
        {"", ":0.1", "", "vesk-x_0.socket"},
        {"", ":1", "", "vesk-x_1.socket"},
        {"", "localhost:10.0", "", "vesk-xlocalhost_10.socket"},
        {"wayland-0", ":0", "", "vesk-wayland-0.socket"},
        {"", "", "c2", "vesk-session-c2.socket"},
        {"", "", "", "vesk.socket"},
        {"../../etc/x", "", "", "vesk-.._.._etc_x.socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleInstance::socketName(QString::fromLatin1(c.wayland), QString::fromLatin1(c.x11),
                                             QString::fromLatin1(c.session)),
                  QString::fromLatin1(c.name));
    }
}
