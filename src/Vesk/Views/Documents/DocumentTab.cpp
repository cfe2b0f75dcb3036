/*
 * Shows one open item as a tab and turns clicks and menu choices into calls on the document store.
 * Everything visible is worked out in refresh, which runs after a change to the document, the
 * selection, the hover state or the palette. The tab doesn't decide its own selected or hovered
 * state: it reports presses and pointer moves, and setSelected and setHovered bring the answer
 * back.
 */
#include "Views/Documents/DocumentTab.h"

#include "Keys/KeyBindings.h"
#include "Panes/DocumentStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Documents/TabDescription.h"
#include "Views/SymbolView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vesk {

namespace {

// Shared by the slot and the close button in it, so the button covers the slot exactly and the
// tab's width stays the same when dot and button change places.
constexpr int slotSide = 16;

// The slot's edited dot: a filled circle of 6 pixels.
class EditedDot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unset property reads as false, so a new slot paints nothing until refresh sets it.
        if (!property("dot").toBool())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::secondaryLabel(palette()));
        // Centred in the slot: with a side of 16, (16 - 6) / 2 = 5, so the circle runs from 5 to
        // 11 both ways.
        painter.drawEllipse(QRectF((width() - 6) / 2.0, (height() - 6) / 2.0, 6, 6));
    }
};

} // namespace

DocumentTab::DocumentTab(DocumentStore &documents, OpenItem item, QWidget *parent)
    : QWidget(parent), m_documents(documents), m_item(std::move(item))
{
    setFixedHeight(tabHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 5, 0);
    row->setSpacing(6);
    m_symbol = new SymbolView(QString(), 11, &SystemColors::secondaryLabel, this);
    row->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);

    m_slot = new EditedDot(this);
    m_slot->setFixedSize(slotSide, slotSide);
    // A child of the slot, outside the row's layout, so hiding it doesn't move the title.
    m_close = new QToolButton(m_slot);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(slotSide, slotSide);
    m_close->setIconSize(QSize(9, 9));
    m_close->setToolTip(KeyBindings::withShortcut(QStringLiteral("Close"), KeyCommand::closeTab));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 0; }"
                                          "QToolButton:hover { background: palette(midlight); }"));
    connect(m_close, &QToolButton::clicked, this, [this] { m_documents.close(m_item); });
    row->addWidget(m_slot);

    if (const std::shared_ptr<EditorDocument> &script = m_item.script()) {
        // The list deduces a single pointer type, so a signal with other parameters can't be added
        // here and needs a connect of its own.
        for (auto signal : {&EditorDocument::urlChanged, &EditorDocument::textChanged, &EditorDocument::savedTextChanged,
                            &EditorDocument::diskStateChanged, &EditorDocument::suggestedNameChanged,
                            &EditorDocument::untitledIndexChanged})
            connect(script.get(), signal, this, &DocumentTab::refresh);
    } else {
        connect(m_item.data().get(), &DataDocument::titleChanged, this, &DocumentTab::refresh);
    }
    // Gives title, icon and colours their first values; until now the labels are empty.
    refresh();
}

QString DocumentTab::title() const
{
    return m_fullTitle;
}

QString DocumentTab::shownTitle() const
{
    return m_title->text();
}

bool DocumentTab::showsCloseButton() const
{
    // The close button takes the slot first. An edited tab that is selected or under the pointer
    // therefore shows no dot, though its accessible name still says "edited".
    return m_hovered || m_selected;
}

bool DocumentTab::showsEditedMark() const
{
    return !showsCloseButton() && m_edited;
}

void DocumentTab::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh();
}

void DocumentTab::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    refresh();
}

