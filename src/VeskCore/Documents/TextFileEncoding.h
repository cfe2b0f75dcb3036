#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <iosfwd>
#include <optional>

namespace vesk {

// The character encoding a text file was read in and is written back in.
// The cases and their raw values are stored in session files; never
// reorder or rename them.
class TextFileEncoding {
public:
    enum Value : quint8 { utf8, utf8BOM, utf16LE, utf16BE, windows1252, latin1 };

    static constexpr std::array<Value, 6> allCases{utf8, utf8BOM, utf16LE, utf16BE, windows1252, latin1};

    constexpr TextFileEncoding(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }

    // "utf8", "utf8BOM", …: the stored form.
    QString rawValue() const;
    // Exact match of a raw value; anything else gives none.
    static std::optional<TextFileEncoding> fromRawValue(QStringView raw);

    // Shown to the user; both UTF-16 byte orders read "UTF-16".
    QString displayName() const;
    // The `encoding` argument of R's source() that reads a file written in
    // this encoding, byte-order mark included. R 4.2 strips a mark only for
    // little-endian UTF-16, so big-endian goes as "UTF-16", which honours
    // and strips the mark of either byte order.
    QString rName() const;
    bool isUnicode() const noexcept { return m_value <= utf16BE; }
    // The bytes written in front of the text; empty for none.
    QByteArray byteOrderMark() const;

    // The encoding a file decodes in; utf8 when it cannot be read or is not
    // text.
    static TextFileEncoding detect(const QString &path);

private:
    Value m_value;
};

inline size_t qHash(TextFileEncoding encoding, size_t seed = 0) noexcept
{
    return ::qHash(int(TextFileEncoding::Value(encoding)), seed);
}
void PrintTo(TextFileEncoding encoding, std::ostream *os);

} // namespace vesk
