/*
 * Speaks HTTP/1.1 over a plain blocking socket so that tests control exactly which bytes go out
 * and when. Every read goes through one buffer: `fill` appends what the socket delivers, and the
 * readers take their part off the front and leave the rest for the next call. A connection must be
 * made before anything is sent or read, and the descriptor is closed with the object.
 */
#include "RawHTTPClient.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::test {

// Finds the first header of that name, ignoring case; a repeated header's later values are reached
// only through `headers`.
std::optional<QString> RawHTTPClient::Response::header(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

RawHTTPClient::~RawHTTPClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawHTTPClient::connectTo(quint16 port, const char *address)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &target.sin_addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        ::close(m_fd);
        // Back to -1, so `isOpen` tells the truth and the destructor does not close the descriptor
        // a second time.
        m_fd = -1;
        return false;
    }
    return true;
}

bool RawHTTPClient::send(const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error; without it SIGPIPE would end the test process.
        const ssize_t sent = ::send(m_fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        offset += sent;
    }
    return true;
}

void RawHTTPClient::shutdownWrite()
{
    ::shutdown(m_fd, SHUT_WR);
}

qint64 RawHTTPClient::sendRepeatedly(const QByteArray &chunk, qint64 total, int timeoutMs)
{
    qint64 sent = 0;
    while (sent < total) {
        // Each round polls with the full time-out, so it limits the time without progress and not
        // the whole transfer.
        pollfd entry{m_fd, POLLOUT, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0 || (entry.revents & (POLLERR | POLLHUP)))
            return sent;
        // Carries on inside the chunk where the last write stopped: with a chunk of 10 and 23
        // bytes sent, the next write starts at offset 3 and takes at most 7. The chunk must not be
        // empty, as its size is the divisor.
        const qint64 offset = sent % chunk.size();
        const size_t size = size_t(std::min<qint64>(chunk.size() - offset, total - sent));
        const ssize_t written = ::send(m_fd, chunk.constData() + offset, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // The socket can be full again despite the poll, or a signal can interrupt; neither means
        // the server refused.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (written <= 0)
            return sent;
        sent += written;
    }
    return sent;
}

// Waits for one read's worth of bytes. False means a time-out or the end of the stream, and only
// the latter, a failed read included, sets `m_eof`.
bool RawHTTPClient::fill(int timeoutMs)
{
    if (m_eof)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char chunk[65536];
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        m_eof = true;
        return false;
    }
    m_pending.append(chunk, got);
    return true;
}

std::optional<RawHTTPClient::Response> RawHTTPClient::readResponse(int timeoutMs, bool headOnly)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype headEnd;
    while ((headEnd = m_pending.indexOf("\r\n\r\n")) < 0) {
        // The time-out covers the whole response, so each wait gets what is left. At least 1 ms,
        // because poll takes a negative time-out as waiting without end.
        if (!fill(int(std::max<qint64>(1, timeoutMs - timer.elapsed()))))
            return std::nullopt;
    }
    Response response;
    const QList<QByteArray> lines = m_pending.left(headEnd).split('\n');
    const QByteArray statusLine = lines.first().trimmed();
    // In "HTTP/1.1 200 OK" the status takes positions 9 to 11 and the reason starts at 13.
    response.status = statusLine.mid(9, 3).toInt();
    response.reason = QString::fromUtf8(statusLine.mid(13));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        const QString name = QString::fromUtf8(line.left(colon));
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        response.headers.append({name, value});
        if (name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // Only the head and its blank line go; bytes of the body or of a following response stay
    // buffered.
    m_pending.remove(0, headEnd + 4);
    // Neither has a body to wait for: a HEAD answer may still state a length, and after a 100 the
    // caller reads again for the final response.
    if (headOnly || response.status == 100)
        return response;
    while (m_pending.size() < length) {
        if (!fill(int(std::max<qint64>(1, timeoutMs - timer.elapsed()))))
            return std::nullopt;
    }
    response.body = m_pending.left(length);
    m_pending.remove(0, length);
    return response;
}

std::optional<QByteArray> RawHTTPClient::readUntilClosed(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_eof) {
        if (timer.elapsed() >= timeoutMs)
            return std::nullopt;
        // The result can be ignored, since the loop itself checks for the end and the time. On
        // time-out the bytes read so far stay buffered.
        fill(int(std::max<qint64>(1, timeoutMs - timer.elapsed())));
    }
    QByteArray all = m_pending;
    m_pending.clear();
    return all;
}

QByteArray RawHTTPClient::readFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // A closed connection ends the wait early.
    while (timer.elapsed() < ms && fill(int(std::max<qint64>(1, ms - timer.elapsed())))) {
    }
    QByteArray all = m_pending;
    m_pending.clear();
    return all;
}

QByteArray mcpPost(quint16 port, const QByteArray &body, const QString &token,
                   const QList<QPair<QString, QString>> &extra)
{
    QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\n";
    request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    for (const auto &[name, value] : extra)
        request += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
    // The length counts the body's bytes. Extra headers are added to the fixed ones and do not
    // replace them.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return request;
}

} // namespace vesk::test
