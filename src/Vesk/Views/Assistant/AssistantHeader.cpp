/*
 * Builds the bar above the conversation and keeps it in step with the agent hub. Hub signals run
 * follow(), which moves the signal connections to the newly selected thread and then calls
 * refresh(); that thread's own signals call refresh() directly. refresh() reads the current
 * selection afresh, so the button handlers only change the hub or the thread and write nothing
 * back to the widgets. The menu takes a separate path: buildMenu() fills it again whenever it is
 * about to open, using menuOrder() and menuTexts(). The small widget classes at the top size, cut
 * and draw the bar's parts.
 */
#include "Views/Assistant/AssistantHeader.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AccentTile.h"
#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/SymbolView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QHash>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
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
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(SystemFonts::system(11, QFont::Medium));
        setText(QStringLiteral("Auto-run"));
        setAccessibleName(QStringLiteral("Auto-run"));
    }
    QSize sizeHint() const override
    {
        // Must agree with paintEvent, which starts the text at 22 (8 + 10 + 4). A text 48 wide
        // gives 8 + 11 + 4 + 48 + 8 = 79, which leaves the text 57, its own width and 9 to spare.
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
        // Half the height as radius makes the ends full half circles: 11 at the hinted height of
        // 22.
        const QRectF box(rect());
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(shape, fill);
        const QColor ink = on ? QColor(Qt::white) : SystemColors::secondaryLabel(palette());
        const QPixmap bolt = Symbols::pixmap(on ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"), 10, ink,
                                             devicePixelRatioF());
        painter.drawPixmap(QPointF(8, (height() - 10) / 2.0), bolt);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(8 + 10 + 4, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The conversations button: as wide as its tile, title and chevron, and
// narrower, down to the tile and the chevron, where the header has no more
// room; the title gives way.
class MenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // QToolButton measures only its own text and icon, and this button's content sits in a child
    // layout instead, so the layout has to answer. The base class answers while there is no
    // layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QToolButton::minimumSizeHint();
    }
};

// The title, cut with an ellipsis at the width it is given.
class TitleLabel : public QLabel {
public:
    explicit TitleLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString &fullText() const { return m_full; }
    void setFullText(const QString &text)
    {
        if (text == m_full)
            return;
        m_full = text;
        // Whole at once; cut to the width the layout then gives it, which
        // may be the width it has now.
        setText(m_full);
        // The size hint follows m_full, so the layout above has to ask for it again.
        updateGeometry();
        // A new title that leaves the width unchanged brings no resizeEvent, so the cut is made
        // again from the event loop, after the pending layout. With `this` as context the call is
        // dropped if the label is destroyed first.
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
    // Measured from the whole title, not the text shown. Otherwise a title once cut would ask only
    // for its cut width and would not grow back when room returns.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 1, fontMetrics().height()}; }
    QSize minimumSizeHint() const override
    {
        // A title shorter than the sample keeps its own width as the minimum, so the minimum never
        // exceeds the hint.
        return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("Wo\u2026"))),
                fontMetrics().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refresh();
    }

private:
    // Before its first layout the label has no width of its own yet.
    void refresh()
    {
        setText(testAttribute(Qt::WA_Resized) ? fontMetrics().elidedText(m_full, Qt::ElideRight, width()) : m_full);
    }

    QString m_full;
};

// A bar button whose symbol is drawn again in the new ink when the
// appearance changes.
class BarButton : public QToolButton {
public:
    BarButton(const QString &symbol, qreal points, QWidget *parent)
        : QToolButton(parent), m_symbol(symbol), m_points(points)
    {
        setAutoRaise(true);
        setFixedSize(24, 22);
        setIconSize(QSize(int(points), int(points)));
        setCursor(Qt::PointingHandCursor);
        refreshIcon();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The icon is a picture drawn in one fixed ink, so a new palette does not reach it until
        // refreshIcon() draws it again.
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            refreshIcon();
    }

private:
    void refreshIcon() { setIcon(Symbols::icon(m_symbol, SystemColors::secondaryLabel(palette()), m_points)); }

    QString m_symbol;
    qreal m_points;
};

QToolButton *barButton(const QString &symbol, qreal points, QWidget *parent)
{
    return new BarButton(symbol, points, parent);
}

