/*
 * Gives each text encoding its stored name, its display name, its R name and its mark bytes, and
 * finds the encoding of a file on disk. The string and mark functions are plain switches over the
 * enum, whose final return serves only a value outside it. Detection hands the file's bytes to
 * TextFileCodec::decode and keeps nothing but the encoding, falling back to utf8.
 */
#include "Documents/TextFileEncoding.h"

#include "Documents/TextFileCodec.h"

#include <QFile>

#include <ostream>

namespace vesk {

QString TextFileEncoding::rawValue() const
{
    switch (m_value) {
    case utf8: return QStringLiteral("utf8");
    case utf8BOM: return QStringLiteral("utf8BOM");
    case utf16LE: return QStringLiteral("utf16LE");
    case utf16BE: return QStringLiteral("utf16BE");
    case windows1252: return QStringLiteral("windows1252");
    case latin1: return QStringLiteral("latin1");
    }
    return {};
}

std::optional<TextFileEncoding> TextFileEncoding::fromRawValue(QStringView raw)
{
    // Searching through rawValue() keeps both directions in step: a new case is found here once it
    // has its string there and its place in allCases.
    for (Value value : allCases) {
        if (TextFileEncoding(value).rawValue() == raw)
            return TextFileEncoding(value);
    }
    return std::nullopt;
}

QString TextFileEncoding::displayName() const
{
    switch (m_value) {
    case utf8: return QStringLiteral("UTF-8");
    case utf8BOM: return QStringLiteral("UTF-8 with BOM");
    case utf16LE:
    case utf16BE: return QStringLiteral("UTF-16");
    case windows1252: return QStringLiteral("Western (Windows Latin 1)");
    case latin1: return QStringLiteral("Western (ISO Latin 1)");
    }
    return {};
}

QString TextFileEncoding::rName() const
{
    switch (m_value) {
    case utf8: return QStringLiteral("UTF-8");
    case utf8BOM: return QStringLiteral("UTF-8-BOM");
    case utf16LE: return QStringLiteral("UTF-16LE");
    case utf16BE: return QStringLiteral("UTF-16");
    case windows1252: return QStringLiteral("CP1252");
    case latin1: return QStringLiteral("latin1");
    }
    return {};
}

QByteArray TextFileEncoding::byteOrderMark() const
{
    switch (m_value) {
    case utf8BOM: return QByteArrayLiteral("\xEF\xBB\xBF");
    case utf16LE: return QByteArrayLiteral("\xFF\xFE");
    case utf16BE: return QByteArrayLiteral("\xFE\xFF");
    case utf8:
    case windows1252:
    case latin1: break;
    }
    return {};
}

TextFileEncoding TextFileEncoding::detect(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return utf8;
    QByteArray bytes;
    // Mapping avoids a copy of large files; a file that cannot be mapped
    // (a pipe, an empty file) is read instead.
    if (const qint64 size = file.size(); size > 0) {
        // The bytes are borrowed from the mapping, which lasts until `file` is destroyed, so
        // `file` is declared before `bytes` and must outlive the decoding below.
        if (const uchar *mapped = file.map(0, size))
            bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size));
    }
    if (bytes.isNull()) {
        bytes = file.readAll();
        // readAll() returns what it got even when reading breaks off, so only error() tells a
        // failure from a short file.
        if (file.error() != QFileDevice::NoError)
            return utf8;
    }
    const std::optional<DecodedText> decoded = TextFileCodec::decode(bytes);
    return decoded ? decoded->encoding : TextFileEncoding(utf8);
}

void PrintTo(TextFileEncoding encoding, std::ostream *os)
{
    *os << encoding.rawValue().toStdString();
}

} // namespace vesk
