/*
 * Lets a new launch hand its paths to an instance that already runs, over a local socket named
 * after the display. socketPath() picks the place, forward() is the sending side, and listen()
 * with accept() the receiving one. One exchange is a line of JSON with the paths, answered by "ok"
 * and a newline; the receiver then emits pathsReceived. forward() tells apart noInstance, where
 * nobody listens, and noAnswer, where something is there but the exchange did not complete.
 */
#include "Shell/SingleInstance.h"

#include "JSONValue.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr int readTimeoutMs = 5000;
const QByteArray answer = QByteArrayLiteral("ok\n");

QByteArray message(const QStringList &paths)
{
    JSONValue::Array list;
    for (const QString &path : paths)
        list.append(JSONValue(path));
    // The newline marks the end of the message, and the reader cuts at the first one, so the JSON
    // itself has to stay on one line.
    return JSONValue::object({{QStringLiteral("paths"), JSONValue(list)}}).serialized() + '\n';
}

// All or nothing: one item that is not a string rejects the whole message, while an empty list is
// valid.
std::optional<QStringList> parsePaths(const QByteArray &line)
{
    const Result<JSONValue> value = JSONValue::parse(line);
    if (!value)
        return std::nullopt;
    const JSONValue::Array *list = (*value)["paths"].array();
    if (!list)
        return std::nullopt;
    QStringList paths;
    for (const JSONValue &item : *list) {
        const std::optional<QString> path = item.string();
        if (!path)
            return std::nullopt;
        paths.append(*path);
    }
    return paths;
}

// The socket's peer runs as this user.
bool peerIsUs(const QLocalSocket &socket)
{
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

bool isOurSocket(const QString &path)
{
    // lstat looks at the entry itself, so a symbolic link to a socket does not count.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace

bool SingleInstance::isPrivateFolder(const QString &folder)
{
    struct stat info {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    // No permission bit for group or others may be set: 0700 passes, 0750 fails since 0750 & 077
    // is 050.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString SingleInstance::socketName(const QString &waylandDisplay, const QString &x11Display, const QString &session)
{
    QString key;
    if (!waylandDisplay.isEmpty()) {
        key = waylandDisplay;
    } else if (!x11Display.isEmpty()) {
        // ":0" and ":0.0" are one display; only the screen differs.
        key = x11Display;
        // The dot is searched for after the last colon, so dots in a host name stay:
        // "host.lan:0.1" becomes "host.lan:0".
        const qsizetype colon = key.lastIndexOf(u':');
        const qsizetype dot = key.indexOf(u'.', colon + 1);
        if (colon >= 0 && dot > colon)
            key.truncate(dot);
        key.prepend(QStringLiteral("x"));
    } else if (!session.isEmpty()) {
        key = QStringLiteral("session-") + session;
    }
    if (key.isEmpty())
        return QStringLiteral("vesk.socket");
    // A file name of plain characters, whatever the variable held.
    for (QChar &c : key) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.')
            c = u'_';
    }
    // An X11 display of ":0.0" ends as "vesk-x_0.socket". With the key cut to 64 characters the
    // name has at most 76, which matters because Unix socket paths have a small length limit.
    return QStringLiteral("vesk-") + key.left(64) + QStringLiteral(".socket");
}

std::optional<QString> SingleInstance::socketPath()
{
    const QString name = socketName(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                                    qEnvironmentVariable("XDG_SESSION_ID"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir(runtime).filePath(name);
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("vesk-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    // The result of mkdir does not matter: the folder may exist from an earlier run, and this
    // check decides whether it is used.
    if (isPrivateFolder(own))
        return QDir(own).filePath(name);
    return std::nullopt;
}

SingleInstance::Forwarded SingleInstance::forward(const QString &socketPath, const QStringList &paths, int timeoutMs)
{
    if (!QFile::exists(socketPath))
        return Forwarded::noInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError) {
            // Left by an instance that ended without removing it.
            if (isOurSocket(socketPath))
                QFile::remove(socketPath);
            return Forwarded::noInstance;
        }
        return Forwarded::noAnswer;
    }
    socket.write(message(paths));
    if (!socket.waitForBytesWritten(timeoutMs))
        return Forwarded::noAnswer;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply.startsWith(answer) ? Forwarded::delivered : Forwarded::noAnswer;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

bool SingleInstance::listen(const QString &socketPath)
{
    if (QFile::exists(socketPath) && isOurSocket(socketPath)) {
        // Only a socket nobody answers on may go.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        // A connection means a live instance. The probe sends nothing, so the other side just sees
        // it close.
        if (probe.waitForConnected(500))
            return false;
        QFile::remove(socketPath);
    }
    return m_server.listen(socketPath);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (!peerIsUs(*socket)) {
            socket->abort();
            // The disconnected signal is not connected to deleteLater yet, so deletion is asked
            // for here.
            socket->deleteLater();
            continue;
        }
        // Shared with the lambda below, because a message can arrive in pieces over several
        // readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        // A child of the socket, so it goes when the socket does. It runs from acceptance and is
        // not restarted by data, which gives the sender five seconds for the whole line.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->start(readTimeoutMs);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<SingleInstance> self(this);
        connect(socket, &QLocalSocket::readyRead, socket, [self, socket, buffer, timer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                if (buffer->size() > messageLimit)
                    socket->abort();
                return;
            }
            timer->stop();
            const std::optional<QStringList> paths = parsePaths(buffer->left(end));
            if (!paths) {
                socket->abort();
                return;
            }
            // The answer goes out before the signal, so slow work in a receiver does not keep the
            // sender waiting.
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
            if (self)
                emit self->pathsReceived(*paths);
        });
    }
}

} // namespace vesk
