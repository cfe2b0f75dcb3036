/*
 * Turns inline Markdown into plain text with character formats: the parser yields the text and its
 * styled runs, and the loop copies runs and the gaps between them in order, asking opensLink()
 * before a link is drawn as one.
 */
#include "Views/Assistant/ReplyInline.h"

#include "Support/InlineMarkdown.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QPalette>

namespace vesk::ReplyInline {

StyledText styled(const QString &markdown, const QPalette &palette)
{
    const InlineMarkdown::Text parsed = InlineMarkdown::parse(markdown);
    StyledText out;
    QColor codeFill = SystemColors::label(palette);
    codeFill.setAlphaF(0.06f);
    // End of the text copied so far, so runs must come sorted and without overlap. For "a bold c"
    // with a run at 2 of length 4, the pieces are 0 to 2, 2 to 6 and the rest from 6.
    qsizetype at = 0;
    for (const InlineMarkdown::Run &run : parsed.runs) {
        out.append(parsed.text.sliced(at, run.start - at), QTextCharFormat());
        QTextCharFormat format;
        // Styles combine as flags. The code font goes first because it sets all font properties
        // and would undo bold or italic.
        if (run.styles & InlineMarkdown::Code) {
            format.setFont(SystemFonts::monospaced(12), QTextCharFormat::FontPropertiesAll);
            format.setBackground(codeFill);
        }
        if (run.styles & InlineMarkdown::Strong)
            format.setFontWeight(QFont::Bold);
        if (run.styles & InlineMarkdown::Emphasis)
            format.setFontItalic(true);
        if (run.styles & InlineMarkdown::Link) {
            const QUrl url(run.target);
            if (opensLink(url)) {
                format.setAnchor(true);
                format.setAnchorHref(url.toString());
                format.setForeground(palette.color(QPalette::Link));
                format.setToolTip(url.toDisplayString());
            }
        }
        out.append(parsed.text.sliced(run.start, run.length), format);
        at = run.start + run.length;
    }
    out.append(parsed.text.sliced(at), QTextCharFormat());
    return out;
}

bool opensLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace vesk::ReplyInline
