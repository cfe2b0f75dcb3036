/*
 * Shows the workspace's objects as a tree and keeps selection, hover card and focus in step with
 * the listing. A replaced listing or a new filter resets the model, while a list of changes is
 * applied in place, so that the selection can follow its object. Hovering writes the focused
 * object to the shared view state, whose signal comes back through relationsChanged() and reaches
 * the delegate. Whichever way an object is opened, by mouse or by key, it ends in
 * ObjectMenu::open().
 */
#include "Views/Navigator/WorkspaceNavigator.h"

#include "App/Workspace.h"
#include "R/RLiteral.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Hover/RowHoverCards.h"
#include "Views/Navigator/ObjectListView.h"
#include "Views/Navigator/ObjectMenu.h"
#include "Views/Navigator/WorkspaceObjectDelegate.h"
#include "Views/Navigator/WorkspaceObjectModel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

WorkspaceNavigator::WorkspaceNavigator(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    m_cards = new RowHoverCards(workspace, this);
    setObjectName(QStringLiteral("workspaceNavigator"));
    m_model = new WorkspaceObjectModel(this);
    m_delegate = new WorkspaceObjectDelegate(this);
    auto *list = new ObjectListView(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("objectList"));
    m_list->setAccessibleName(QStringLiteral("Objects"));
    // Before the view's own: Qt's list moves a single selection to the
    // neighbour of a removed row, whose Return would then open another
    // object. The selection is the object's: it goes with the object.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                const QModelIndex current = m_list->currentIndex();
                // Climbs from the current row through its parents, because removing a parent takes
                // the current row along although only the parent lies between first and last.
                for (QModelIndex at = current; at.isValid(); at = at.parent()) {
                    if (at.parent() == parent && at.row() >= first && at.row() <= last) {
                        // Noted while the index still holds. The two flags serve different
                        // readers: m_removedCurrent the rowsRemoved handler below,
                        // m_removedSelection the handler that applies the changes.
                        m_removedSelection = current.isValid() && m_list->selectionModel()->isSelected(current);
                        m_removedCurrent = true;
                        return;
                    }
                }
            });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!std::exchange(m_removedCurrent, false))
            return;
        // Drops the current index along with the selection, and with it the neighbour the view has
        // just moved to.
        m_list->selectionModel()->clear();
    });
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(14);
    m_list->setExpandsOnDoubleClick(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setAcceptDrops(false);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Keys arrive at the list but mouse events at its viewport, so the filter watches both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_emptyLine = new QLabel(this);
    m_emptyLine->setObjectName(QStringLiteral("emptyState"));
    m_emptyLine->setFont(SystemFonts::system(12));
    m_emptyLine->setContentsMargins(14, 10, 14, 10);
    m_emptyLine->setWordWrap(true);
    m_emptyLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The style sheet holds the colour as fixed text, which does not follow the palette;
    // changeEvent() writes it again.
    m_emptyLine->setStyleSheet(QStringLiteral("color: %1;").arg(SystemColors::secondaryLabel(palette()).name()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_emptyLine);
    layout->addWidget(m_list, 1);

    connect(m_list, &QTreeView::doubleClicked, this, &WorkspaceNavigator::open);
    // The first function tells whether a row can be opened, the second opens it. Rows that are not
    // objects are refused.
    list->setOpener(
        [this](const QModelIndex &index) {
            return index.isValid() && m_model->rowKind(index) == WorkspaceObjectModel::RowKind::Object;
        },
        [this](const QModelIndex &index) { open(index); });
    connect(m_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        if (ObjectMenu *menu = menuAt(m_list->indexAt(at)))
            menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // A reset leaves a tree view with all rows collapsed, so the groups are opened again. Without
    // rows the range is 0 to -1 and the loop does not run.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { expandGroups(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Only top-level rows are groups; rows added beneath one need no expanding here.
        if (!parent.isValid())
            expandGroups(first, last);
    });
    connect(&workspace.environment(), &EnvironmentListing::environmentReplaced, this, &WorkspaceNavigator::reset);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this, &WorkspaceNavigator::reset);
    connect(&workspace.environment(), &EnvironmentListing::environmentChangesApplied, this, [this](const QList<REnvChange> &changes) {
        // Read before apply(), during which the selected row may be removed and the selection
        // cleared by the handlers above.
        const std::optional<QString> selected = selectedName();
        m_model->apply(m_workspace.environment().objects(), changes);
        // An object whose row moved (to another group) stays selected; one
        // that R removed leaves nothing selected.
        if (std::exchange(m_removedSelection, false) && selected) {
            const QModelIndex moved = m_model->indexOf(*selected);
            if (moved.isValid())
                m_list->selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect);
        }
    });
    // Connected apart from the changes themselves: the empty line and the relations depend on the
    // listing, however it came to change.
    connect(&workspace.environment(), &EnvironmentListing::environmentChanged, this, [this] {
        showEmptyLine();
        relationsChanged();
    });
    connect(&workspace.viewState(), &WorkspaceViewState::focusedObjectChanged, this,
            &WorkspaceNavigator::relationsChanged);
    connect(&workspace.session(), &RSession::statusChanged, this, &WorkspaceNavigator::showEmptyLine);
    // The delegate paints the rows but is no widget, so each step of its transition has to repaint
    // the viewport.
    connect(m_delegate->transition(), &RelationsTransition::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    // The signals tell only of changes from now on, so the present state is fetched by hand.
    reset();
    showEmptyLine();
    relationsChanged();
}

