/*
 * Cuts a byte stream that arrives in pieces of any size into requests. next() loops over a state:
 * parseHead() finds the blank line, parseHeadText() checks the fields and picks the body's
 * framing, the body states collect bytes, and complete() hands out the request and returns to the
 * head state. The cursor, the state and the partial results live in members, so a call that runs
 * out of bytes returns nothing and a later one resumes where it stopped.
 */
#include "MCP/HTTPRequestParser.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

bool isTokenCharacter(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        // The range check must come before the narrowing to char: U+0141 cut to eight bits would
        // pass as 'A'.
        if (c.unicode() > 0x7f || !isTokenCharacter(char(c.unicode())))
            return false;
    }
    return true;
}

// The comma-separated pieces of a field value, trimmed, empty ones dropped.
QStringList listPieces(const QString &value)
{
    QStringList pieces;
    for (const QString &piece : value.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

HTTPParseError error(int status, const char *message)
{
    return HTTPParseError{status, QString::fromLatin1(message)};
}

} // namespace

QStringView HTTPRequestParser::trimmedHorizontal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

void HTTPRequestParser::discardConsumed()
{
    if (m_cursor == 0)
        return;
    // m_headScanned counts from the cursor, not from the start of the buffer, so it stays valid
    // when the front is removed.
    m_buffer.remove(0, m_cursor);
    m_cursor = 0;
}

HTTPParseError HTTPRequestParser::bodyTooLarge() const
{
    return HTTPParseError{413, QStringLiteral("Request body exceeds %1 bytes.").arg(m_maxBodyBytes)};
}

std::optional<HTTPRequest> HTTPRequestParser::heldHead() const
{
    if (!m_headHeld || !m_head)
        return std::nullopt;
    // This is a copy; m_head itself must stay in place because complete() builds the full request
    // from it.
    return HTTPRequest{m_head->method, m_head->target, m_head->version, m_head->headers, {}, m_head->mustClose};
}

HTTPRequestParser::Outcome HTTPRequestParser::next()
{
    // A held head blocks all progress, however many bytes have arrived, until releaseHead() is
    // called.
    if (m_headHeld)
        return std::monostate{};
    for (;;) {
        // Taken afresh on each turn, since the previous state may have moved the cursor.
        const qsizetype available = m_buffer.size() - m_cursor;
        switch (m_state) {
        case State::Head: {
            bool completed = false;
            if (auto failure = parseHead(completed))
                return *failure;
            if (!completed)
                return std::monostate{};
            // parseHeadText() has already set the state for the body, so after releaseHead() the
            // next call goes straight on with the body.
            if (m_holdsHeads) {
                m_headHeld = true;
                return std::monostate{};
            }
            break;
        }
        case State::Fixed:
            // A body of known length is taken in one piece once all of it is buffered. A length of
            // 0 passes at once, which is how a request without a body completes.
            if (available < m_stateValue)
                return std::monostate{};
            m_body = m_buffer.mid(m_cursor, m_stateValue);
            m_cursor += m_stateValue;
            return complete();
        case State::ChunkSize: {
            Line line = readLine(maxLineBytes);
            if (auto *failure = std::get_if<HTTPParseError>(&line))
                return *failure;
            const QString *text = std::get_if<QString>(&line);
            if (!text)
                return std::monostate{};
            // A chunk extension after the semicolon is ignored: "1a;x=y" is read as 1a, which is
            // 26 bytes.
            QStringView size(*text);
            if (const qsizetype semicolon = size.indexOf(u';'); semicolon >= 0)
                size = size.left(semicolon);
            size = size.trimmed();
            if (size.isEmpty())
                return error(400, "Invalid chunk size.");
            qint64 value = 0;
            for (QChar c : size) {
                int digit = -1;
                if (c >= u'0' && c <= u'9')
                    digit = c.unicode() - '0';
                else if (c >= u'a' && c <= u'f')
                    digit = c.unicode() - 'a' + 10;
                else if (c >= u'A' && c <= u'F')
                    digit = c.unicode() - 'A' + 10;
                // The bound is tested before the multiplication, so value * 16 + digit cannot
                // overflow however many digits are sent.
                if (digit < 0 || value > (std::numeric_limits<qint64>::max() - digit) / 16)
                    return error(400, "Invalid chunk size.");
                value = value * 16 + digit;
            }
            // The zero-sized chunk ends the data. From here m_stateValue no longer counts bytes
            // owed but trailer bytes read, so it starts at 0.
            if (value == 0) {
                m_state = State::Trailers;
                m_stateValue = 0;
            } else if (value > m_maxBodyBytes - m_body.size()) {
                // The chunk is refused on its announced size, before its data is taken: with a
                // limit of 100 and 90 bytes collected, a chunk of 11 fails and one of 10 passes.
                return bodyTooLarge();
            } else {
                m_state = State::ChunkData;
                m_stateValue = value;
            }
            break;
        }
        case State::ChunkData: {
            if (available == 0)
                return std::monostate{};
            // Unlike a fixed body, a chunk is moved over as it arrives, so it need not be buffered
            // whole; m_stateValue keeps what is still owed.
            const qsizetype take = qsizetype(std::min<qint64>(m_stateValue, available));
            m_body.append(m_buffer.constData() + m_cursor, take);
            m_cursor += take;
            m_stateValue -= take;
            if (m_stateValue == 0)
                m_state = State::ChunkDataEnd;
            break;
        }
        // The line end after a chunk may be LF or CR LF. A single byte other than LF decides
        // nothing yet, so the state waits for a second one.
        case State::ChunkDataEnd: {
            if (available == 0)
                return std::monostate{};
            const char first = m_buffer.at(m_cursor);
            if (first == '\n') {
                m_cursor += 1;
            } else if (available == 1) {
                return std::monostate{};
            } else if (first == '\r' && m_buffer.at(m_cursor + 1) == '\n') {
                m_cursor += 2;
            } else {
                return error(400, "Missing chunk terminator.");
            }
            m_state = State::ChunkSize;
            break;
        }
        case State::Trailers: {
            const qsizetype before = m_cursor;
            Line line = readLine(maxLineBytes);
            if (auto *failure = std::get_if<HTTPParseError>(&line))
                return *failure;
            const QString *text = std::get_if<QString>(&line);
            if (!text)
                return std::monostate{};
            // The empty line ends the request. Trailer fields before it are counted towards the
            // limit but not stored.
            if (text->isEmpty())
                return complete();
            // The count includes line ends, so "a: b" followed by CR LF adds 6.
            m_stateValue += m_cursor - before;
            if (m_stateValue > maxTrailerBytes)
                return error(431, "Trailer section too large.");
            break;
        }
        }
    }
}

// Looks for the blank line that ends the head, and leaves the cursor just after it when found. The
// search remembers how far it got, so a head that arrives in many small pieces is not scanned from
// its start each time.
std::optional<HTTPParseError> HTTPRequestParser::parseHead(bool &completed)
{
    completed = false;
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    // Blank lines before a request line are skipped, but only while no part of the head has been
    // scanned.
    if (m_headScanned == 0) {
        while (m_cursor < size && (data[m_cursor] == '\r' || data[m_cursor] == '\n'))
            ++m_cursor;
    }
    qsizetype position = m_cursor + m_headScanned;
    qsizetype resumeAt = size;
    qsizetype headEnd = -1;
    qsizetype blankEnd = -1;
    while (position < size) {
        const char *found = static_cast<const char *>(memchr(data + position, '\n', size_t(size - position)));
        if (!found)
            break;
        const qsizetype p = found - data;
        // An LF with too little after it to judge is where the next search must begin. After "GET
        // / HTTP/1.1" and CR LF, the LF at 15 is kept as the resume point; when another CR LF
        // arrives, headEnd is 15 and blankEnd 18.
        if (p + 1 >= size) {
            resumeAt = p;
            break;
        }
        if (data[p + 1] == '\n') {
            headEnd = p;
            blankEnd = p + 2;
            break;
        }
        if (data[p + 1] == '\r') {
            if (p + 2 >= size) {
                resumeAt = p;
                break;
            }
            if (data[p + 2] == '\n') {
                headEnd = p;
                blankEnd = p + 3;
                break;
            }
        }
        position = p + 1;
    }
    if (headEnd < 0) {
        // The head, when its end arrives, reaches at least to where the search
        // resumes: refuse once that alone is over the limit, so a head of
        // exactly the limit is accepted however its bytes are split.
        m_headScanned = resumeAt - m_cursor;
        if (m_headScanned > maxHeadBytes)
            return error(431, "Header section too large.");
        return std::nullopt;
    }
    // Checked here as well, because a head that arrives complete never passes through the limit
    // check above.
    if (headEnd - m_cursor > maxHeadBytes)
        return error(431, "Header section too large.");
    const QString text = QString::fromUtf8(data + m_cursor, headEnd - m_cursor);
    // The cursor passes the blank line before the text is parsed, so the body states begin at the
    // first body byte.
    m_cursor = blankEnd;
    m_headScanned = 0;
    if (auto failure = parseHeadText(text))
        return failure;
    completed = true;
    return std::nullopt;
}

std::optional<HTTPParseError> HTTPRequestParser::parseHeadText(const QString &text)
{
    // Splitting at LF and then dropping one CR accepts both line endings, even mixed within one
    // head.
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }

    // Exactly one space must separate the parts: a doubled space yields an empty fourth part and
    // is refused.
    const QStringList parts = lines.first().split(u' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || !isToken(parts[0]))
        return error(400, "Malformed request line.");
    const QString &version = parts[2];
    // "HTTP/2.0" gets 505, while a third part that does not start with "HTTP/" gets 400.
    if (version != QLatin1String("HTTP/1.1") && version != QLatin1String("HTTP/1.0"))
        return error(version.startsWith(QLatin1String("HTTP/")) ? 505 : 400, "Unsupported HTTP version.");

    Head head{parts[0], parts[1], version, {}, false};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        // A line that starts with a space or tab would continue the previous field; such folding
        // is refused, not joined.
        if (line.front() == u' ' || line.front() == u'\t')
            return error(400, "Malformed header field.");
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return error(400, "Malformed header field.");
        const QStringView name = QStringView(line).left(colon);
        // This also refuses an empty name and a space before the colon, as in "Host : a".
        if (!isToken(name))
            return error(400, "Malformed header field name.");
        const QString key = name.toString().toLower();
        const QString value = HTTPRequestParser::trimmedHorizontal(QStringView(line).mid(colon + 1)).toString();
        auto it = head.headers.find(key);
        if (it == head.headers.end())
            head.headers.insert(key, value);
        else
            it.value() += QStringLiteral(", ") + value;
    }

    bool hasBody = false;
    m_body.clear();
    const auto transferEncoding = head.headers.constFind(QStringLiteral("transfer-encoding"));
    bool chunked = false;
    if (transferEncoding != head.headers.constEnd()) {
        QStringList codings = listPieces(transferEncoding.value().toLower());
        // "identity" changes nothing, so when it stands alone the Content-Length decides. What
        // remains must be a single "chunked".
        codings.removeAll(QStringLiteral("identity"));
        if (!codings.isEmpty()) {
            if (codings.size() != 1 || codings.first() != QLatin1String("chunked"))
                return error(501, "Unsupported transfer coding.");
            chunked = true;
        }
    }
    if (chunked) {
        // Chunked framing takes precedence, and a Content-Length beside it is not even checked,
        // only noted in mustClose.
        m_state = State::ChunkSize;
        head.mustClose = head.headers.contains(QStringLiteral("content-length"));
        hasBody = true;
    } else if (const auto length = head.headers.constFind(QStringLiteral("content-length"));
               length != head.headers.constEnd()) {
        const QStringList pieces = listPieces(length.value());
        if (pieces.isEmpty())
            return error(400, "Invalid Content-Length.");
        const QString &first = pieces.first();
        // At most 18 digits are let through, which always fit in qint64, so the loop below needs
        // no overflow test. Repeated lengths must match as text: "5, 5" is 5, but "5, 05" is
        // refused.
        if (first.size() >= 19 || !std::all_of(pieces.begin(), pieces.end(), [&](const QString &p) { return p == first; }))
            return error(400, "Invalid Content-Length.");
        qint64 value = 0;
        for (QChar c : first) {
            if (c < u'0' || c > u'9')
                return error(400, "Invalid Content-Length.");
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > m_maxBodyBytes)
            return bodyTooLarge();
        m_state = State::Fixed;
        m_stateValue = value;
        hasBody = value > 0;
    } else {
        m_state = State::Fixed;
        m_stateValue = 0;
    }

    // No interim answer is owed for an empty body or to an HTTP/1.0 client. A body that is already
    // complete clears the flag again in complete().
    m_continuePending = hasBody && version == QLatin1String("HTTP/1.1")
        && head.headers.value(QStringLiteral("expect")).toLower() == QLatin1String("100-continue");
    m_head = std::move(head);
    return std::nullopt;
}

