#pragma once

#include "JSONValue.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <iosfwd>

namespace vesk {

// One content item of a tool result: a text, or an image given by its bytes
// and MIME type.
class MCPContent {
public:
    enum class Kind { Text, Image };

    static MCPContent text(QString text) { return MCPContent(Kind::Text, std::move(text), {}); }
    static MCPContent image(QByteArray data, QString mimeType)
    {
        return MCPContent(Kind::Image, std::move(mimeType), std::move(data));
    }

    Kind kind() const noexcept { return m_kind; }
    // The text of a text item; empty for an image.
    QString textValue() const { return m_kind == Kind::Text ? m_string : QString(); }
    // The bytes and MIME type of an image; empty for a text.
    QByteArray data() const { return m_data; }
    QString mimeType() const { return m_kind == Kind::Image ? m_string : QString(); }

    // {"type":"text","text":…} or {"type":"image","data":<Base64>,"mimeType":…}.
    JSONValue toJson() const;

    friend bool operator==(const MCPContent &a, const MCPContent &b)
    {
        return a.m_kind == b.m_kind && a.m_string == b.m_string && a.m_data == b.m_data;
    }
    friend bool operator!=(const MCPContent &a, const MCPContent &b) { return !(a == b); }
    friend size_t qHash(const MCPContent &content, size_t seed = 0) noexcept
    {
        seed = ::qHash(int(content.m_kind), seed);
        seed = ::qHash(content.m_string, seed);
        return ::qHash(content.m_data, seed);
    }

private:
    MCPContent(Kind kind, QString string, QByteArray data)
        : m_kind(kind), m_string(std::move(string)), m_data(std::move(data))
    {
    }

    Kind m_kind;
    QString m_string; // the text, or the image's MIME type
    QByteArray m_data;
};

void PrintTo(const MCPContent &content, std::ostream *os);

} // namespace vesk