// Qt keeps the current row and the selection apart, and a row can be current without being
// selected. Only an object row that is both gives a name.
std::optional<QString> WorkspaceNavigator::selectedName() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current)
        || m_model->rowKind(current) != WorkspaceObjectModel::RowKind::Object)
        return std::nullopt;
    const REnvObject *object = m_model->object(current);
    return object ? std::optional<QString>(object->name) : std::nullopt;
}

// Forgets a removal noted earlier, so that the next list of changes does not select anything on
// its account. The model is then filled from the whole listing and the present filter.
void WorkspaceNavigator::reset()
{
    m_removedSelection = false;
    m_model->reset(m_workspace.environment().objects(), m_workspace.viewState().navigatorFilter());
}

// Both ends are included, as in the model's rowsInserted signal.
void WorkspaceNavigator::expandGroups(int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_list->setExpanded(m_model->index(row, 0), true);
}

// Swaps the line and the list, so that one of the two is shown. The whole listing decides, not the
// filter: a filter that matches nothing shows an empty list rather than this line.
void WorkspaceNavigator::showEmptyLine()
{
    const bool empty = m_workspace.environment().objects().isEmpty();
    using Kind = RSession::Status::Kind;
    const Kind kind = m_workspace.session().status().kind();
    const bool running = kind == Kind::Debugging || kind == Kind::Idle || kind == Kind::Busy
                         || kind == Kind::WaitingForInput;
    // Set even while the line is hidden, so the words already fit the session's state when the
    // last object goes.
    m_emptyLine->setText(running ? QStringLiteral("Objects you create appear here.")
                                 : QStringLiteral("R is not running."));
    m_emptyLine->setVisible(empty);
    m_list->setVisible(!empty);
}

void WorkspaceNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // After the palette has reached every widget: setting one while it
    // travels would stop it short.
    if (event->type() == QEvent::PaletteChange && m_emptyLine)
        QTimer::singleShot(0, this, [this] {
            // Runs once control is back in the event loop; with the navigator as its context, the
            // call is dropped if the navigator has gone by then.
            m_emptyLine->setStyleSheet(QStringLiteral("color: %1;").arg(SystemColors::secondaryLabel(palette()).name()));
        });
}

// Also the answer to a focus set elsewhere, such as on the map, so the rows here follow it.
void WorkspaceNavigator::relationsChanged()
{
    m_delegate->setRelations(ObjectRelations::of(m_workspace));
}

