/*
 * Turns text with ANSI escapes into styled text for display. make() has the text parsed into runs
 * and gives each a character format, resolving its colours through color(). Palette indices below
 * 16 and the grey ramp follow the QPalette passed in, so the result has to be made again when the
 * palette changes.
 */
#include "Support/ANSIAttributed.h"

#include "Console/ANSIText.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QPalette>

#include <algorithm>

namespace vesk::ANSIAttributed {

namespace {

// Scales the alpha already there instead of replacing it, so fades multiply: dim text at 0.6 over
// a grey of 0.39 ends near 0.23.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

QColor color(const ANSIStyle::Color &color, const QPalette &palette)
{
    if (color.kind() == ANSIStyle::Color::Kind::RGB)
        return QColor(color.red(), color.green(), color.blue());
    const qint64 index = color.index();
    // Bright black is the grey a terminal draws it in, lighter than text:
    // what packages write their faint words with (rlang's frame numbers
    // and hints, cli's grey).
    if (index == 8)
        return SystemColors::secondaryLabel(palette);
    if (index >= 0 && index < 16) {
        // Bright colours share the normal ones, so 9 and 1 are both red. 8 has to be caught
        // earlier, or 8 % 8 would give it the label colour.
        switch (index % 8) {
        case 0: return SystemColors::label(palette);
        case 1: return SystemColors::red(palette);
        case 2: return SystemColors::green(palette);
        case 3: return SystemColors::orange(palette);
        case 4: return SystemColors::blue(palette);
        case 5: return SystemColors::purple(palette);
        case 6: return SystemColors::teal(palette);
        default: return SystemColors::secondaryLabel(palette);
        }
    }
    if (index >= 16 && index <= 231) {
        static constexpr int levels[] = {0, 95, 135, 175, 215, 255};
        // The offset is read as three base-6 digits, red first: 208 gives 192, digits 5, 2, 0,
        // hence (255, 135, 0).
        const qint64 i = index - 16;
        return QColor(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    // The grey ramp follows the appearance with the label colour; anything
    // past 255 is taken as its last step.
    const qint64 step = std::clamp<qint64>(index, 232, 255) - 232;
    // Darker steps become more opaque: 232 has v = 8 and opacity 0.98, 255 has v = 238 and 0.39. A
    // negative index clamps to 232.
    const qreal v = 8 + 10 * qreal(step);
    return withOpacity(SystemColors::label(palette), (1 - v / 255) * 0.65 + 0.35);
}

StyledText make(const QString &text, qreal fontSize, const QColor &base, const QPalette &palette)
{
    const QFont regular = SystemFonts::monospaced(fontSize, QFont::Normal);
    const QFont semibold = SystemFonts::monospaced(fontSize, QFont::DemiBold);
    StyledText out;
    for (const ANSIRun &run : ANSIText::parse(text)) {
        const ANSIStyle &style = run.style;
        QTextCharFormat format;
        format.setFont(style.bold ? semibold : regular);
        QColor foreground = style.foreground ? color(*style.foreground, palette) : base;
        if (style.dim)
            foreground = withOpacity(foreground, 0.6);
        format.setForeground(foreground);
        if (style.background)
            format.setBackground(withOpacity(color(*style.background, palette), 0.25));
        if (style.underline)
            format.setFontUnderline(true);
        if (style.italic)
            format.setFontItalic(true);
        out.append(run.text, format);
    }
    return out;
}

} // namespace vesk::ANSIAttributed
