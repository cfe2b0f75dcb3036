#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vesk::test {

// A blocking TCP client for driving the server byte by byte from a test; the
// server runs on its own thread, so blocking here is fine.
class RawHTTPClient {
public:
    struct Response {
        int status = 0;
        QString reason;
        QList<QPair<QString, QString>> headers;
        QByteArray body;
        std::optional<QString> header(const QString &name) const;
    };

    RawHTTPClient() = default;
    ~RawHTTPClient();
    RawHTTPClient(const RawHTTPClient &) = delete;
    RawHTTPClient &operator=(const RawHTTPClient &) = delete;

    bool connectTo(quint16 port, const char *address = "127.0.0.1");
    bool send(const QByteArray &bytes);
    void shutdownWrite();
    // Sends `chunk` over and over until `total` bytes have gone, the server
    // refuses more (the connection is closed or reset) or `timeoutMs` pass
    // without progress; the bytes sent.
    qint64 sendRepeatedly(const QByteArray &chunk, qint64 total, int timeoutMs);
    // One response, read with its Content-Length; nothing on time-out or
    // when the server closed first. `headOnly` for the answer to HEAD.
    std::optional<Response> readResponse(int timeoutMs = 20000, bool headOnly = false);
    // Bytes until the server closes, or nothing on time-out.
    std::optional<QByteArray> readUntilClosed(int timeoutMs = 20000);
    // Whatever arrives within `ms`.
    QByteArray readFor(int ms);
    bool isOpen() const { return m_fd >= 0; }

private:
    bool fill(int timeoutMs);

    int m_fd = -1;
    QByteArray m_pending;
    bool m_eof = false;
};

// A POST on /mcp of the server at `port` with the bearer token and a JSON
// body.
QByteArray mcpPost(quint16 port, const QByteArray &body, const QString &token,
                   const QList<QPair<QString, QString>> &extra = {});

} // namespace vesk::test
