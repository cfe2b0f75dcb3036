#pragma once

#include <QtGlobal>
#include <QHashFunctions>

#include <iosfwd>
#include <optional>

namespace vesk {

// The pen of a terminal: optional colours and four attributes. Neutral on
// purpose: turning it into screen colours and fonts is the views' business.
struct ANSIStyle {
    // A palette index (0-7 normal, 8-15 bright, 16-255 extended) or a
    // direct 24-bit colour.
    class Color {
    public:
        enum class Kind : quint8 { Palette, RGB };

        static constexpr Color palette(qint64 index) noexcept { return Color(Kind::Palette, index, 0, 0, 0); }
        static constexpr Color rgb(quint8 red, quint8 green, quint8 blue) noexcept
        {
            return Color(Kind::RGB, 0, red, green, blue);
        }

        constexpr Kind kind() const noexcept { return m_kind; }
        // Meaningful for palette colours only.
        constexpr qint64 index() const noexcept { return m_index; }
        // Meaningful for RGB colours only.
        constexpr quint8 red() const noexcept { return m_red; }
        constexpr quint8 green() const noexcept { return m_green; }
        constexpr quint8 blue() const noexcept { return m_blue; }

        // The unused payload is always zero, so member-wise equality is
        // equality of case and payload.
        friend constexpr bool operator==(const Color &, const Color &) = default;

    private:
        constexpr Color(Kind kind, qint64 index, quint8 red, quint8 green, quint8 blue) noexcept
            : m_index(index), m_kind(kind), m_red(red), m_green(green), m_blue(blue)
        {
        }

        qint64 m_index;
        Kind m_kind;
        quint8 m_red;
        quint8 m_green;
        quint8 m_blue;
    };

    std::optional<Color> foreground;
    std::optional<Color> background;
    bool bold = false;
    bool dim = false;
    bool italic = false;
    bool underline = false;

    bool isPlain() const noexcept { return *this == ANSIStyle(); }

    friend bool operator==(const ANSIStyle &, const ANSIStyle &) = default;
};

size_t qHash(const ANSIStyle::Color &color, size_t seed = 0) noexcept;
size_t qHash(const ANSIStyle &style, size_t seed = 0) noexcept;
void PrintTo(const ANSIStyle::Color &color, std::ostream *out);
void PrintTo(const ANSIStyle &style, std::ostream *out);

} // namespace vesk
