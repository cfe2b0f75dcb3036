/*
 * Builds a fixed-height bar that mirrors the hub's selected conversation: a menu button with its
 * symbol and name, the Auto-run capsule, and buttons to start and close a conversation. Clicks go
 * to the hub or the thread; the change comes back as a signal, and refresh() reads the state anew.
 * The constructor connects the hub's signals to follow(), which moves the per-thread connections
 * to the newly selected thread and then calls refresh(). buildMenu() fills the menu each time it
 * is about to open, so it needs no updating in between.
 */
#include "Agents/AssistantPane/AssistantHeader.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/AssistantPane/AccentTile.h"
#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace vesk {

namespace {

// The Auto-run capsule: a bolt and "Auto-run", white on the accent while
// on, secondary on a faint ground while off.
class AutoRunToggle : public QAbstractButton {
public:
    explicit AutoRunToggle(QWidget *parent) : QAbstractButton(parent)
    {
        // Checkable so that refresh() can set the state with setChecked(), which does not pass
        // through nextCheckState(); paintEvent() reads it back.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(SystemFonts::system(11, QFont::Medium));
        setText(QStringLiteral("Auto-run"));
        setAccessibleName(QStringLiteral("Auto-run"));
    }
    QSize sizeHint() const override
    {
        // Left margin, bolt, gap, text, right margin: a text 50 wide gives 8 + 11 + 4 + 50 + 8 =
        // 81. The numbers go with the fixed offsets in paintEvent(), so change both together.
        return {8 + 11 + 4 + fontMetrics().horizontalAdvance(text()) + 8, 22};
    }

protected:
    // The conversation decides the state; a click only asks.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QColor fill = on ? SystemColors::accent(palette()) : SystemColors::label(palette());
        if (!on)
            fill.setAlphaF(0.06f);
        QPainterPath shape;
        const QRectF box(rect());
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(shape, fill);
        const QColor ink = on ? QColor(Qt::white) : SystemColors::secondaryLabel(palette());
        const QPixmap bolt = Symbols::pixmap(on ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"), 10, ink,
                                             devicePixelRatioF());
        painter.drawPixmap(QPointF(8, (height() - 10) / 2.0), bolt);
        painter.setPen(ink);
        painter.setFont(font());
        // The text starts at 22, after the margin of 8, the bolt of 10 and a gap of 4. In a
        // capsule 81 wide it has 59 left, enough for a text of 50 with 9 to spare.
        painter.drawText(QRectF(8 + 10 + 4, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

QToolButton *barButton(const QString &symbol, qreal points, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    // QSize takes whole numbers, so 12.5 becomes 12 here, while the symbol itself is asked for at
    // 12.5.
    button->setIconSize(QSize(int(points), int(points)));
    button->setIcon(Symbols::icon(symbol, SystemColors::secondaryLabel(parent->palette()), points));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A single ampersand in a menu text marks a shortcut letter and is not shown as such. Doubled, it
// is drawn as itself: R&D goes in as R&&D and reads R&D.
QString verbatim(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon menuIcon(const QString &symbol, const QPalette &palette)
{
    return Symbols::icon(symbol, SystemColors::label(palette), 14);
}

} // namespace

AssistantHeader::AssistantHeader(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_hub(workspace.agents())
{
    setFixedHeight(fixedHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    m_menuButton = new QToolButton(this);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; } "
                                               "QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setToolTip(QStringLiteral("Switch conversation or start one with another agent"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // The button's face is a layout of child widgets, which QToolButton's own size hint does not
    // account for, so refresh() sizes the button from this layout.
    auto *label = new QHBoxLayout(m_menuButton);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    auto *tile = new AccentTile(22, 6, 0.13f, m_menuButton);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_tileSymbol = new SymbolView(QStringLiteral("person.2"), 12, &SystemColors::accent, tile);
    m_tileSymbol->setFixedSize(13, 13);
    tileLayout->addWidget(m_tileSymbol, 0, Qt::AlignCenter);
    label->addWidget(tile);
    m_title = new QLabel(m_menuButton);
    // Without this QLabel guesses the format, and a name that looks like markup would be rendered
    // as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SystemFonts::system(13, QFont::DemiBold));
    label->addWidget(m_title);
    auto *chevron = new SymbolView(QStringLiteral("chevron.down"), 9, &SystemColors::secondaryLabel, m_menuButton);
    chevron->setFixedSize(10, 10);
    label->addWidget(chevron);
    // The children lie over the button; letting mouse events pass through them makes the button
    // itself receive the clicks.
    for (QWidget *child : {static_cast<QWidget *>(tile), static_cast<QWidget *>(m_tileSymbol),
                           static_cast<QWidget *>(m_title), static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &AssistantHeader::buildMenu);
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(4);

    m_autoRun = new AutoRunToggle(this);
    // clicked is emitted even though nextCheckState() leaves the state alone. The capsule changes
    // once autoRunChanged reaches refresh().
    connect(m_autoRun, &QAbstractButton::clicked, this, [this] {
        AgentThread *thread = m_hub.selectedThread();
        if (!thread)
            return;
        // Off at once; on only once the user agrees.
        if (thread->autoRun())
            thread->setAutoRun(false);
        else
            m_hub.confirmAutoRun(thread);
    });
    row->addWidget(m_autoRun, 0, Qt::AlignVCenter);

    m_new = barButton(QStringLiteral("square.and.pencil"), 12.5, this);
    connect(m_new, &QToolButton::clicked, this, [this] {
        if (AgentThread *thread = m_hub.selectedThread())
            m_hub.newThread(thread->profile());
    });
    row->addWidget(m_new, 0, Qt::AlignVCenter);

    m_close = barButton(QStringLiteral("xmark"), 11.5, this);
    m_close->setAccessibleName(QStringLiteral("Close conversation"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (AgentThread *thread = m_hub.selectedThread())
            m_hub.close(thread);
    });
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    connect(&m_hub, &AgentHub::threadsChanged, this, &AssistantHeader::follow);
    connect(&m_hub, &AgentHub::selectedThreadIDChanged, this, &AssistantHeader::follow);
    // The signals report later changes; the state at construction is fetched here.
    follow();
}

QList<AgentThread *> AssistantHeader::menuOrder(const QList<AgentThread *> &threads)
{
    // Sorting a copy leaves the hub's own order untouched. Newest come first, and threads with
    // equal times keep their relative order: times 10, 12, 12 come out as second, third, first.
    QList<AgentThread *> sorted = threads;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AgentThread *a, const AgentThread *b) { return a->updated() > b->updated(); });
    return sorted;
}

void AssistantHeader::follow()
{
    AgentThread *selected = m_hub.selectedThread();
    // follow() can run while the selection stays the same. Without this test it would connect
    // again, and refresh() would then run several times per signal.
    if (selected != m_shown) {
        for (const QMetaObject::Connection &c : std::as_const(m_threadConnections))
            disconnect(c);
        m_threadConnections.clear();
        m_shown = selected;
        if (selected) {
            m_threadConnections << connect(selected, &AgentThread::stateChanged, this, &AssistantHeader::refresh)
                                << connect(selected, &AgentThread::autoRunChanged, this, &AssistantHeader::refresh);
        }
    }
    refresh();
}

void AssistantHeader::refresh()
{
    AgentThread *thread = m_hub.selectedThread();
    m_tileSymbol->setName(thread ? thread->profile().symbol : QStringLiteral("person.2"));
    m_title->setText(thread ? thread->profile().name : QStringLiteral("Agents"));
    // The width follows the name, so it is fixed anew after the text is set.
    m_menuButton->setFixedSize(m_menuButton->layout()->sizeHint());

    // Hidden for an agent without the RunCode capability, and with no selection, where the test
    // stops before profile() is read.
    m_autoRun->setVisible(thread && thread->profile().has(AgentCapability::RunCode));
    m_new->setVisible(thread != nullptr);
    m_close->setVisible(thread != nullptr);
    if (!thread)
        return;
    const bool on = thread->autoRun();
    m_autoRun->setChecked(on);
    m_autoRun->setToolTip(on ? QStringLiteral("Runs R code without asking") : QStringLiteral("Asks before running R code"));
    m_autoRun->setFixedSize(m_autoRun->sizeHint());
    const QString newHelp = QStringLiteral("New conversation with ") + thread->profile().name;
    m_new->setToolTip(newHelp);
    m_new->setAccessibleName(newHelp);
    m_close->setToolTip(thread->isBusy() ? QStringLiteral("Stop and close this conversation")
                                         : QStringLiteral("Close this conversation"));
}

void AssistantHeader::buildMenu()
{
    m_menu->clear();
    const QPalette &p = palette();
    if (!m_hub.threads().isEmpty()) {
        m_menu->addSection(QStringLiteral("Conversations"));
        for (AgentThread *thread : menuOrder(m_hub.threads())) {
            // The action keeps the id and not the pointer, since the thread could be destroyed
            // while the menu is open.
            const QUuid id = thread->id();
            m_menu->addAction(menuIcon(thread->profile().symbol, p), verbatim(thread->title()), this,
                              [this, id] { m_hub.setSelectedThreadID(id); });
        }
    }
    m_menu->addSection(QStringLiteral("New Conversation"));
    // This section is there even without conversations. Each action holds its own copy of the
    // profile, so it does not depend on the hub's list.
    for (const AgentProfile &profile : m_hub.profiles()) {
        m_menu->addAction(menuIcon(profile.symbol, p), verbatim(profile.name), this,
                          [this, profile] { m_hub.newThread(profile); });
    }
    if (AgentThread *selected = m_hub.selectedThread()) {
        // Becomes null if the thread is destroyed before an action fires, which the close and
        // delete actions check. They act on the thread selected when the menu opened, not on a
        // later selection.
        const QPointer<AgentThread> target(selected);
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Show All Agents"), this, [this] { m_hub.setSelectedThreadID(std::nullopt); });
        m_menu->addAction(QStringLiteral("Close Conversation"), this, [this, target] {
            if (target)
                m_hub.close(target);
        });
        m_menu->addAction(QStringLiteral("Delete Conversation\u2026"), this, [this, target] {
            if (target)
                m_hub.confirmDelete(target);
        });
    }
    // Tested apart from the selection: with no conversation selected, the existing ones can still
    // be deleted together.
    if (!m_hub.threads().isEmpty()) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Delete All Conversations\u2026"), this, [this] { m_hub.confirmDeleteAll(); });
    }
}

} // namespace vesk
