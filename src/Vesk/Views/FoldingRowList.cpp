/*
 * Lays one list view out with a label over it and turns its mouse, key and selection events into
 * the virtual calls a derived pane answers. A double click or Return leads to activate(), which
 * drops quick repeats and then calls open(); a press on a chevron leads to toggle() and goes no
 * further. Selection runs both ways: showRow() sets it for the pane, listSelectionChanged()
 * reports the user's choice through picked(), and m_showingRow keeps the first from being taken
 * for the second. A pane calls setRows() once its model exists, since the selection is listened to
 * only from then on.
 */
#include "Views/FoldingRowList.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/ListSelection.h"
#include "Views/RowActionsListView.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The timer starts at the first call, so that call gives about 0 and later ones the milliseconds
// since. Only differences between two values mean anything.
qint64 monotonicNow()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

// An empty clock falls back to monotonicNow(); a caller's own clock lets the repeat guard be
// driven by hand.
FoldingRowList::FoldingRowList(QWidget *parent, Clock clock)
    : QWidget(parent), m_clock(clock ? std::move(clock) : Clock(&monotonicNow))
{
    auto *list = new RowActionsListView(this);
    m_list = list;
    // A folding row's chevron, for assistive technology: its row's action.
    list->setRowActions({[this](const QModelIndex &index) {
                             // fold() and toggle() belong to the derived class, so these callbacks
                             // must not run before its constructor is through.
                             const std::optional<Fold> folding = fold(index.row());
                             if (!folding)
                                 return QStringList();
                             return QStringList{(folding->open ? QStringLiteral("Collapse ") : QStringLiteral("Expand "))
                                                + folding->name};
                         },
                         [this](const QModelIndex &index, const QString &) {
                             // Asked again here: the rows may have changed since the action was
                             // offered, and toggle() is for folding rows only.
                             if (fold(index.row()))
                                 toggle(index.row());
                         },
                         [this](const QModelIndex &index) -> std::optional<bool> {
                             const std::optional<Fold> folding = fold(index.row());
                             return folding ? std::optional<bool>(folding->open) : std::nullopt;
                         }});
    // Qt then takes one item's size for all of them, so a delegate used here must give every row
    // the same height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Both are watched because Qt delivers key presses to the list itself but mouse events to its
    // viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_emptyText = new QLabel(this);
    m_emptyText->setObjectName(QStringLiteral("emptyState"));
    m_emptyText->setFont(SystemFonts::system(12));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setTextFormat(Qt::PlainText);
    // The label lies over the list, so without this it would take the clicks and context menu
    // requests meant for the list.
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyText->hide();

    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            activate(rowID(index.row()));
    });
}

void FoldingRowList::setRows(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    // setModel() gives the view a new selection model, so the connection below has to come after
    // it.
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FoldingRowList::listSelectionChanged);
}

void FoldingRowList::activate(const QString &rowID)
{
    const qint64 now = m_clock();
    // With the guard at 400, a row activated at 1000 is ignored again at 1399 and opens again at
    // 1400. An ignored activation does not renew the time, and another row's id passes at once.
    if (m_lastActivation && m_lastActivation->id == rowID && now - m_lastActivation->at < repeatGuardMs)
        return;
    // Noted before open() runs, so an activation of the same row that open() itself sets off is
    // caught by the guard too.
    m_lastActivation = Activation{rowID, now};
    open(rowID);
}

void FoldingRowList::showRow(int row)
{
    // The selection model signals during the call below, and listSelectionChanged() has to find
    // the flag set by then; otherwise the pane would get its own choice back through picked().
    m_showingRow = true;
    ListSelection::show(*m_list, row >= 0 && m_list->model() ? m_list->model()->index(row, 0) : QModelIndex());
    m_showingRow = false;
}

void FoldingRowList::listSelectionChanged()
{
    if (m_showingRow)
        return;
    // Holds one index at most, as the list is in single selection mode.
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // A row that left the list (a filter, a fold) keeps the pane's
    // selection; only the user's choice changes it.
    if (!selected.isEmpty())
        picked(selected.first().row());
}

void FoldingRowList::setEmptyText(const QString &text)
{
    m_emptyText->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        m_emptyText->setText(text);
        WidgetInk::setTextColor(m_emptyText, SystemColors::secondaryLabel(palette()));
    }
    // The label's height depends on its text, so it is placed anew; the null event means no real
    // resize, and the base class is not called.
    resizeEvent(nullptr);
}

bool FoldingRowList::showsEmptyText() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the pane is not on screen.
    return !m_emptyText->isHidden();
}

void FoldingRowList::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    // Leaves 20 on each side and centres the text vertically: in a pane 300 by 200, a text 40 high
    // gets x 20, y 80 and width 260. Below a width of 40 the label's width stays 0 rather than
    // going negative.
    const int width = std::max(0, this->width() - 40);
    const int height = m_emptyText->heightForWidth(width);
    m_emptyText->setGeometry(20, (this->height() - height) / 2, width, height);
    m_emptyText->raise();
}

bool FoldingRowList::isUnmodified(const QKeyEvent &key)
{
    // Qt marks keys of the number pad with KeypadModifier, so the Enter there counts as unmodified
    // as well.
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Takes mouse button events only, as the cast relies on it; eventFilter() lets no others through.
// Returns whether the event is kept from the list.
bool FoldingRowList::takeChevron(QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    // The order matters: chevronRect() is asked only about a valid row that folds. Both the rect
    // and the point are in the viewport's coordinates.
    if (!index.isValid() || !fold(index.row()) || !chevronRect(index.row(), m_list->visualRect(index)).contains(at))
        return false;
    // The chevron is a button of its own: no selection, no activation, and
    // no repeat guard, so two quick clicks fold twice.
    if (event->type() == QEvent::MouseButtonPress)
        toggle(index.row());
    // A release over the chevron toggles nothing but is used up as well, and a double click there
    // never becomes the list's doubleClicked signal, so it does not activate the row.
    return true;
}

bool FoldingRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        // The pane comes first and may use any key, Return included.
        if (takeKey(key))
            return true;
        if (isUnmodified(key) && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
            // Without a current row the key falls through to the list's own handling.
            if (const std::optional<QString> row = current()) {
                activate(*row);
                // The key counts as used even when activate() ignored it as a repeat.
                return true;
            }
        }
    }
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::MouseButtonRelease))
        return takeChevron(event);
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
