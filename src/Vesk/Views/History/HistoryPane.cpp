/*
 * Builds the history list with its filter field and insert button, and carries out what is asked
 * of an entry. A change of the filter or of the history runs refresh(), which prunes the
 * selection, refills the model, picks the list or the empty state and then calls showSelection().
 * The selection that counts is m_selection, a set of entry ids; the list's own selection is only a
 * picture of its visible part. User clicks flow from the list into the set, and refreshes flow
 * back from the set into the list, with m_restoring keeping the second from setting off the first.
 */
#include "Views/History/HistoryPane.h"

#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Views/Controls/PaneHeader.h"
#include "Views/Controls/SearchField.h"
#include "Views/Divider.h"
#include "Views/History/HistoryListModel.h"
#include "Views/History/HistoryRowDelegate.h"
#include "Views/PaneEmptyState.h"
#include "Views/RowActionsListView.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

HistoryPane::HistoryPane(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("historyPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new PaneHeader(6, this);
    QHBoxLayout *row = header->row();
    auto *search = new SearchField(QStringLiteral("magnifyingglass"), QStringLiteral("Search history"), header);
    m_filter = search->field();
    m_filter->setObjectName(QStringLiteral("historyFilter"));
    row->addWidget(search, 1);
    m_insert = new QToolButton(header);
    m_insert->setObjectName(QStringLiteral("historyInsert"));
    m_insert->setToolTip(QStringLiteral("Insert the selected entries into the script"));
    m_insert->setAccessibleName(QStringLiteral("Insert into Script"));
    m_insert->setAutoRaise(true);
    m_insert->setEnabled(false);
    row->addWidget(m_insert);
    column->addWidget(header);
    column->addWidget(new Divider(1, this));

    auto *content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_empty = new PaneEmptyState(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("No history"),
                                 QStringLiteral("Code you run appears here, newest first. Double-click an entry to put "
                                                "it back in the console."),
                                 {}, content);
    m_stack->addWidget(m_empty);
    m_model = new HistoryListModel(this);
    auto *list = new RowActionsListView(content);
    m_list = list;
    // What a double click does, offered to assistive technology.
    list->setRowActions({[](const QModelIndex &) { return QStringList{QStringLiteral("Copy to Console")}; },
                         [this](const QModelIndex &index, const QString &) {
                             copyToConsole(index.data(HistoryListModel::EntryRole).value<HistoryEntry>());
                         },
                         {}});
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new HistoryRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // The delegate gives a row one to three lines of code, so heights differ and one row's size
    // can't stand for the others.
    m_list->setUniformItemSizes(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stack->addWidget(m_list);
    column->addWidget(content, 1);

    connect(m_filter, &QLineEdit::textChanged, this, &HistoryPane::refresh);
    connect(&workspace.consoleHistory(), &ConsoleHistory::historyChanged, this, &HistoryPane::refresh);
    connect(m_insert, &QToolButton::clicked, this, [this] { insert(selected()); });
    // Only rows that changed in the list are added or taken out, so ids of entries hidden by the
    // filter stay in m_selection. With A and B selected and a filter that shows only A,
    // deselecting A leaves B selected.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &added, const QItemSelection &removed) {
                // showSelection() is writing the set into the list. Reading that back as user
                // input would make it change the set it is drawing from.
                if (m_restoring)
                    return;
                for (const QModelIndex &index : removed.indexes())
                    m_selection.remove(index.data(HistoryListModel::EntryRole).value<HistoryEntry>().id);
                for (const QModelIndex &index : added.indexes())
                    m_selection.insert(index.data(HistoryListModel::EntryRole).value<HistoryEntry>().id);
                m_insert->setEnabled(!m_selection.isEmpty());
            });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        copyToConsole(index.data(HistoryListModel::EntryRole).value<HistoryEntry>());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        // popup() returns at once, so the menu must outlive this handler; WA_DeleteOnClose frees
        // it when it closes. The position given is in viewport coordinates, hence the mapping
        // through the viewport.
        QMenu *menu = makeMenu(index.data(HistoryListModel::EntryRole).value<HistoryEntry>(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // Both need the widgets made above: paintIcons() uses the button, and refresh() the model, the
    // stack and the list's selection model.
    paintIcons();
    refresh();
}

void HistoryPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon is drawn in a colour read from the palette at that moment, so a new palette needs a
    // new icon.
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
}

void HistoryPane::paintIcons()
{
    m_insert->setIcon(Symbols::icon(QStringLiteral("text.insert"), SystemColors::secondaryLabel(palette())));
}

bool HistoryPane::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

// The order matters: ids are pruned first, then the model is refilled, and the selection is put
// back last. A model reset empties the list's selection without a selectionChanged signal, so
// m_selection comes through it intact.
void HistoryPane::refresh()
{
    const QList<HistoryEntry> &history = m_workspace.consoleHistory().history();
    // Entries that left the history leave the selection.
    QSet<QUuid> present;
    for (const HistoryEntry &entry : history)
        present.insert(entry.id);
    m_selection.intersect(present);
    m_model->setEntries(HistoryListModel::shown(history, m_filter->text()));
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
    showSelection();
}

// Rebuilds the list's selection from m_selection by looking up each visible row's id, since row
// numbers shift with every new entry or filter.
void HistoryPane::showSelection()
{
    m_restoring = true;
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (m_selection.contains(m_model->entries()[row].id))
            selection.select(index, index);
    }
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_restoring = false;
    // The handler returned early while restoring, so the button is brought up to date here. It
    // stays enabled when all selected entries are hidden by the filter.
    m_insert->setEnabled(!m_selection.isEmpty());
}

void HistoryPane::setSelection(const QSet<QUuid> &ids)
{
    m_selection = ids;
    showSelection();
}

QList<HistoryEntry> HistoryPane::selected() const
{
    QList<HistoryEntry> out;
    // Walks the history rather than the model or the set: the set has no order, and the model
    // lacks filtered entries and runs newest first. Ids that match no entry are passed over.
    for (const HistoryEntry &entry : m_workspace.consoleHistory().history()) {
        if (m_selection.contains(entry.id))
            out.append(entry);
    }
    return out;
}

QMenu *HistoryPane::makeMenu(const HistoryEntry &entry, QWidget *parent)
{
    // Each action holds its own copy of the entry, so it acts on the entry clicked even if the
    // history changes while the menu is open.
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Run"), this, guarded(this, [this, entry] {
                        m_workspace.run(entry.code, ExecOrigin::console(), std::nullopt, 1);
                    }));
    menu->addAction(QStringLiteral("Copy to Console"), this, guarded(this, [this, entry] { copyToConsole(entry); }));
    menu->addAction(QStringLiteral("Insert into Script"), this, guarded(this, [this, entry] { insert({entry}); }));
    menu->addAction(QStringLiteral("Copy"), this, [entry] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(entry.code);
    });
    return menu;
}

void HistoryPane::copyToConsole(const HistoryEntry &entry)
{
    m_workspace.consoleSession().setInput(entry.code);
    m_workspace.consoleSession().focus();
}

void HistoryPane::insert(const QList<HistoryEntry> &entries)
{
    if (entries.isEmpty())
        return;
    // The code is joined in the order given. From the button that is the order it was run in, so x
    // <- 1 and then y <- 2 arrive as two lines in that order.
    QStringList code;
    for (const HistoryEntry &entry : entries)
        code.append(entry.code);
    // The workspace adds the final line feed.
    m_workspace.insertIntoScript(code.join(QLatin1Char('\n')));
}

} // namespace vesk
