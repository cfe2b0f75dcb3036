/*
 * Builds the card shown for an R name under the pointer and carries out its buttons. The
 * constructor fixes the width first, then stacks a section for each part of the HoverInfo that is
 * present, from the header down to the printed preview, and ends with the row of buttons. The
 * buttons come from buttonTitles(), and a click hands the title to act(), which dismisses the card
 * before it does the work. Long code and prints get scroll areas whose heights are worked out here
 * from the text, the scroll bar and the screen.
 */
#include "Views/Hover/HoverCard.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"
#include "R/RLiteral.h"
#include "Support/RHighlight.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/Hover/CodeBox.h"
#include "Views/Hover/ColumnFacts.h"
#include "Views/Hover/LineageGraph.h"
#include "Views/SymbolView.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

// The width inside a card of ordinary width. The signature and code boxes keep to it even when a
// wide print has made the card wider; the 16 taken off below is CodeBox's margin of 8 on both
// sides.
constexpr int contentWidth = HoverCard::cardWidth - 2 * HoverCard::cardPadding;
// What the preview's box and scroll area take around the printed text.
constexpr int previewChrome = 16 + 2;
// Kept free at the screen's edges.
constexpr int screenMargin = 24;

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wraps = true)
{
    auto *made = new QLabel(text, parent);
    made->setFont(font);
    made->setWordWrap(wraps);
    // Titles and descriptions can hold characters such as < and &, which automatic detection could
    // take for rich text. Plain text shows them as they are.
    made->setTextFormat(Qt::PlainText);
    made->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return made;
}

// The label is sized to its text at once, so its width and height can be read before it is shown.
// It has no parent: widthFor() deletes its own, and the constructor gives its own to a scroll
// area.
QLabel *previewLabel(const QString &text)
{
    QLabel *made = label(text, SystemFonts::monospaced(11), nullptr, false);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made->adjustSize();
    return made;
}

