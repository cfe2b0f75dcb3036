/*
 * Lays out one agent's card and turns clicks into conversations. A left click on the card itself
 * passes through the press and release handlers to start(), which creates a thread. A click on a
 * starter goes through its button's signal to startWith(), which creates a thread, reveals it and
 * sends the prompt. Hovering changes only the painted fill, through a flag that the enter and
 * leave handlers set before asking for a repaint.
 */
#include "Views/Assistant/AgentCard.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AccentTile.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/WrappingPolicy.h"
#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// A starter: an arrow and the wrapped prompt; the whole row takes clicks.
class StarterButton : public QAbstractButton {
public:
    StarterButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        // This text is never painted, since paintEvent() draws only the hover fill; the label
        // below shows the prompt.
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(6);
        auto *arrow = new SymbolView(QStringLiteral("arrow.turn.down.right"), 10, &SystemColors::tertiaryLabel, this);
        arrow->setFixedSize(12, 12);
        // Lets clicks fall through to the button. The label does the same, so no part of the row
        // swallows a click.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow, 0, Qt::AlignTop);
        m_label = new QLabel(text, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setFont(SystemFonts::system(12));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setSizePolicy(wrappingPolicy());
        row->addWidget(m_label, 1);
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        // The pointer is checked at paint time, so the enter and leave handlers have only to ask
        // for a repaint.
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SystemColors::label(palette());
        fill.setAlphaF(0.04f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(-3, 0, 3, 0), 4, 4);
        painter.fillPath(shape, fill);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QLabel *m_label;
};

} // namespace

AgentCard::AgentCard(Workspace &workspace, const AgentProfile &profile, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_profile(profile)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(profile.name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    // The symbol is a child of the tile and so draws over its fill. A side of 30 around a symbol
    // of 16 leaves 7 pixels on each side.
    auto *tile = new AccentTile(30, 8, 0.1f, this);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new SymbolView(profile.symbol, 15, &SystemColors::accent, tile);
    symbol->setFixedSize(16, 16);
    tileLayout->addWidget(symbol, 0, Qt::AlignCenter);
    head->addWidget(tile, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *name = new QLabel(profile.name, this);
    // Without this a QLabel guesses the format, and a name that looks like markup would be
    // rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(SystemFonts::system(13, QFont::DemiBold));
    names->addWidget(name);
    auto *tagline = new QLabel(profile.tagline, this);
    tagline->setTextFormat(Qt::PlainText);
    tagline->setWordWrap(true);
    tagline->setFont(SystemFonts::system(12));
    tagline->setSizePolicy(wrappingPolicy());
    PaneInk::follow(tagline, &SystemColors::secondaryLabel);
    names->addWidget(tagline);
    head->addLayout(names, 1);
    column->addLayout(head);

    if (!profile.starters.isEmpty()) {
        auto *starters = new QVBoxLayout;
        // The indent is the tile's 30 plus the head's spacing of 10, so the starters line up under
        // the agent's name.
        starters->setContentsMargins(40, 0, 0, 0);
        starters->setSpacing(4);
        for (const QString &text : profile.starters) {
            auto *button = new StarterButton(text, this);
            // The lambda holds its own copy of the text, because it runs long after the loop and
            // the constructor's argument are gone.
            connect(button, &QAbstractButton::clicked, this, [this, text] { startWith(text); });
            m_starters.append(button);
            starters->addWidget(button);
        }
        column->addLayout(starters);
    }
}

void AgentCard::start()
{
    // Unlike startWith(), this neither calls reveal() nor sends a message.
    m_workspace.agents().newThread(m_profile);
}

void AgentCard::startWith(const QString &starter)
{
    // Held in a local so that the later steps reach the hub without going through a member of this
    // card.
    AgentHub &hub = m_workspace.agents();
    // The gallery goes once the new conversation is selected; nothing of
    // this card is used after that.
    QPointer<AgentThread> thread = hub.newThread(m_profile);
    // With no thread there is nothing to reveal, and the starter is not sent.
    if (!thread)
        return;
    hub.reveal(thread);
    // The pointer clears itself if the thread is destroyed, so it is tested again after reveal(),
    // which runs code outside this card.
    if (thread)
        thread->send(starter, {});
}

void AgentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(m_hovering ? 0.05f : 0.03f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

void AgentCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void AgentCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void AgentCard::mousePressEvent(QMouseEvent *event)
{
    // Another button pressed in between clears the flag: left down, right down, left up is not a
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    // QWidget's own handler would ignore the press and let it travel on to the parent.
    event->accept();
}

void AgentCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The card still receives the release when the pointer has been dragged off it, so the
    // position is tested: letting go outside cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag and the event are settled before start(), which comes last because the new
    // conversation may take the gallery, and this card with it, away.
    m_pressed = false;
    event->accept();
    if (click)
        start();
}

} // namespace vesk