void DocumentTab::refresh()
{
    const TabDescription::Description description = TabDescription::describe(m_item);
    // Stored before showsEditedMark is asked below, which reads it.
    m_edited = description.edited;
    m_symbol->setName(description.symbol);
    m_symbol->setInk(m_selected ? SymbolView::Ink(&SystemColors::accent) : SymbolView::Ink(&SystemColors::secondaryLabel));
    // The selected title is set in a heavier, wider font, so the cut has to be measured again with
    // this font whenever the selection changes.
    const QFont font = SystemFonts::system(12, m_selected ? QFont::Medium : QFont::Normal);
    m_title->setFont(font);
    // A long name (a file name may be 255 bytes) is cut in the middle, so
    // its extension stays; the tooltip holds all of it.
    m_fullTitle = description.title;
    m_title->setText(QFontMetrics(font).elidedText(description.title, Qt::ElideMiddle, maxTitleWidth));
    WidgetInk::setTextColor(m_title, SystemColors::label(palette()));
    m_close->setVisible(showsCloseButton());
    m_close->setIcon(Symbols::icon(QStringLiteral("xmark"), SystemColors::secondaryLabel(palette()), 9));
    // The full title, not the cut one, so a screen reader can tell apart two long names that look
    // alike.
    m_close->setAccessibleName(QStringLiteral("Close ") + description.title);
    // The slot keeps its size; only what it holds changes.
    m_slot->setProperty("dot", showsEditedMark());
    // Setting a dynamic property doesn't repaint the widget by itself.
    m_slot->update();
    setToolTip(TabDescription::helpText(m_item, QDir::homePath()));
    setAccessibleName(description.title + (description.edited ? QStringLiteral(", edited") : QString()));
    update();
}

void DocumentTab::paintEvent(QPaintEvent *)
{
    if (!m_selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    // A tab both selected and hovered gets the stronger, selected fill.
    fill.setAlphaF(m_selected ? 0.075f : 0.04f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, fill);
}

void DocumentTab::mousePressEvent(QMouseEvent *event)
{
    // Selects on the press, not the release. A right press leaves the selection alone, so the
    // context menu can act on a tab in the background.
    if (event->button() == Qt::LeftButton)
        m_documents.setSelectedID(m_item.id());
    // The base class ignores the press, so it travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

void DocumentTab::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Only reported: the hovered look changes when the receiver calls setHovered.
    emit entered();
}

void DocumentTab::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit left();
}

QStringList DocumentTab::menuTitles() const
{
    QStringList titles;
    for (TabDescription::MenuEntry entry : TabDescription::menuEntries(m_item))
        titles.append(TabDescription::menuTitle(entry));
    return titles;
}

void DocumentTab::trigger(const QString &menuTitle)
{
    using Entry = TabDescription::MenuEntry;
    // The entries act on the item even when it is closed on the way.
    const OpenItem item = m_item;
    DocumentStore &documents = m_documents;
    // The entries are worked out again at the moment of the choice, so one that stopped applying
    // while the menu was open does nothing. They are matched by title, and the first match wins,
    // so titles must differ within one item's menu.
    for (Entry entry : TabDescription::menuEntries(item)) {
        if (TabDescription::menuTitle(entry) != menuTitle)
            continue;
        // Null for a data item. All entries but close use it unchecked, so menuEntries must offer
        // those for scripts only.
        const std::shared_ptr<EditorDocument> script = item.script();
        switch (entry) {
        case Entry::close: documents.close(item); break;
        case Entry::save: documents.save(*script, false); break;
        case Entry::revertToSaved: documents.revert(script); break;
        case Entry::showInFileManager: documents.platform().showInFileManager(script->path()); break;
        case Entry::copyPath: QGuiApplication::clipboard()->setText(script->path()); break;
        }
        return;
    }
}

void DocumentTab::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu lives on the heap and deletes itself when closed. Each
    // action carries its own copy of the title for trigger.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &title : menuTitles()) {
        QAction *action = menu->addAction(title);
        connect(action, &QAction::triggered, this, [this, title] { trigger(title); });
    }
    menu->popup(event->globalPos());
}

void DocumentTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Icon and text colours are fixed values taken from the palette in refresh, so a switch
    // between light and dark needs them taken again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