// Menus read a single ampersand as the mark of a shortcut letter and hide it. Doubled, it is shown
// as typed: "R&D" goes in as "R&&D" and appears as "R&D".
QString verbatim(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon menuIcon(const QString &symbol, const QPalette &palette)
{
    return Symbols::icon(symbol, SystemColors::label(palette), 14);
}

// The agent's symbol with the toolbar badge's red dot at its corner.
QIcon waitingIcon(const QString &symbol, const QPalette &palette, qreal ratio)
{
    const int side = 16;
    // The canvas is sized in device pixels but drawn on in logical units: at a ratio of 2 it holds
    // 32 by 32 pixels, while the coordinates below still run from 0 to 16.
    QPixmap canvas(QSize(side, side) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 14-unit symbol sits at the lower left, covering 0 to 14 across and 2 to 16 down, which
    // leaves the upper right corner to the dot.
    painter.drawPixmap(QPointF(0, 2), Symbols::pixmap(symbol, 14, SystemColors::label(palette), ratio));
    painter.setPen(QPen(palette.color(QPalette::Window), 1));
    painter.setBrush(SystemColors::red(palette));
    // The dot spans 8.5 to 15.5 across and 0.5 to 7.5 down. Half of the 1-unit outline falls
    // outside that, so it just reaches the canvas edge at 16 and 0 without being clipped. The
    // outline in the window colour parts the dot from the symbol beneath.
    painter.drawEllipse(QRectF(side - 7.5, 0.5, 7, 7));
    painter.end();
    return QIcon(canvas);
}

} // namespace

AssistantHeader::AssistantHeader(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_hub(workspace.agents())
{
    setFixedHeight(fixedHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    m_menuButton = new MenuButton(this);
    m_menuButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; } "
                                               "QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setToolTip(QStringLiteral("Switch conversation or start one with another agent"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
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
    m_title = new TitleLabel(m_menuButton);
    m_title->setFont(SystemFonts::system(13, QFont::DemiBold));
    label->addWidget(m_title, 1);
    auto *chevron = new SymbolView(QStringLiteral("chevron.down"), 9, &SystemColors::secondaryLabel, m_menuButton);
    chevron->setFixedSize(10, 10);
    label->addWidget(chevron);
    // The children cover the button, so mouse events have to pass through them; otherwise a click
    // on the tile or the title would not open the menu.
    for (QWidget *child : {static_cast<QWidget *>(tile), static_cast<QWidget *>(m_tileSymbol),
                           static_cast<QWidget *>(m_title), static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    // Filled at the moment of opening, so titles, times and states are current and no signal has
    // to keep a closed menu up to date.
    connect(m_menu, &QMenu::aboutToShow, this, &AssistantHeader::buildMenu);
    // The title yields before the controls: the button takes what they
    // leave, up to its own width.
    row->addWidget(m_menuButton, 1, Qt::AlignVCenter | Qt::AlignLeft);
    row->addSpacing(4);

    m_autoRun = new AutoRunToggle(this);
    // The click leaves the capsule's look alone, since nextCheckState() does nothing. The thread's
    // autoRunChanged signal leads to refresh(), which sets the new state, so a declined
    // confirmation leaves nothing to undo.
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

    // Either signal may mean another selected thread, and follow() sorts out which. The direct
    // call sets the first state and has to come last, because refresh() touches the widgets
    // created above.
    connect(&m_hub, &AgentHub::threadsChanged, this, &AssistantHeader::follow);
    connect(&m_hub, &AgentHub::selectedThreadIDChanged, this, &AssistantHeader::follow);
    follow();
}

QString AssistantHeader::waitingSuffix()
{
    return QStringLiteral(" \u2014 waiting for approval");
}

QString AssistantHeader::busySuffix()
{
    return QStringLiteral(" \u2014 working");
}

// Works in three passes: times for shared titles, numbers for texts still equal, then the state.
// Two conversations titled "Plot" and last active today at 09:15 first both become "Plot · 09:15",
// then "Plot · 09:15 (1)" and "Plot · 09:15 (2)", and the second may end with the waiting suffix.
// The result has one text for each entry of `ordered`, at the same index.
QStringList AssistantHeader::menuTexts(const QList<AgentThread *> &ordered)
{
    QHash<QString, int> titles;
    for (const AgentThread *thread : ordered)
        ++titles[thread->title()];
    const QLocale locale;
    const QDate today = QDate::currentDate();
    QStringList texts;
    for (const AgentThread *thread : ordered) {
        QString text = thread->title();
        if (titles.value(thread->title()) > 1) {
            const QDateTime when = thread->updated().toLocalTime();
            // The time alone is enough for today; an older conversation shows its date as well.
            text += QStringLiteral(" \u00B7 ")
                + (when.date() == today ? locale.toString(when.time(), QLocale::ShortFormat)
                                        : locale.toString(when, QLocale::ShortFormat));
        }
        texts << text;
    }
    // Even the times may agree: a number in the order of starting then.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Collects the positions of all texts equal to this one. Once a group is numbered its
        // texts differ, so when the loop reaches a later member it finds only that one and moves
        // on.
        QList<qsizetype> same;
        for (qsizetype j = 0; j < texts.size(); ++j) {
            if (texts.at(j) == texts.at(i))
                same << j;
        }
        if (same.size() < 2)
            continue;
        // Numbered by creation, not by menu position, so activity in one of them does not by
        // itself swap their numbers. Equal creation times keep the order of the menu.
        std::stable_sort(same.begin(), same.end(),
                         [&](qsizetype a, qsizetype b) { return ordered.at(a)->created() < ordered.at(b)->created(); });
        for (qsizetype n = 0; n < same.size(); ++n)
            texts[same.at(n)] += QStringLiteral(" (%1)").arg(n + 1);
    }
    // Added after the comparison, since two equal texts with different states would otherwise pass
    // as distinct and get no number. Waiting is tested first and wins over working.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (AgentHub::waitsForApproval(*ordered.at(i)))
            texts[i] += waitingSuffix();
        else if (ordered.at(i)->isBusy())
            texts[i] += busySuffix();
    }
    return texts;
}

QList<AgentThread *> AssistantHeader::menuOrder(const QList<AgentThread *> &threads)
{
    QList<AgentThread *> sorted = threads;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AgentThread *a, const AgentThread *b) { return a->updated() > b->updated(); });
    return sorted;
}

