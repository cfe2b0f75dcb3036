/*
 * Keeps a scrolling row of tab widgets in step with the document store, with buttons beside it to
 * scroll and to make new documents. The store decides order and selection: its signals run
 * syncTabs() and syncSelection(), which only bring the widgets into line. m_tabs finds a widget by
 * item id, while m_order keeps the ids as last synced, since the hash has no order of its own.
 * Hover is the bar's own state, fed by the tabs' signals. Scrolling to the selected tab waits for
 * a zero timer, because tab geometry is right only after the layout has run.
 */
#include "Views/Documents/DocumentTabBar.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "Documents/DocumentTemplates.h"
#include "Panes/DocumentStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Views/Documents/DocumentTab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace vesk {

namespace {

// Wheel turns scroll the row of tabs sideways.
class TabScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // A sideways delta wins over a vertical one, so both a plain wheel and a sideways swipe move
    // the row. A wheel notch of -120 raises the value by 60 pixels, towards the right; the scroll
    // bar clamps values outside its range.
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (delta.x() ? delta.x() : delta.y()) / 2);
        event->accept();
    }
};

} // namespace

DocumentTabBar::DocumentTabBar(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_documents(workspace.documents())
{
    setFixedHeight(barHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 0);
    outer->setSpacing(0);

    m_scroll = new TabScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills the viewport while the tabs fit and otherwise keeps its minimum width, which
    // is what gives the hidden scroll bar a range to work with.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(8, 5, 8, 5);
    m_row->setSpacing(2);
    // This stretch takes the spare width so that few tabs stay at the left. syncTabs() inserts
    // tabs before it, so it must remain the last item.
    m_row->addStretch(1);
    m_scroll->setWidget(strip);
    m_scroll->viewport()->installEventFilter(this);

    const auto arrow = [this](const QString &name) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFixedSize(20, 22);
        button->setIconSize(QSize(11, 11));
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        return button;
    };
    m_back = arrow(QStringLiteral("Scroll tabs left"));
    m_forward = arrow(QStringLiteral("Scroll tabs right"));
    connect(m_back, &QToolButton::clicked, this, [this] { step(false); });
    connect(m_forward, &QToolButton::clicked, this, [this] { step(true); });
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // The range changes when tabs or the strip change width, the value when the row scrolls;
    // either can alter which arrows are shown or enabled.
    connect(bar, &QScrollBar::rangeChanged, this, &DocumentTabBar::updateOverflow);
    connect(bar, &QScrollBar::valueChanged, this, &DocumentTabBar::updateOverflow);
    outer->addWidget(m_back);
    outer->addWidget(m_scroll, 1);
    outer->addWidget(m_forward);

    m_new = new QToolButton(this);
    m_new->setAutoRaise(true);
    m_new->setFixedSize(26, 22);
    m_new->setIconSize(QSize(14, 14));
    m_new->setToolTip(KeyBindings::withShortcut(QStringLiteral("New script"), KeyCommand::newScript));
    m_new->setAccessibleName(QStringLiteral("New document"));
    // With a delayed popup a short click still emits clicked, which makes a plain script, and only
    // holding the button opens the menu.
    m_new->setPopupMode(QToolButton::DelayedPopup);
    m_new->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_newMenu = new QMenu(m_new);
    m_newMenu->addAction(QStringLiteral("R Script"), this, [this] { newDocument(QString(), std::nullopt); });
    m_newMenu->addAction(QStringLiteral("R Markdown"), this,
                         [this] { newDocument(DocumentTemplates::rMarkdown(), QString(DocumentTemplates::rMarkdownName)); });
    m_newMenu->addAction(QStringLiteral("Quarto Document"), this,
                         [this] { newDocument(DocumentTemplates::quarto(), QString(DocumentTemplates::quartoName)); });
    m_newMenu->addSeparator();
    m_newMenu->addAction(QStringLiteral("Open\u2026"), this, [this] { m_documents.openPanel(); });
    m_new->setMenu(m_newMenu);
    connect(m_new, &QToolButton::clicked, this, [this] { newDocument(QString(), std::nullopt); });
    // The menu also opens on a right click.
    m_new->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_new, &QToolButton::customContextMenuRequested, this,
            [this] { m_newMenu->popup(m_new->mapToGlobal(QPoint(0, m_new->height()))); });
    outer->addWidget(m_new);

    updateColors();
    connect(&m_documents, &DocumentStore::itemsChanged, this, &DocumentTabBar::syncTabs);
    connect(&m_documents, &DocumentStore::selectedIDChanged, this, &DocumentTabBar::syncSelection);
    // Items already open before the connections were made get their tabs here; the call ends in
    // syncSelection(), so the selection is taken over too.
    syncTabs();
}

// Follows m_order, because iterating the hash would give the tabs in no useful order.
QList<DocumentTab *> DocumentTabBar::tabs() const
{
    QList<DocumentTab *> out;
    for (const QUuid &id : m_order)
        out.append(m_tabs.value(id));
    return out;
}

// Null when no tab has this id.
DocumentTab *DocumentTabBar::tab(const QUuid &id) const
{
    return m_tabs.value(id);
}

// Without a name the new document keeps whatever suggested name newScript() left it with.
void DocumentTabBar::newDocument(const QString &text, const std::optional<QString> &name)
{
    const std::shared_ptr<EditorDocument> document = m_documents.newScript(text, CodeLanguage::r, std::nullopt);
    if (name)
        document->setSuggestedName(name);
}

