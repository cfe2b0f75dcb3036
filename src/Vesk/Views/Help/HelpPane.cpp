/*
 * Builds the help tab and keeps its controls in step with the workspace's HelpModel, which holds
 * the state: search text, history, topic choices and the word under the pointer. Controls call the
 * model, or the web view it names, and the model's signals bring changes back to refresh(),
 * showChoices() and showHoverCard(). The constructor connects first and then draws the present
 * state once. Colours are baked into the icons and the choices' text, so a palette change draws
 * both again.
 */
#include "Views/Help/HelpPane.h"

#include "App/Workspace.h"
#include "Panes/HelpModel.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Help/HelpWebView.h"
#include "Views/Web/WebViewHost.h"
#include "Views/Hover/HoverCard.h"
#include "Views/Hover/HoverPopover.h"
#include "Views/Controls/Capsule.h"
#include "Views/Controls/PaneHeader.h"
#include "Views/Controls/SearchField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// The workspace is kept by reference and used up to the destructor, so it must outlive the pane.
HelpPane::HelpPane(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("helpPane"));
    setMinimumSize(0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new PaneHeader(8, this);
    header->setFont(SystemFonts::system(11.5, QFont::Medium));
    QHBoxLayout *row = header->row();

    auto *history = new Capsule(header);
    history->row()->setContentsMargins(0, 0, 0, 0);
    history->row()->setSpacing(0);
    m_back = iconButton(QStringLiteral("chevron.left"), QStringLiteral("Back"));
    m_forward = iconButton(QStringLiteral("chevron.right"), QStringLiteral("Forward"));
    history->add(m_back);
    history->add(m_forward);
    row->addWidget(history);

    auto *packages = new Capsule(header);
    packages->row()->setContentsMargins(0, 0, 0, 0);
    m_home = iconButton(QStringLiteral("square.grid.2x2"), QStringLiteral("All packages"));
    packages->add(m_home);
    row->addWidget(packages);

    // The header's capsules are 24 high, the field with them.
    auto *search = new SearchField(QStringLiteral("magnifyingglass"), QStringLiteral("Search help"),
                                   SearchField::Look{11, 12, 12, false}, header);
    search->setFixedHeight(24);
    search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search = search->field();
    m_search->setObjectName(QStringLiteral("helpSearch"));
    row->addWidget(search, 1);
    column->addWidget(header);

    // R's chooser for a topic several packages document: the page shown is
    // the one help() reads first, the others a click away.
    m_choices = new QLabel(this);
    m_choices->setObjectName(QStringLiteral("helpChoices"));
    m_choices->setTextFormat(Qt::RichText);
    m_choices->setWordWrap(true);
    m_choices->setFont(SystemFonts::system(11));
    m_choices->setContentsMargins(12, 0, 12, 6);
    m_choices->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_choices->hide();
    column->addWidget(m_choices);
    // The link's address is the bare package name, as showChoices() writes it, and goes to the
    // model as it is.
    connect(m_choices, &QLabel::linkActivated, this,
            [this](const QString &package) { m_workspace.help().openChoice(package); });

    auto *host = new WebViewHost(this);
    // The view is made inside the host's stage and only then handed to the host.
    m_view = new HelpWebView(workspace, profile, host->stage());
    host->setView(m_view);
    column->addWidget(host, 1);

    HelpModel &help = workspace.help();
    m_search->setText(help.searchText());
    // textEdited comes from the user's typing only, not from setText(), so a text set by the model
    // is not sent back to it.
    connect(m_search, &QLineEdit::textEdited, &help, &HelpModel::setSearchText);
    connect(&help, &HelpModel::searchTextChanged, this, [this] {
        // While the user types, the model's signal returns the text the field already has; setting
        // it again would throw the cursor to the end.
        if (m_search->text() != m_workspace.help().searchText())
            m_search->setText(m_workspace.help().searchText());
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_workspace.help().search(m_search->text()); });
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The model's view is looked up at each click, since it may have none.
        if (QWebEngineView *view = m_workspace.help().webView())
            view->back();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (QWebEngineView *view = m_workspace.help().webView())
            view->forward();
    });
    connect(m_home, &QToolButton::clicked, this, [this] { m_workspace.help().load(HelpModel::home()); });
    connect(&help, &HelpModel::canGoBackChanged, this, &HelpPane::refresh);
    connect(&help, &HelpModel::canGoForwardChanged, this, &HelpPane::refresh);
    connect(&help, &HelpModel::hoverInfoChanged, this, &HelpPane::showHoverCard);
    connect(&help, &HelpModel::topicChoicesChanged, this, &HelpPane::showChoices);
    // The signals tell only of later changes, so a pane opened on a model already in use has to
    // fetch its state here.
    paintIcons();
    refresh();
    showChoices();
}

