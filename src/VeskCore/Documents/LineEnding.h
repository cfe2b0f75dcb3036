#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <iosfwd>
#include <optional>

namespace vesk {

// The line-break convention of a text file. Text in memory has LF breaks
// only; the file's convention is applied when it is written. The raw values
// are stored; never rename them.
class LineEnding {
public:
    enum Value : quint8 { lf, crlf, cr };

    static constexpr std::array<Value, 3> allCases{lf, crlf, cr};

    constexpr LineEnding(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }

    QString rawValue() const;
    static std::optional<LineEnding> fromRawValue(QStringView raw);
    QString displayName() const;
    // The break itself: "\n", "\r\n" or "\r".
    QString characters() const;

    // The text normalized, then every LF written as this ending.
    QString apply(const QString &text) const;

    // The prevailing ending, counted over UTF-16 units: ties involving LF go
    // to LF, a CRLF–CR tie to CRLF; no break at all is LF.
    static LineEnding detect(QStringView text) noexcept;
    // Whether the text holds breaks of more than one kind.
    static bool isMixed(QStringView text) noexcept;
    // Every CR LF pair and lone CR becomes one LF. Text without a CR comes
    // back as it is (shared, not copied); otherwise unpaired surrogates are
    // repaired to U+FFFD on the way.
    static QString normalize(const QString &text);

private:
    Value m_value;
};

inline size_t qHash(LineEnding ending, size_t seed = 0) noexcept
{
    return ::qHash(int(LineEnding::Value(ending)), seed);
}
void PrintTo(LineEnding ending, std::ostream *os);

} // namespace vesk