// Reads one line without its line end. The cursor moves only when the line is whole, so an
// unfinished line is read again from its start on the next call.
HTTPRequestParser::Line HTTPRequestParser::readLine(qsizetype limit)
{
    const char *data = m_buffer.constData();
    const qsizetype pending = m_buffer.size() - m_cursor;
    // A line longer than the limit is refused as soon as that is certain.
    const qsizetype scan = std::min(pending, limit + 2);
    const char *found = static_cast<const char *>(memchr(data + m_cursor, '\n', size_t(scan)));
    if (!found) {
        // With a limit of 4096, 4097 bytes without an LF may still be a full line and its CR; 4098
        // cannot be.
        if (pending > limit + 1)
            return error(400, "Line too long.");
        return std::monostate{};
    }
    const qsizetype lf = found - data;
    qsizetype end = lf;
    if (end > m_cursor && data[end - 1] == '\r')
        --end;
    if (end - m_cursor > limit)
        return error(400, "Line too long.");
    QString line = QString::fromUtf8(data + m_cursor, end - m_cursor);
    m_cursor = lf + 1;
    return line;
}

// Requires m_head to be set, which holds in every body state. Everything about the finished
// request is moved out or reset, while unread bytes of the next one stay in the buffer.
HTTPRequest HTTPRequestParser::complete()
{
    Head head = std::move(*m_head);
    m_head.reset();
    HTTPRequest request{std::move(head.method), std::move(head.target), std::move(head.version),
                        std::move(head.headers), std::move(m_body), head.mustClose};
    m_body = QByteArray();
    m_state = State::Head;
    m_stateValue = 0;
    m_continuePending = false;
    // With nothing left unread the buffer is emptied, and its memory is given up if one large
    // request made it grow past the limit. Otherwise the cursor stays, and discardConsumed() can
    // drop the front.
    if (m_cursor == m_buffer.size()) {
        if (m_buffer.capacity() > maxRetainedCapacity)
            m_buffer = QByteArray();
        else
            m_buffer.resize(0);
        m_cursor = 0;
    }
    return request;
}

} // namespace vesk
