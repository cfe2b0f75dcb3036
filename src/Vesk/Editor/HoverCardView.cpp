/*
 * Turns a hover's content into a painted card. configure() builds a list of blocks and, in step
 * with it, a list of row sizes; arrange() stacks the rows, and the resulting frames go back to the
 * blocks by index, so the two lists must keep the same order and length. Text is not kept as
 * widgets: measure() and paintEvent() both lay it out through layOut(), so it breaks where it was
 * measured. Only the buttons are child widgets, which configure() places and painting skips.
 */
#include "Editor/HoverCardView.h"

#include "Editor/CodeLanguage.h"
#include "Editor/EditorTheme.h"
#include "Support/InlineMarkdown.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// One layout for the whole text: line breaks become line separators, so
// they stay breaks without starting paragraphs.
void layOut(QTextLayout &layout, const StyledText &text, const QFont &font, int width, int lines,
            QTextOption::WrapMode wrap)
{
    // The separator replaces the line feed one for one, so the offsets in the formats still fit.
    // The caller's text is left as it was.
    QString shown = text.text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.setFormats(text.formats);
    layout.beginLayout();
    qreal y = 0;
    // With `lines` 0 the loop runs until the text is used up. Otherwise text past the last allowed
    // line gets no line at all and is cut without an ellipsis.
    for (int n = 0; lines == 0 || n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

HoverCardView::HoverCardView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

// Copies the parsed plain text and turns each run into a format range over it. Styles add up, so a
// strong code span is both fixed-width and bold. At size 12 a code span gets 11.5.
StyledText HoverCardView::markdown(const QString &text, qreal fontSize, const QPalette &palette)
{
    const InlineMarkdown::Text parsed = InlineMarkdown::parse(text);
    StyledText out;
    out.text = parsed.text;
    for (const InlineMarkdown::Run &run : parsed.runs) {
        QTextCharFormat format;
        QFont font = run.styles & InlineMarkdown::Code ? SystemFonts::monospaced(fontSize - 0.5)
                                                       : SystemFonts::system(fontSize);
        if (run.styles & InlineMarkdown::Strong)
            font.setBold(true);
        if (run.styles & InlineMarkdown::Emphasis)
            font.setItalic(true);
        // The format carries the whole font, size and family included, so it replaces the layout's
        // base font within the run instead of only adding bold or italic.
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        if (run.styles & InlineMarkdown::Link) {
            format.setForeground(palette.color(QPalette::Link));
            format.setAnchor(true);
            format.setAnchorHref(run.target);
        }
        QTextLayout::FormatRange range;
        range.start = int(run.start);
        range.length = int(run.length);
        range.format = format;
        out.formats.append(range);
    }
    return out;
}

// Lays the text out at full width, then takes the widest natural line and the sum of the line
// heights. Both are rounded up: a widest line of 100.2 gives 101, so a later layout at that width
// still has room for it. Empty text takes no space.
QSize HoverCardView::measure(const StyledText &text, const QFont &font, int width, int lines,
                             QTextOption::WrapMode wrap)
{
    if (text.text.isEmpty())
        return {0, 0};
    QTextLayout layout;
    layOut(layout, text, font, width, lines, wrap);
    qreal widest = 0;
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        height += layout.lineAt(i).height();
    }
    return {std::min(int(std::ceil(widest)), width), int(std::ceil(height))};
}

HoverCardView::Arrangement HoverCardView::arrange(const QList<Row> &rows, int maxWidth)
{
    const int inner = maxWidth - 2 * margin;
    int widest = 0;
    for (const Row &row : rows)
        widest = std::max(widest, row.size.width());
    Arrangement out;
    // The upper limit is applied last, so it wins over the minimum. With `maxWidth` 420, inner is
    // 396: a widest row of 100 gives 180, one of 500 gives 396.
    out.contentWidth = std::min(std::max(widest, minimumContent), inner);
    int y = margin;
    // y runs down the card. A row 16 high without spacing, then one 14 high with spacing 2, get
    // frames at y 12 and 30, and the card is 56 high with its bottom margin.
    for (const Row &row : rows) {
        y += row.spacing;
        const int width = row.stretch ? out.contentWidth : std::min(row.size.width(), out.contentWidth);
        out.frames.append(QRect(margin, y, width, row.size.height()));
        y += row.size.height();
    }
    out.size = QSize(out.contentWidth + 2 * margin, y + margin);
    return out;
}

// Frames are relative to the row's own corner, in the order of `buttons`. With 200 inside and
// buttons 90, 80 and 60 wide, all 24 high, the first two stand at x 0 and 96; the third would end
// at 242, so it goes to y 30. The size is then 176 by 54.
QList<QRect> HoverCardView::wrapButtons(const QList<QSize> &buttons, int innerWidth, QSize *size)
{
    QList<QRect> out;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widest = 0;
    for (const QSize &button : buttons) {
        // Without the test of x, a button wider than the row would move down and leave an empty
        // line above it.
        if (x > 0 && x + button.width() > innerWidth) {
            y += rowHeight + buttonGap;
            x = 0;
            rowHeight = 0;
        }
        out.append(QRect(QPoint(x, y), button));
        x += button.width() + buttonGap;
        // x already includes the gap after this button, which does not count towards the line's
        // width.
        widest = std::max(widest, x - buttonGap);
        rowHeight = std::max(rowHeight, button.height());
    }
    if (size)
        *size = QSize(widest, buttons.isEmpty() ? 0 : y + rowHeight);
    return out;
}

// Deletes the buttons at once and leaves the size invalid until the next configure().
void HoverCardView::clear()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_blocks.clear();
    m_size = QSize();
    update();
}