// Runs on a change of choices and on a palette change, and builds the whole text anew each time.
// With the others "stats" and "graphics" it reads "Also in: stats, graphics", each name a link.
void HelpPane::showChoices()
{
    const QStringList others = m_workspace.help().otherChoices();
    // An empty list hides the label and leaves its old text, which is replaced before the label is
    // next shown with choices.
    m_choices->setVisible(!others.isEmpty());
    if (others.isEmpty())
        return;
    const QString link = SystemColors::accent(palette()).name();
    QStringList links;
    // The name is escaped because the label reads rich text. Both values go into one arg() call,
    // so a "%2" within a name would not be taken for a place to fill.
    for (const QString &package : others)
        links.append(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%1</a>")
                         .arg(package.toHtmlEscaped(), link));
    m_choices->setText(QStringLiteral("<span style=\"color:%1\">Also in: </span>")
                           .arg(SystemColors::secondaryLabel(palette()).name())
                       + links.join(QStringLiteral(", ")));
}

HelpPane::~HelpPane()
{
    // The model outlives the pane, and a card that goes with it may not report the pointer
    // leaving; the model would go on holding the card as hovered.
    m_workspace.help().setCardHovered(false);
}

// Follows the model's hover info: none closes the card, a value shows a new card over the word.
// The popover is made once and used again, while each showing gets a new HoverCard.
void HelpPane::showHoverCard()
{
    HelpModel &help = m_workspace.help();
    if (!help.hoverInfo()) {
        // A card that goes with the pointer inside it leaves no trace: the
        // next one still closes when the pointer leaves.
        help.setCardHovered(false);
        if (m_popover)
            m_popover->dismiss();
        return;
    }
    if (!m_popover) {
        // The signals are connected here, where the popover is made, so each is connected once
        // however many cards it shows.
        m_popover = std::make_unique<HoverPopover>(m_view);
        connect(m_popover.get(), &HoverPopover::entered, this, [this] { m_workspace.help().setCardHovered(true); });
        connect(m_popover.get(), &HoverPopover::left, this, [this] {
            // The flag is cleared first, so hoverEnded() already finds the pointer outside the
            // card. Leaving the card then ends the hover just as leaving the word does.
            m_workspace.help().setCardHovered(false);
            m_workspace.help().hoverEnded();
        });
        connect(m_popover.get(), &HoverPopover::closeRequested, this, [this] { m_workspace.help().dropHover(); });
    }
    // The card's callback may run late, so it holds the model weakly.
    QPointer<HelpModel> model(&help);
    auto *card = new HoverCard(m_workspace, *help.hoverInfo(), std::nullopt, [model] {
        if (model)
            model->setHoverInfo(std::nullopt);
    });
    // The word's box, in the view's coordinates, on the screen; the card
    // goes to its left.
    const QRectF word = help.hoverRect();
    // Only the corner is mapped to the screen; the size stays. Fractions are rounded, so a corner
    // at (10.6, 20.4) becomes (11, 20) before mapping.
    const QRect anchor(m_view->mapToGlobal(word.topLeft().toPoint()), word.size().toSize());
    m_popover->present(card, anchor, HoverPopover::Side::leading);
}

// The symbol's name becomes the object name only; paintIcons() sets the picture, so a new button
// needs a line there as well.
QToolButton *HelpPane::iconButton(const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(symbol);
    button->setAutoRaise(true);
    button->setFixedSize(26, 24);
    button->setIconSize(QSize(13, 13));
    button->setToolTip(help);
    // The button shows no text, so assistive technology needs the name set here.
    button->setAccessibleName(help);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// The ink is fixed into each icon when it is made, so the icons do not follow the palette by
// themselves.
void HelpPane::paintIcons()
{
    const QColor ink = SystemColors::label(palette());
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), ink, 13));
    m_forward->setIcon(Symbols::icon(QStringLiteral("chevron.right"), ink, 13));
    m_home->setIcon(Symbols::icon(QStringLiteral("square.grid.2x2"), ink, 13));
}

void HelpPane::refresh()
{
    m_back->setEnabled(m_workspace.help().canGoBack());
    m_forward->setEnabled(m_workspace.help().canGoForward());
}

void HelpPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt can send a palette change while the constructor is still at work. The label is made after
    // the three buttons, so once it is there paintIcons() can use them too.
    if (event->type() == QEvent::PaletteChange && m_choices) {
        paintIcons();
        showChoices();
    }
}

} // namespace vesk