// Where a card may stand: the screen of the window it shows over, or the
// one under the pointer.
QRect roomOf(const QWidget *window)
{
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen to ask, a fixed size keeps the width and height sums usable.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

int HoverCard::widthFor(const HoverInfo &info, const QWidget *window)
{
    if (!info.preview || info.preview->isEmpty())
        return cardWidth;
    // A print (a tibble's columns) is read whole where the screen has room.
    std::unique_ptr<QLabel> text(previewLabel(*info.preview));
    // Adds up what surrounds the text inside the card. The constructor takes the same amounts off
    // again, so the two sums must stay in step.
    const int wanted = text->width() + previewChrome + 2 * cardPadding;
    // The upper bound is raised to cardWidth on a narrow screen, because std::clamp needs its
    // lower bound not to exceed its upper one. On a screen 1280 wide a print can widen the card to
    // 1232 at most, unless cardWidth itself is more.
    return std::clamp(wanted, cardWidth, std::max(cardWidth, roomOf(window).width() - 2 * screenMargin));
}

QString HoverCard::symbolName(HoverInfo::Kind kind)
{
    // The switch has no default, so a compiler can warn when a new kind is left out. The empty
    // name after it covers values outside the enum.
    switch (kind) {
    case HoverInfo::Kind::object: return QStringLiteral("cube");
    case HoverInfo::Kind::column: return QStringLiteral("tablecells");
    case HoverInfo::Kind::function: return QStringLiteral("function");
    case HoverInfo::Kind::package: return QStringLiteral("shippingbox");
    case HoverInfo::Kind::topic: return QStringLiteral("book.closed");
    }
    return {};
}

// The titles are also the commands: act() compares against these very strings, so a title changed
// or translated here must be changed there too, or its button would only close the card.
QStringList HoverCard::buttonTitles(const HoverInfo &info)
{
    switch (info.kind) {
    case HoverInfo::Kind::object: return {QStringLiteral("View"), QStringLiteral("Print"), QStringLiteral("Ask Analyst")};
    case HoverInfo::Kind::column:
        // The two column buttons come as a pair; if either piece of code can't be made, neither is
        // offered.
        if (info.summaryCode() && info.plotCode())
            return {QStringLiteral("Summary"), QStringLiteral("Plot")};
        return {};
    case HoverInfo::Kind::function:
    case HoverInfo::Kind::topic: return {QStringLiteral("Open Help"), QStringLiteral("Explain")};
    case HoverInfo::Kind::package: return {QStringLiteral("Documentation")};
    }
    return {};
}

HoverCard::HoverCard(Workspace &workspace, HoverInfo info, std::optional<QString> qualifier,
                     std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_workspace(&workspace), m_info(std::move(info)), m_qualifier(std::move(qualifier)),
      m_dismiss(std::move(dismiss))
{
    // Set before anything else because the preview section reads width() to tell whether its text
    // fits.
    setFixedWidth(widthFor(m_info, workspace.window()));
    setAccessibleName(m_info.title);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    stack->setSpacing(10);

    // The header: the symbol beside the name and its subtitle.
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    auto *symbol = new SymbolView(symbolName(m_info.kind), 15, [](const QPalette &p) { return SystemColors::accent(p); },
                                  this);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout();
    names->setSpacing(1);
    QLabel *title = label(m_info.title, SystemFonts::monospaced(13, QFont::DemiBold), this);
    title->setObjectName(QStringLiteral("title"));
    names->addWidget(title);
    if (m_info.subtitle) {
        QLabel *subtitle = label(*m_info.subtitle, SystemFonts::system(11), this);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        WidgetInk::setTextColor(subtitle, SystemColors::secondaryLabel(subtitle->palette()));
        names->addWidget(subtitle);
    }
    header->addLayout(names, 1);
    stack->addLayout(header);

    if (m_info.helpTitle) {
        QLabel *help = label(*m_info.helpTitle, SystemFonts::system(12, QFont::Medium), this);
        m_helpTitle = help;
        stack->addWidget(help);
    }
    if (m_info.signature) {
        auto *code = new ConsoleTextView();
        code->setStyledText(RHighlight::attributed(*m_info.signature, 11.5, palette()), SystemFonts::monospaced(11.5));
        code->setSelectable(true);
        code->setFixedWidth(contentWidth - 16);
        // The height is asked for at the very width fixed above, so a signature that wraps gets
        // all its lines.
        code->setFixedHeight(code->heightForWidth(contentWidth - 16));
        m_signature = new CodeBox(code, this);
        stack->addWidget(m_signature);
    }
    if (m_info.description && !m_info.description->isEmpty()) {
        QLabel *description = label(*m_info.description, SystemFonts::system(12), this);
        WidgetInk::setTextColor(description, SystemColors::secondaryLabel(description->palette()));
        // At most 8 lines.
        const int lines = QFontMetrics(description->font()).lineSpacing() * 8;
        description->setMaximumHeight(lines);
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_description = description;
        stack->addWidget(description);
    }
    // Facts are shown for columns only, even if another kind of info carries a profile.
    if (m_info.kind == HoverInfo::Kind::column && m_info.profile) {
        m_facts = new ColumnFacts(*m_info.profile, this);
        stack->addWidget(m_facts);
    }
    if (!m_info.from.isEmpty() || !m_info.usedBy.isEmpty()) {
        // The graph gets the card's own dismiss callback, so it can close the card too.
        m_lineage = new LineageGraph(workspace, m_info.title, m_info.from, m_info.usedBy, m_dismiss, this);
        stack->addWidget(m_lineage);
    }
    if (m_info.code) {
        auto *made = new QVBoxLayout();
        made->setSpacing(4);
        QLabel *caption = label(tr("Made by"), SystemFonts::system(10.5, QFont::DemiBold), this, false);
        caption->setObjectName(QStringLiteral("madeBy"));
        WidgetInk::setTextColor(caption, SystemColors::secondaryLabel(caption->palette()));
        made->addWidget(caption);
        // Lines keep their length: the box scrolls both ways.
        auto *code = new ConsoleTextView();
        const QFont font = SystemFonts::monospaced(11);
        code->setStyledText(RHighlight::attributed(*m_info.code, 11, palette()), font);
        code->setSelectable(true);
        const QFontMetrics metrics(font);
        // The width of the longest line, measured in the font the code is drawn in. The view is
        // made that wide plus 8, or as wide as the box if that is more, so no line has to wrap.
        int natural = 0;
        for (const QString &line : m_info.code->split(QLatin1Char('\n')))
            natural = std::max(natural, metrics.horizontalAdvance(line));
        const int width = std::max(natural + 8, contentWidth - 16);
        code->setFixedWidth(width);
        code->setFixedHeight(code->heightForWidth(width));
        auto *scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("madeByCode"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setBackgroundRole(QPalette::NoRole);
        scroll->setWidget(code);
        // setWidget() makes the widget paint its background.
        code->setAutoFillBackground(false);
        scroll->setWidgetResizable(false);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // When the code is wider than the box, a horizontal scroll bar appears and takes height.
        // Adding its thickness keeps it from covering the last line and forcing a vertical bar on
        // short code.
        const bool wide = width > contentWidth - 16;
        // CodeBox adds 16 around the scroll area, so 16 less here keeps the whole box within
        // codeMaxHeight.
        scroll->setFixedHeight(std::min(code->height() + (wide ? bar : 0) + 2, codeMaxHeight - 16));
        // Opens on the last lines, where the assignment's value is made.
        // The range comes with the layout, so the bottom is taken each time
        // it changes.
        QScrollBar *vertical = scroll->verticalScrollBar();
        connect(vertical, &QScrollBar::rangeChanged, vertical, [vertical](int, int max) { vertical->setValue(max); });
        m_code = scroll;
        made->addWidget(new CodeBox(scroll, this));
        stack->addLayout(made);
    }
    if (m_info.preview && !m_info.preview->isEmpty()) {
        QLabel *text = previewLabel(*m_info.preview);
        auto *scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the label. setWidget() also turns on the label's
        // background fill, which is why that is switched off again only after this call.
        scroll->setWidget(text);
        scroll->setWidgetResizable(false);
        scroll->setBackgroundRole(QPalette::NoRole);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // As tall as the print, within half the screen: the card itself
        // scrolls past that.
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // True only when widthFor() had to limit the card to the screen. A print 700 wide asks for
        // a card of 700 + 18 plus both paddings, and taking those off again leaves exactly 700, so
        // no room is kept for a bar.
        const bool wide = text->width() > width() - 2 * cardPadding - previewChrome;
        const int wanted = text->height() + (wide ? bar : 0) + 2;
        // On a screen with 800 free the preview gets at most 400. The floor of 150 leaves a usable
        // view on a very low screen.
        scroll->setFixedHeight(std::min(wanted, std::max(roomOf(workspace.window()).height() / 2, 150)));
        m_preview = new CodeBox(scroll, this);
        stack->addWidget(m_preview);
    }

    auto *actions = new QHBoxLayout();
    actions->setSpacing(8);
    for (const QString &name : buttonTitles(m_info)) {
        auto *button = new QPushButton(name, this);
        button->setFont(SystemFonts::system(11));
        // A click leaves the keyboard focus where it was, such as in the editor the card stands
        // over.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        // The title is captured by value, since the loop's reference is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, name] { act(name); });
        actions->addWidget(button);
        m_buttons.append(button);
    }
    // Takes the spare width, so the buttons keep their own size at the left.
    actions->addStretch(1);
    stack->addLayout(actions);
}

void HoverCard::act(const QString &title)
{
    // The card goes first; what it does runs on with copies of its fields.
    const QPointer<Workspace> workspace = m_workspace;
    // Dismissing may destroy the card, so from that call on only these local copies may be used,
    // no member.
    const HoverInfo info = m_info;
    if (m_dismiss) {
        // The callback is copied as well: if it deletes the card, m_dismiss would otherwise be
        // destroyed while it is still running.
        const std::function<void()> dismiss = m_dismiss;
        dismiss();
    }
    // The pointer is a QPointer and turns null if the workspace was destroyed during the
    // dismissal.
    if (!workspace)
        return;
    if (title == QLatin1String("View")) {
        // Where the title becomes R code, here and for Print, it goes through RLiteral::name().
        // The help and assistant calls below take it as it is.
        workspace->documents().openData(RLiteral::name(info.title), info.title);
    } else if (title == QLatin1String("Print")) {
        workspace->run(RLiteral::name(info.title), ExecOrigin::console(), std::nullopt, 1);
    } else if (title == QLatin1String("Summary")) {
        // The code is made anew from the copied info rather than kept with the button. If there is
        // none, nothing is run.
        if (const std::optional<QString> code = info.summaryCode())
            workspace->run(*code, ExecOrigin::console(), std::nullopt, 1);
    } else if (title == QLatin1String("Plot")) {
        if (const std::optional<QString> code = info.plotCode())
            workspace->run(*code, ExecOrigin::console(), std::nullopt, 1);
    } else if (title == QLatin1String("Open Help")) {
        workspace->help().showTopic(info.title, info.helpPackage());
    } else if (title == QLatin1String("Documentation")) {
        workspace->help().showPackageDocumentation(info.title);
    } else if (title == QLatin1String("Ask Analyst")) {
        workspace->agents().describe(info.title);
    } else if (title == QLatin1String("Explain")) {
        // The assistant gets a finished question with the title between backquotes: for mean it
        // asks to explain the R function `mean` with a small example.
        AssistantActions::ask(*workspace, AgentProfile::tutor(),
                              QStringLiteral("Explain the R function `") + info.title + QStringLiteral("` with a small example."));
    }
}

} // namespace vesk
