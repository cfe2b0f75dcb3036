/*
 * Turns one console item into child widgets and keeps the plain text beside them. setItem stores
 * the new values, decides whether the existing text view can stay, and hands over to rebuild,
 * which picks the widgets by the item's kind. Whatever rebuild creates hangs under a single
 * content widget, so clearContent can drop it all by deleting that one. Except for streamed text
 * of an unchanged kind and font size, the old content has to be cleared before rebuild runs,
 * because most of its branches add a new row without looking for an old one.
 */
#include "Views/Console/ConsoleItemView.h"

#include "App/Workspace.h"
#include "Overloaded.h"

#include "Support/ANSIAttributed.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Panes/PlotSession.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Covers the Unicode separators too: U+0085 (next line), U+2028 (line separator) and U+2029
// (paragraph separator). Spaces and tabs do not count, so a message keeps its indentation when its
// ends are trimmed.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

// Scales the alpha the colour already has instead of replacing it: an opaque colour with 0.85 ends
// at 0.85, one at 0.5 ends at 0.425.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QLabel *smallLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(SystemFonts::system(ConsoleItemView::smallTextSize));
    WidgetInk::setTextColor(label, SystemColors::secondaryLabel(parent->palette()));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Kept from the word wrap, which a new policy would drop.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

} // namespace