// Tracks two things that can change separately: the row the card belongs to and the object in
// focus. Moving from a data frame to one of its columns replaces the card and clears the focus, as
// a column is no object. An invalid index ends both.
void WorkspaceNavigator::hover(const QModelIndex &index)
{
    // The card follows object rows and column rows; a column's card names
    // its data frame, as R source, as the qualifier.
    std::optional<std::pair<QString, std::optional<QString>>> cardRow;
    if (index.isValid()) {
        const WorkspaceObjectModel::RowKind kind = m_model->rowKind(index);
        const REnvObject *owner = m_model->object(index);
        if (kind == WorkspaceObjectModel::RowKind::Object && owner)
            cardRow = std::pair(owner->name, std::optional<QString>());
        else if (kind == WorkspaceObjectModel::RowKind::Column && owner && m_model->column(index))
            cardRow = std::pair(m_model->column(index)->name, std::optional<QString>(RLiteral::name(owner->name)));
    }
    // Name and qualifier together identify the row, so moving within it does nothing, while a
    // column x in one data frame differs from an x in another.
    if (cardRow != m_cardRow) {
        if (m_cardRow)
            m_cards->leave();
        m_cardRow = cardRow;
        if (cardRow) {
            // The item's rectangle starts after its indentation; the card is given the full row
            // instead, from x = 0 to the viewport's width, in screen coordinates.
            const QRect item = m_list->visualRect(index);
            const QRect row(QPoint(0, item.y()), QSize(m_list->viewport()->width(), item.height()));
            m_cards->enter(cardRow->first, cardRow->second,
                           QRect(m_list->viewport()->mapToGlobal(row.topLeft()), row.size()));
        }
    }
    const REnvObject *object = index.isValid() && m_model->rowKind(index) == WorkspaceObjectModel::RowKind::Object
                                   ? m_model->object(index)
                                   : nullptr;
    const std::optional<QString> name = object ? std::optional<QString>(object->name) : std::nullopt;
    // Moving between two columns stops here: the card has changed, but neither row is an object,
    // so the focus stays as it is.
    if (name == m_hovered)
        return;
    WorkspaceViewState &view = m_workspace.viewState();
    // The focus is cleared only while it still names the row left: the map
    // or another row may have taken it meanwhile.
    if (m_hovered && view.focusedObject() == m_hovered)
        view.setFocusedObject(std::nullopt);
    m_hovered = name;
    if (name)
        view.setFocusedObject(name);
}

// Checks the row itself because double clicks arrive for every kind of row.
void WorkspaceNavigator::open(const QModelIndex &index)
{
    if (!index.isValid() || m_model->rowKind(index) != WorkspaceObjectModel::RowKind::Object)
        return;
    if (const REnvObject *object = m_model->object(index))
        ObjectMenu::open(m_workspace, *object);
}

// Gives null for anything but an object row, and then leaves the last menu alone. Otherwise that
// menu is deleted first, so a pointer from an earlier call must not be kept.
ObjectMenu *WorkspaceNavigator::menuAt(const QModelIndex &index)
{
    if (!index.isValid() || m_model->rowKind(index) != WorkspaceObjectModel::RowKind::Object)
        return nullptr;
    const REnvObject *object = m_model->object(index);
    if (!object)
        return nullptr;
    delete m_menu;
    m_menu = new ObjectMenu(m_workspace, *object, this);
    return m_menu;
}

bool WorkspaceNavigator::eventFilter(QObject *watched, QEvent *event)
{
    // Hovering only watches: these events fall through to the base class and still reach the view.
    // Leaving counts as hovering over no row.
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove)
            hover(m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        else if (event->type() == QEvent::Leave)
            hover(QModelIndex());
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The selected name, looked up in the whole listing: a removed
            // object's selection opens nothing and lets the key pass.
            const REnvObject *selected = m_model->object(m_list->currentIndex());
            // A current row that is not selected opens nothing. On a column's row, object() gives
            // the data frame it belongs to, so Return opens that, whereas a double click there
            // does nothing.
            if (!selected || !m_list->selectionModel()->isSelected(m_list->currentIndex()))
                return false;
            // Copied, so the search through the listing no longer depends on the model's object.
            const QString name = selected->name;
            for (const REnvObject &object : m_workspace.environment().objects()) {
                if (object.name == name) {
                    ObjectMenu::open(m_workspace, object);
                    // Consumes the key, so the view does not act on the same Return again.
                    return true;
                }
            }
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