// Works in three passes: drop tabs whose item is gone, create those missing, then put all of them
// in the store's order. Widgets of items that stay open are reused, so their state survives a
// reorder.
void DocumentTabBar::syncTabs()
{
    QList<QUuid> order;
    for (const OpenItem &item : m_documents.items())
        order.append(item.id());
    // Closed tabs go later: a tab may be closing itself from its own button.
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (!order.contains(it.key())) {
            it.value()->hide();
            m_row->removeWidget(it.value());
            it.value()->deleteLater();
            // erase() returns the next entry, so the iterator must not be advanced again in this
            // branch.
            it = m_tabs.erase(it);
        } else {
            ++it;
        }
    }
    for (const OpenItem &item : m_documents.items()) {
        if (m_tabs.contains(item.id()))
            continue;
        auto *tab = new DocumentTab(m_documents, item, m_row->parentWidget());
        // The id is copied into the handlers, so they hold no pointer to a tab that may be deleted
        // later.
        const QUuid id = item.id();
        connect(tab, &DocumentTab::entered, this, [this, id] { hover(id); });
        connect(tab, &DocumentTab::left, this, [this, id] { unhover(id); });
        m_tabs.insert(id, tab);
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        DocumentTab *tab = m_tabs.value(order[i]);
        // Each tab is taken out and put back at its index in the order. Tabs end up at 0 to n-1
        // and the stretch is pushed behind them.
        m_row->removeWidget(tab);
        m_row->insertWidget(int(i), tab);
        tab->show();
    }
    m_order = order;
    syncSelection();
}

void DocumentTabBar::syncSelection()
{
    // With nothing selected the optional is empty and equals no key, so every tab is deselected.
    const std::optional<QUuid> &selected = m_documents.selectedID();
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
        it.value()->setSelected(selected == it.key());
    syncHover();
    // Once the row has its new layout.
    QTimer::singleShot(0, this, &DocumentTabBar::keepCurrentInView);
}

QWidget *DocumentTabBar::viewport() const
{
    return m_scroll->viewport();
}

// Reads the selection when the timer fires, not when it was set, so several queued calls all aim
// at the current tab. The margin of 8 matches the strip's side margins.
void DocumentTabBar::keepCurrentInView()
{
    const std::optional<QUuid> &selected = m_documents.selectedID();
    if (DocumentTab *tab = selected ? m_tabs.value(*selected) : nullptr)
        m_scroll->ensureWidgetVisible(tab, 8, 0);
}

// A maximum above zero means the row is wider than the viewport. At either end the arrow pointing
// there stays visible but is disabled.
void DocumentTabBar::updateOverflow()
{
    const QScrollBar *bar = m_scroll->horizontalScrollBar();
    const bool overflows = bar->maximum() > 0;
    m_back->setVisible(overflows);
    m_forward->setVisible(overflows);
    m_back->setEnabled(bar->value() > bar->minimum());
    m_forward->setEnabled(bar->value() < bar->maximum());
}

// Moves by one tab, not by a page. The search starts at the left end going forward and at the
// right end going back, so the first match is the nearest tab cut or hidden on that side.
void DocumentTabBar::step(bool forward)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const int left = bar->value();
    const int right = left + m_scroll->viewport()->width();
    const QList<DocumentTab *> row = tabs();
    if (forward) {
        for (DocumentTab *tab : row) {
            if (tab && tab->geometry().right() + 8 > right) {
                // QRect::right() is the last pixel inside the tab, so 9 leaves a gap of 8 after
                // it. With a 300 pixel viewport at 0 and a tab ending at 310, the value becomes
                // 19; the visible edge is then 319, and 318 no longer exceeds it, so the next step
                // picks the next tab.
                bar->setValue(tab->geometry().right() + 9 - m_scroll->viewport()->width());
                return;
            }
        }
        bar->setValue(bar->maximum());
    } else {
        for (qsizetype i = row.size() - 1; i >= 0; --i) {
            if (row[i] && row[i]->geometry().left() - 8 < left) {
                // A tab starting at 60 sets the value to 52. The comparison is strict, so the next
                // step back passes over this tab.
                bar->setValue(row[i]->geometry().left() - 8);
                return;
            }
        }
        bar->setValue(bar->minimum());
    }
}

bool DocumentTabBar::eventFilter(QObject *watched, QEvent *event)
{
    // A narrower strip keeps the current tab whole.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &DocumentTabBar::keepCurrentInView);
    // The resize is only observed; the viewport still has to receive it.
    return QWidget::eventFilter(watched, event);
}

void DocumentTabBar::syncHover()
{
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
        it.value()->setHovered(m_hovered == it.key());
}

void DocumentTabBar::hover(const QUuid &id)
{
    m_hovered = id;
    syncHover();
}

void DocumentTabBar::unhover(const QUuid &id)
{
    // Leaving one tab after entering its neighbour keeps the neighbour.
    if (m_hovered == id)
        m_hovered.reset();
    // Runs even when the id did not match, which changes nothing as the hovered id is the same.
    syncHover();
}

// The icons are made in a fixed colour, so they have to be made again whenever the palette
// changes.
void DocumentTabBar::updateColors()
{
    m_new->setIcon(Symbols::icon(QStringLiteral("plus"), SystemColors::secondaryLabel(palette()), 14));
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), SystemColors::secondaryLabel(palette()), 11));
    m_forward->setIcon(Symbols::icon(QStringLiteral("chevron.right"), SystemColors::secondaryLabel(palette()), 11));
}

void DocumentTabBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateColors();
}

} // namespace vesk