// Only the code block follows `fontSize`; title, subtitle and body have fixed sizes. The colours
// are read from the card's palette here, so the palette must be set before this call. The title
// always gets a row, even when empty; the other parts get one only when they have content.
QSize HoverCardView::configure(const HoverContent &content, qreal fontSize, int maxWidth,
                               std::function<void()> dismiss)
{
    clear();
    const int inner = maxWidth - 2 * margin;
    const QPalette &colors = palette();
    QList<Row> rows;
    // Adds a block and its row together, which keeps the two lists in step. The text is measured
    // at the full inner width; arrange() may then give it a narrower frame.
    auto addText = [&](const QString &name, const StyledText &text, const QFont &font, const QColor &color, int lines,
                       int spacing) {
        Block block;
        block.name = name;
        block.text = text;
        block.font = font;
        block.color = color;
        block.lines = lines;
        const QSize size = measure(text, font, inner, lines, QTextOption::WordWrap);
        m_blocks.append(block);
        rows.append({size, spacing, false});
    };
    auto plain = [](const QString &text) { return StyledText{text, {}}; };

    addText(QStringLiteral("title"), plain(content.title), SystemFonts::system(13, QFont::DemiBold),
            SystemColors::label(colors), 3, 0);
    if (content.subtitle && !content.subtitle->isEmpty())
        addText(QStringLiteral("subtitle"), plain(*content.subtitle), SystemFonts::system(11),
                SystemColors::secondaryLabel(colors), 2, 2);
    if (!content.body.isEmpty())
        addText(QStringLiteral("body"), markdown(content.body, 12, colors), SystemFonts::system(12),
                SystemColors::label(colors), 0, 8);
    if (content.code && !content.code->isEmpty()) {
        // One point below the editor's size but not under 10: 13 gives 12, and 9 gives 10.
        const qreal size = std::max<qreal>(10, fontSize - 1);
        Block block;
        block.name = QStringLiteral("code");
        block.text = EditorTheme::attributedString(*content.code, size, CodeLanguage::r, colors);
        block.font = SystemFonts::monospaced(size);
        block.color = EditorTheme::text(colors);
        block.wrap = QTextOption::WrapAnywhere;
        block.codeBox = true;
        // The box pads its text by 8 at each side and 6 above and below. The 16 and 12 added to
        // the row must match the insets taken off for textFrame below.
        const QSize text = measure(block.text, block.font, inner - 16, 0, QTextOption::WrapAnywhere);
        m_blocks.append(block);
        rows.append({QSize(text.width() + 16, text.height() + 12), 8, true});
    }
    QSize actions;
    QList<QRect> buttonFrames;
    if (!content.actions.isEmpty()) {
        QList<QSize> sizes;
        for (const HoverAction &action : content.actions) {
            auto *button = new QPushButton(action.title, this);
            button->setFont(SystemFonts::system(11));
            // A click on the card leaves the keyboard focus where it was.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            // An unknown symbol leaves the button its title.
            if (Symbols::has(action.systemImage))
                button->setIcon(Symbols::icon(action.systemImage, SystemColors::label(colors), 12));
            // Both callbacks are held by value, so the connection does not depend on `content` or
            // `dismiss` outliving this call.
            connect(button, &QPushButton::clicked, this, [dismiss, perform = action.perform] {
                if (dismiss)
                    dismiss();
                if (perform)
                    perform();
            });
            button->adjustSize();
            sizes.append(button->sizeHint());
            m_buttons.append(button);
        }
        buttonFrames = wrapButtons(sizes, inner, &actions);
        Block block;
        block.name = QStringLiteral("actions");
        m_blocks.append(block);
        rows.append({actions, 10, false});
    }

    const Arrangement arranged = arrange(rows, maxWidth);
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        Block &block = m_blocks[i];
        // Block i and row i were appended together, so frame i belongs to this block.
        block.frame = arranged.frames[i];
        block.textFrame = block.codeBox ? block.frame.adjusted(8, 6, -8, -6) : block.frame;
        if (block.name == QLatin1String("actions"))
            for (qsizetype b = 0; b < m_buttons.size(); ++b) {
                // wrapButtons() counted from the row's corner; this moves the frames into the
                // card's coordinates.
                m_buttons[b]->setGeometry(buttonFrames[b].translated(block.frame.topLeft()));
                // A child made after its parent was shown stays hidden until it is shown itself.
                m_buttons[b]->show();
            }
    }
    m_size = arranged.size;
    // Minimum and maximum become the same size, so the width HoverPanel works out for the card is
    // the one arranged here.
    setFixedSize(m_size);
    update();
    return m_size;
}

QList<std::pair<QString, QRect>> HoverCardView::rows() const
{
    QList<std::pair<QString, QRect>> out;
    for (const Block &block : m_blocks)
        out.append({block.name, block.frame});
    return out;
}

// Lays every text block out again on each paint, in the frame configure() gave it. The box fill is
// looked up in the current palette, while the text colours are those stored in the blocks.
void HoverCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Block &block : m_blocks) {
        if (block.name == QLatin1String("actions"))
            continue;
        if (block.codeBox) {
            QPainterPath box;
            box.addRoundedRect(QRectF(block.frame), 6, 6);
            painter.fillPath(box, EditorTheme::codeBlockFill.resolved(palette()));
        }
        QTextLayout layout;
        layOut(layout, block.text, block.font, block.textFrame.width(), block.lines, block.wrap);
        painter.setPen(block.color);
        painter.save();
        // Cuts off what runs past the block. Code may reach into its box's padding, other text
        // stays in its own frame; restore() lifts the clip for the next block.
        painter.setClipRect(block.codeBox ? block.frame : block.textFrame);
        layout.draw(&painter, block.textFrame.topLeft());
        painter.restore();
    }
}

} // namespace vesk