void AssistantHeader::follow()
{
    AgentThread *selected = m_hub.selectedThread();
    if (selected != m_shown) {
        // Without this the conversation left behind would go on triggering refresh(), and coming
        // back to it would connect it a second time.
        for (const QMetaObject::Connection &c : std::as_const(m_threadConnections))
            disconnect(c);
        m_threadConnections.clear();
        // A weak pointer: if the thread is destroyed it turns null, and the next selected thread
        // counts as a change.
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
    // The cast holds because the constructor puts a TitleLabel in m_title; the header knows it
    // only as a QLabel, as the class is local to this source.
    static_cast<TitleLabel *>(m_title)->setFullText(thread ? thread->profile().name : QStringLiteral("Agents"));
    // Taken after the title is set, because the hint depends on it. The maximum keeps the stretch
    // in the row from widening the button beyond its content.
    m_menuButton->setMaximumWidth(m_menuButton->sizeHint().width());
    m_menuButton->setFixedHeight(m_menuButton->sizeHint().height());

    m_autoRun->setVisible(thread && thread->profile().has(AgentCapability::RunCode));
    m_new->setVisible(thread != nullptr);
    m_close->setVisible(thread != nullptr);
    if (!thread)
        return;
    const bool on = thread->autoRun();
    // setChecked() does not emit clicked, so showing the thread's state here cannot set off the
    // handler that changes it.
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
        const QList<AgentThread *> ordered = menuOrder(m_hub.threads());
        const QStringList texts = menuTexts(ordered);
        // `ordered` and `texts` run in parallel, so one index serves both.
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            AgentThread *thread = ordered.at(i);
            // The action keeps the id rather than the pointer, as the thread may be gone by the
            // time the entry is chosen.
            const QUuid id = thread->id();
            // A conversation that waits is marked in words as well as by
            // its dot.
            const bool waits = AgentHub::waitsForApproval(*thread);
            const QIcon icon = waits ? waitingIcon(thread->profile().symbol, p, devicePixelRatioF())
                                     : menuIcon(thread->profile().symbol, p);
            m_menu->addAction(icon, verbatim(texts.at(i)), this, [this, id] { m_hub.setSelectedThreadID(id); });
        }
    }
    m_menu->addSection(QStringLiteral("New Conversation"));
    // The profile is captured by value, so the action has its own copy however the hub's list
    // changes meanwhile.
    for (const AgentProfile &profile : m_hub.profiles()) {
        m_menu->addAction(menuIcon(profile.symbol, p), verbatim(profile.name), this,
                          [this, profile] { m_hub.newThread(profile); });
    }
    if (AgentThread *selected = m_hub.selectedThread()) {
        // Fixed when the menu is built: close and delete act on the conversation selected then,
        // even if the selection has moved since. If that thread has been destroyed the pointer is
        // null and the entries do nothing.
        const QPointer<AgentThread> target(selected);
        m_menu->addSeparator();
        // Clearing the selection brings the header back to its "Agents" title and hides the
        // controls that need a conversation.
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
    if (!m_hub.threads().isEmpty()) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Delete All Conversations\u2026"), this, [this] { m_hub.confirmDeleteAll(); });
    }
}

} // namespace vesk
