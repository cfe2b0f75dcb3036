/*
 * Keeps one floating panel that all hover controllers share, with one card and one owner at a
 * time. present() takes the panel from its former owner, makes or asks for the card, sizes it,
 * places it by the name and starts watching the editor's window; hideCard() undoes this. When the
 * panel closes for a reason of its own it tells the owner, while an owner that hides its card has
 * already cleared its state and is not told. The pointer entering or leaving the panel stops or
 * starts the owner's grace check.
 */
#include "Editor/HoverPanel.h"

#include "Editor/HoverCardView.h"
#include "Editor/HoverController.h"
#include "Editor/PopupGeometry.h"
#include "GuardedContinuation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// `gap` parts the panel from the name, `margin` keeps it off the edges of the area.
constexpr int gap = 4;
constexpr int margin = 4;

// The pointer turns null when the panel is deleted, and shared() then makes a new one.
QPointer<HoverPanel> &instance()
{
    static QPointer<HoverPanel> panel;
    return panel;
}

} // namespace

HoverPanel *HoverPanel::shared()
{
    if (!instance())
        instance() = new HoverPanel();
    return instance();
}

// Null until a card was first presented, so callers can ask without creating the panel.
HoverPanel *HoverPanel::existing()
{
    return instance();
}

HoverPanel::HoverPanel() : FloatingPanel(12)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Hover"));
    resize(300, 120);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The card keeps the size present() gives it instead of being fitted to the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            hideCard(true);
    });
}

// Tries below the name, then above, then takes the roomier side and cuts the height to fit. In an
// area from 0 to 800, a name at y 700 and 20 high leaves 72 below and 692 above, so a card 200
// high goes above, at 496.
QRect HoverPanel::placement(QSize size, const QRect &anchor, const QRect &area)
{
    int height = size.height();
    // Added up by hand because QRect::bottom() is one less than y plus height.
    const int anchorBottom = anchor.y() + anchor.height();
    const int areaBottom = area.y() + area.height();
    const int below = (areaBottom - gap - anchorBottom) - margin;
    const int above = (anchor.y() - gap - area.y()) - margin;
    int y = 0;
    if (height <= below) {
        y = anchorBottom + gap;
    } else if (height <= above) {
        y = anchor.y() - gap - height;
    } else if (above <= below) {
        height = std::max(below, 0);
        y = anchorBottom + gap;
    } else {
        height = std::max(above, 0);
        y = anchor.y() - gap - height;
    }
    // Starts 12 left of the name, which lines a plain card's text up with it. In an area 1000
    // wide, a panel of 420 for a name at 900 is pulled back to 576. The left limit is applied
    // last, so a panel too wide for the area overflows on the right.
    const int x = std::max(area.x() + margin, std::min(anchor.x() - 12, area.x() + area.width() - size.width() - margin));
    return {x, y, size.width(), height};
}

QWidget *HoverPanel::plainCard(const HoverContent &content, qreal fontSize, std::function<void()> dismiss)
{
    // A content without a card of its own.
    auto *card = new HoverCardView();
    // Must come before configure(), which stores colours from the palette.
    card->setPalette(palette());
    card->configure(content, fontSize, plainWidth, std::move(dismiss));
    return card;
}

void HoverPanel::present(const HoverContent &content, const QRect &anchor, qreal fontSize, QWidget *editor,
                         HoverController *owner)
{
    // The former owner forgets its token here, before it is replaced. The same owner showing
    // another name is not told, and its card is simply swapped.
    if (m_owner && m_owner != owner)
        m_owner->panelDidClose();
    m_owner = owner;
    if (editor)
        setPalette(editor->window()->palette());

    // Goes through the owner so that its token and highlight are cleared too; the owner then hides
    // the panel.
    std::function<void()> dismiss = guarded(this, [this] {
        if (m_owner)
            m_owner->hide();
        else
            hideCard(false);
    });
    // A factory may return null; the plain card then takes its place, along with the plain height
    // limit.
    QWidget *card = content.card ? content.card(dismiss) : nullptr;
    const int maxHeight = card ? hostedMaxHeight : plainMaxHeight;
    if (!card)
        card = plainCard(content, fontSize, dismiss);
    card->setPalette(palette());
    card->setAutoFillBackground(false);
    // setWidget() would delete the old card on the spot. Taking it out first lets it live until
    // control returns to the event loop.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(card);
    m_card = card;
    // Wrapped text sets the height at the card's own width.
    // Within the card's own limits: a fixed-width card whose rows hint
    // wider would leave an empty frame beside it.
    const int cardWidth =
        std::clamp(card->sizeHint().width(), card->minimumWidth(), std::max(card->minimumWidth(), card->maximumWidth()));
    // The larger of the two heights, so neither wrapped text nor the card's own hint is cut short.
    const int cardHeight = std::max(card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : 0,
                                    card->sizeHint().height());
    const QSize cardSize = QSize(cardWidth, std::max(cardHeight, 1)).boundedTo(QSize(4000, 100000));
    card->resize(cardSize);
    const QSize wanted(cardSize.width(), std::min(cardSize.height(), maxHeight));

    QWidget *window = editor ? editor->window() : nullptr;
    QRect frame = placement(wanted, anchor, PopupGeometry::area(window));
    // A card taller than its room scrolls, its bar beside it; one that fits
    // shows no bar.
    const bool scrolls = frame.height() < cardSize.height();
    // Compared with the card's full height, so it covers both the height limit and a frame that
    // placement() cut.
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar widens the panel, which is placed again to stay on screen.
    if (scrolls)
        frame = placement(QSize(frame.width() + m_scroll->verticalScrollBar()->sizeHint().width(), frame.height()), anchor,
                          PopupGeometry::area(window));
    attach(editor);
    watchParent(window);
    setGeometry(frame);
    // The scroll bar is kept from card to card, so a new one would otherwise open where the last
    // was left.
    m_scroll->verticalScrollBar()->setValue(0);
    setAccessibleName(content.title);
    show();
    raise();
    update();
}

void HoverPanel::hideCard(bool notifying)
{
    QPointer<HoverController> owner = m_owner;
    // Cleared before anything else happens, so a leave event caused by hiding finds no owner and
    // starts no grace check. The local copy is still there to be told.
    m_owner = nullptr;
    if (notifying && owner)
        owner->panelDidClose();
    hide();
    // Deferred because this can run from a click on one of the card's own buttons, which must
    // survive its handler.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_card = nullptr;
    setAccessibleName(QStringLiteral("Hover"));
    watchParent(nullptr);
}

// Moves the event filter from the old window to the new one, so at most one is watched; null ends
// the watching.
void HoverPanel::watchParent(QWidget *window)
{
    if (window == m_parentWindow)
        return;
    if (m_parentWindow)
        m_parentWindow->removeEventFilter(this);
    m_parentWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool HoverPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The panel is a window of its own, so it is taken down here when the editor's window closes
    // or hides, and the owner is told.
    if (watched == m_parentWindow && (event->type() == QEvent::Close || event->type() == QEvent::Hide) && isVisible())
        hideCard(true);
    return FloatingPanel::eventFilter(watched, event);
}

void HoverPanel::enterEvent(QEnterEvent *event)
{
    FloatingPanel::enterEvent(event);
    if (m_owner)
        m_owner->cancelHideCheck();
}

void HoverPanel::leaveEvent(QEvent *event)
{
    FloatingPanel::leaveEvent(event);
    // The check looks at the pointer after the grace time, so going back to the name keeps the
    // card.
    if (m_owner)
        m_owner->scheduleHideCheck();
}

} // namespace vesk
