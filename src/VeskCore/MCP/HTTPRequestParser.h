#pragma once

#include "MCP/HTTPParseError.h"
#include "MCP/HTTPRequest.h"

#include <QByteArray>

#include <optional>
#include <variant>

namespace vesk {

// An incremental HTTP/1.x request parser owned by one connection. The owner
// appends received bytes to buffer() and calls next() until it needs more;
// pipelined requests stay buffered for the following calls. After a failure
// the parser is not used again.
class HTTPRequestParser {
public:
    // Without leading and trailing spaces and tabs, as header values are read.
    static QStringView trimmedHorizontal(QStringView text);

    static constexpr qsizetype maxHeadBytes = 65536;
    static constexpr qsizetype maxLineBytes = 4096;
    static constexpr qsizetype maxTrailerBytes = 65536;
    static constexpr qsizetype maxRetainedCapacity = 1048576;

    // Nothing yet (more bytes needed), a request, or the refusal to answer.
    using Outcome = std::variant<std::monostate, HTTPRequest, HTTPParseError>;

    explicit HTTPRequestParser(qint64 maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) {}

    Outcome next();

    // Received bytes; those before cursor() are consumed.
    QByteArray &buffer() { return m_buffer; }
    qsizetype cursor() const { return m_cursor; }
    qsizetype unparsedBytes() const { return m_buffer.size() - m_cursor; }
    // Drops the consumed bytes at the front of the buffer.
    void discardConsumed();
    // The bytes after cursor(), if any, are the start of a request head.
    bool readingHead() const { return m_state == State::Head && !m_headHeld; }

    // With heads held, next() stops once a request's head is complete,
    // before any byte of its body is taken, and returns nothing until the
    // owner, having judged heldHead(), calls releaseHead().
    void setHoldsHeads(bool holds) { m_holdsHeads = holds; }
    // The held head as a request without a body; none while no head is held.
    std::optional<HTTPRequest> heldHead() const;
    bool holdsHead() const { return m_headHeld; }
    void releaseHead() { m_headHeld = false; }

    // An interim "100 Continue" is owed; read after a next() that returned
    // nothing. Reading it clears it.
    bool takeContinuePending()
    {
        const bool pending = m_continuePending;
        m_continuePending = false;
        return pending;
    }

private:
    enum class State { Head, Fixed, ChunkSize, ChunkData, ChunkDataEnd, Trailers };
    struct Head {
        QString method;
        QString target;
        QString version;
        QHash<QString, QString> headers;
        bool mustClose = false;
    };
    // A line, nothing yet, or a refusal.
    using Line = std::variant<std::monostate, QString, HTTPParseError>;

    std::optional<HTTPParseError> parseHead(bool &completed);
    std::optional<HTTPParseError> parseHeadText(const QString &text);
    Line readLine(qsizetype limit);
    HTTPRequest complete();
    HTTPParseError bodyTooLarge() const;

    qint64 m_maxBodyBytes;
    QByteArray m_buffer;
    qsizetype m_cursor = 0;
    qsizetype m_headScanned = 0;
    State m_state = State::Head;
    qint64 m_stateValue = 0; // bytes still owed (Fixed, ChunkData) or trailer bytes read (Trailers)
    std::optional<Head> m_head;
    QByteArray m_body;
    bool m_continuePending = false;
    bool m_holdsHeads = false;
    bool m_headHeld = false;
};

} // namespace vesk