ConsoleItemView::ConsoleItemView(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes off a single line feed, since the view would draw an empty last line for it. "a\n\n"
// becomes "a\n", so a blank line that R printed on purpose stays visible.
QString ConsoleItemView::shownOutput(const QString &text)
{
    return text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
}

// Moves two indices inwards and copies what lies between them. "\r\n a\n" gives " a". For text
// made of nothing but line breaks the first loop runs to the end, the second does not start, and
// the result is empty.
QString ConsoleItemView::shownMessage(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLineBreak(text[start]))
        ++start;
    while (end > start && isLineBreak(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The test is whether a call is present, not whether it has text: an empty string still takes the
// "Warning in" form.
QString ConsoleItemView::warningPrefix(const std::optional<QString> &call)
{
    return call ? QStringLiteral("Warning in ") + *call + QStringLiteral(": ") : QStringLiteral("Warning: ");
}

void ConsoleItemView::setItem(const ConsoleModel::Item &item, const std::optional<QString> &code, qreal fontSize)
{
    // Setting the same values again costs nothing and keeps the widgets as they are. The palette
    // is not part of this test, which is why changeEvent rebuilds by itself instead of coming
    // through here.
    if (m_hasItem && item == m_item && code == m_code && fontSize == m_fontSize)
        return;
    // Has to be worked out before the members below are overwritten, as it compares the new item
    // with the one shown until now.
    const bool sameKind = m_hasItem && item.kind.index() == m_item.kind.index() && fontSize == m_fontSize;
    m_item = item;
    m_code = code;
    m_fontSize = fontSize;
    m_hasItem = true;
    using Item = ConsoleModel::Item;
    // Output streaming into a cell replaces the text of the view it has.
    const bool streams = std::holds_alternative<Item::Output>(item.kind) || std::holds_alternative<Item::Stderr>(item.kind);
    // Output following output keeps its view and just gets new text. Output following standard
    // error is a different kind, so the view is made anew, as it is after a change of font size.
    if (!(sameKind && streams && m_text))
        clearContent();
    rebuild();
}

// The text view, card and thumbnail are either the content widget itself or children of it, so
// deleting the content deletes them as well. Their pointers must be reset with it, or textView(),
// errorCard() and plotThumbnail() would return dangling ones. The plain text is left alone; each
// branch of rebuild sets it.
void ConsoleItemView::clearContent()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = nullptr;
    m_text = nullptr;
    m_card = nullptr;
    m_plot = nullptr;
}

// Returns the view already there, or creates one that is the item's whole content. `selectable`
// takes effect on creation only; a view that is reused keeps its setting.
ConsoleTextView *ConsoleItemView::textContent(bool selectable)
{
    if (!m_text) {
        m_text = new ConsoleTextView(this);
        m_text->setSelectable(selectable);
        m_content = m_text;
        m_layout->addWidget(m_text);
    }
    return m_text;
}

void ConsoleItemView::rebuild()
{
    using Item = ConsoleModel::Item;
    const QPalette &pal = palette();
    const QFont mono = SystemFonts::monospaced(m_fontSize);
    const auto showOutput = [&](const QString &text, const QColor &base) {
        const StyledText styled = ANSIAttributed::make(shownOutput(text), m_fontSize, base, pal);
        m_plain = styled.text;
        textContent(true)->setStyledText(styled, mono);
    };
    // Each branch must set both the content widget and the plain text. The pointers for text view,
    // card and plot are set just by the kinds that have one, and callers tell the kinds apart by
    // which is not null.
    std::visit(Overloaded{
            [&](const Item::Output &kind) { showOutput(kind.text, SystemColors::label(pal)); },
            [&](const Item::Stderr &kind) { showOutput(kind.text, withOpacity(SystemColors::red(pal), 0.85)); },
            [&](const Item::Message &kind) {
                const StyledText styled =
                    ANSIAttributed::make(shownMessage(kind.text), m_fontSize, SystemColors::secondaryLabel(pal), pal);
                m_plain = styled.text;
                textContent(true)->setStyledText(styled, mono);
            },
            [&](const Item::Echo &kind) {
                StyledText styled;
                QTextCharFormat format;
                format.setFont(mono);
                format.setForeground(SystemColors::secondaryLabel(pal));
                styled.append(kind.text, format);
                m_plain = kind.text;
                textContent(true)->setStyledText(styled, mono);
            },
            [&](const Item::Warning &kind) {
                auto *row = new QWidget(this);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(6);
                auto *symbol = new QLabel(row);
                // A little smaller than the text: 11 at a font size of 12.5.
                const qreal side = m_fontSize - 1.5;
                symbol->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), side,
                                                  SystemColors::orange(pal), devicePixelRatioF()));
                // On the first line's baseline: as tall as one line of text.
                symbol->setFixedHeight(QFontMetrics(mono).height());
                symbol->setAlignment(Qt::AlignCenter);
                line->addWidget(symbol, 0, Qt::AlignTop);
                // Made directly and not through textContent, which would put the view straight
                // into the item's layout; here it has to sit in the row next to the symbol.
                m_text = new ConsoleTextView(row);
                StyledText styled;
                QTextCharFormat prefix;
                prefix.setFont(SystemFonts::monospaced(m_fontSize, QFont::DemiBold));
                prefix.setForeground(SystemColors::orange(pal));
                styled.append(warningPrefix(kind.call), prefix);
                // A package's warning may carry the colour of its words.
                const StyledText body = ANSIAttributed::make(kind.text, m_fontSize, SystemColors::label(pal), pal);
                styled.append(body);
                m_plain = styled.text;
                m_text->setStyledText(styled, mono);
                line->addWidget(m_text, 1);
                m_content = row;
                m_layout->addWidget(row);
            },
            [&](const Item::Error &kind) {
                // The whole row: R wrapped the message at the console's
                // width, which the card's text is given.
                auto *row = new QWidget(this);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                m_card = new ErrorCard(m_workspace, kind.error, m_code, m_fontSize, row);
                line->addWidget(m_card, 1);
                m_plain = ErrorCard::title(kind.error) + QStringLiteral(": ") + kind.error.message;
                m_content = row;
                m_layout->addWidget(row);
            },
            [&](const Item::Plot &kind) {
                auto *row = new QWidget(this);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 4, 0, 4);
                // The callbacks below capture the workspace and not this view, so they do not
                // depend on the view's members. The workspace itself must outlive the thumbnail.
                Workspace &workspace = m_workspace;
                auto *thumbnail = new PlotThumbnail(
                    workspace.plots(), kind.page,
                    [&workspace] { workspace.viewState().showInspectorTab(InspectorTab::Plots); }, row);
                thumbnail->setThumbnailWanted([&workspace](qint64 page) { workspace.plotSession().thumbnailWanted(page); });
                line->addWidget(thumbnail, 0, Qt::AlignLeft);
                line->addStretch(1);
                m_plot = thumbnail;
                // A picture has no text, and clearContent does not reset this, so the text of an
                // item shown earlier would otherwise remain.
                m_plain.clear();
                m_content = row;
                m_layout->addWidget(row);
            },
            [&](const Item::Note &kind) {
                auto *label = smallLabel(kind.text, this);
                m_plain = kind.text;
                m_content = label;
                m_layout->addWidget(label);
            },
            [&](const Item::Omitted &kind) {
                auto *row = new QWidget(this);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 3, 0, 3);
                line->setSpacing(6);
                auto *symbol = new QLabel(row);
                symbol->setPixmap(Symbols::pixmap(QStringLiteral("ellipsis"), 12, SystemColors::secondaryLabel(pal),
                                                  devicePixelRatioF()));
                line->addWidget(symbol);
                m_plain = ConsoleModel::omittedText(kind.lines);
                line->addWidget(smallLabel(m_plain, row), 1);
                row->setToolTip(QStringLiteral("Long output keeps its first and its latest lines."));
                m_content = row;
                m_layout->addWidget(row);
            },
        },
        m_item.kind);
    // Tells the parent's layout to ask for the height again, since new text in a view that stayed
    // can need more or fewer lines.
    updateGeometry();
}

QString ConsoleItemView::shownText() const
{
    return m_plain;
}

// Zero means the item takes no room: nothing has been set yet, or a plot has no picture so far.
// Other kinds are measured by the layout.
int ConsoleItemView::heightForWidth(int width) const
{
    if (!m_content || (m_plot && m_plot->shownSize().isEmpty()))
        return 0;
    // A plot's picture is of a fixed size, with its row's margins.
    if (m_plot)
        return m_plot->shownSize().height() + 8;
    return m_layout->totalHeightForWidth(width);
}

void ConsoleItemView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours come from the palette: a new appearance draws the item anew.
    if (event->type() == QEvent::PaletteChange && m_hasItem) {
        // The clearing is needed even for a text of the same kind, as the symbols, labels and
        // cards take their colours when they are created.
        clearContent();
        rebuild();
    }
}

} // namespace vesk
