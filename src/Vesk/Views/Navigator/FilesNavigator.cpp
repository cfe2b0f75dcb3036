/*
 * Ties a list widget to the workspace's file tree, in both directions. Clicks, keys and menus
 * change the tree or call the workspace's services; signals from the tree and the row model then
 * bring the list's selection, empty text, spinner and rename field up to date. Selection and
 * renaming are held in the tree as paths, and row numbers are looked up when needed, since they
 * shift as folders open or a filter changes. The update slots read the present state rather than a
 * change, so they can run repeatedly and from several signals.
 */
#include "Views/Navigator/FilesNavigator.h"

#include "App/Workspace.h"
#include "Panes/FileOperations.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Navigator/FileMenu.h"
#include "Views/Navigator/FileRowView.h"
#include "Views/Navigator/RenameField.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"

#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

FilesNavigator::FilesNavigator(Workspace &workspace, QWidget *parent, Clock clock)
    : FoldingRowList(parent, std::move(clock)), m_workspace(workspace), m_tree(workspace.files())
{
    setObjectName(QStringLiteral("filesNavigator"));
    m_rows = new FileListModel(m_tree, this);
    // Before the list hears of it: a single-selection list selects the row
    // after a removed current one, which would take the tree's selection
    // (a renamed or trashed item's) to whatever came next. Connected ahead
    // of the list, so the flag is up when it does.
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_removingRows = true; });
    // Direct connections run in the order they were made, so the flag is already down when
    // showSelection(), connected further on, answers the same signal.
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, [this] { m_removingRows = false; });
    list()->setObjectName(QStringLiteral("fileList"));
    list()->setAccessibleName(QStringLiteral("Files"));
    setRows(m_rows, new FileRowView(list()));
    list()->setTextElideMode(Qt::ElideMiddle);
    // Rows drag out as file URLs; nothing is dropped in.
    list()->setDragEnabled(true);
    list()->setDragDropMode(QAbstractItemView::DragOnly);
    list()->setAcceptDrops(false);
    // What the filter has not searched yet, or will not: under the list.
    m_searchNote = new QLabel(this);
    m_searchNote->setObjectName(QStringLiteral("searchNote"));
    m_searchNote->setFont(SystemFonts::system(11));
    m_searchNote->setWordWrap(true);
    m_searchNote->setContentsMargins(10, 4, 10, 6);
    m_searchNote->setTextFormat(Qt::PlainText);
    m_searchNote->hide();
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->addWidget(m_searchNote);

    m_spinner = new BusySpinner(16, this);
    // The spinner lies over the list, so clicks on it have to pass through to what is beneath.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(&m_tree, &FileTreeModel::selectionChanged, this, &FilesNavigator::showSelection);
    // After a reset the list has lost its mark, and an item that was filtered out may be back on
    // another row, so the selected path is looked up again.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FilesNavigator::showSelection);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &FilesNavigator::showSelection);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &FilesNavigator::showSelection);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FilesNavigator::updateEmptyState);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &FilesNavigator::updateEmptyState);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &FilesNavigator::updateEmptyState);
    connect(&m_tree, &FileTreeModel::listingChanged, this, &FilesNavigator::updateEmptyState);
    connect(&m_tree, &FileTreeModel::readFinished, this, &FilesNavigator::updateEmptyState);
    connect(m_rows, &FileListModel::searchChanged, this, &FilesNavigator::updateEmptyState);
    connect(&workspace, &Workspace::projectURLChanged, this, &FilesNavigator::followRoot);
    connect(&workspace.environment(), &EnvironmentListing::workingDirectoryChanged, this, &FilesNavigator::followRoot);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this, &FilesNavigator::followFilter);

    connect(list(), &QListView::customContextMenuRequested, this, &FilesNavigator::showFileMenu);
    connect(&m_tree, &FileTreeModel::renamingChanged, this, [this] {
        // Whether a row draws its name depends on the renaming marker, so the rows are repainted
        // along with placing the field.
        list()->viewport()->update();
        syncRenameField();
    });
    // The field sits at fixed pixels in the viewport, not in the model, so whatever can move its
    // row, scrolling included, has to place it again.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &FilesNavigator::syncRenameField);
    connect(list()->verticalScrollBar(), &QScrollBar::valueChanged, this, &FilesNavigator::syncRenameField);

    // The signals above report only later changes, so each part is brought to the present state
    // once by hand. The root is set before the selection is looked up, since the rows come from
    // it.
    m_rows->setFilter(workspace.viewState().navigatorFilter());
    followRoot();
    showSelection();
    updateEmptyState();
    syncRenameField();
}

FilesNavigator::~FilesNavigator()
{
    // Going with the tab is no end of the naming: the field comes back
    // when the tab does.
    if (m_renameField)
        m_renameField->discard();
}

// An open project wins over R's working directory, and the home folder stands in while that
// directory is empty. With a project open, a change of working directory therefore gives the same
// root again.
QString FilesNavigator::rootFolder() const
{
    if (const std::optional<QUrl> &project = m_workspace.projectURL())
        return FileTreeModel::folderKey(project->toLocalFile());
    const QString folder = m_workspace.environment().workingDirectory();
    return FileTreeModel::folderKey(folder.isEmpty() ? QDir::homePath() : folder);
}

void FilesNavigator::followRoot()
{
    m_tree.setRoot(rootFolder());
}

void FilesNavigator::followFilter()
{
    m_rows->setFilter(m_workspace.viewState().navigatorFilter());
}

QString FilesNavigator::emptyState() const
{
    if (m_rows->rowCount() > 0)
        return QString();
    // A filter says there is nothing only once the folders not opened yet
    // have been read.
    if (m_tree.isLoadingRoot() || m_rows->isSearching())
        return QStringLiteral("spinner");
    // A filter that trimmedFilter() leaves empty counts as no filter, so the text is then "Empty
    // folder".
    if (!FileTreeModel::trimmedFilter(m_workspace.viewState().navigatorFilter()).isEmpty())
        return QStringLiteral("No matches");
    return QStringLiteral("Empty folder");
}

void FilesNavigator::updateEmptyState()
{
    const std::optional<QString> note = m_rows->searchNote();
    m_searchNote->setVisible(note.has_value());
    // This slot runs on every change of rows, so an unchanged note is left alone rather than set
    // and coloured again.
    if (note && m_searchNote->text() != *note) {
        m_searchNote->setText(*note);
        WidgetInk::setTextColor(m_searchNote, SystemColors::secondaryLabel(palette()));
    }
    const QString state = emptyState();
    m_spinner->setVisible(state == QStringLiteral("spinner"));
    // "spinner" is a marker and not a text to show, so the list's own text is cleared for it. With
    // rows present the state is empty, which clears the text and hides the spinner.
    setEmptyText(state == QStringLiteral("spinner") ? QString() : state);
}

void FilesNavigator::resizeEvent(QResizeEvent *event)
{
    FoldingRowList::resizeEvent(event);
    const QPoint centre = rect().center();
    const QSize spinner = m_spinner->sizeHint();
    // No layout places the spinner, so it is centred by hand: in a 200 by 300 widget the centre is
    // (99, 149), and a 16 by 16 spinner starts at (91, 141).
    m_spinner->setGeometry(QRect(centre - QPoint(spinner.width() / 2, spinner.height() / 2), spinner));
    m_spinner->raise();
}

// There is no range check here, so the row must exist; fold() does check, and answers nothing for
// a bad row as it does for a file.
QString FilesNavigator::rowID(int row) const
{
    return m_rows->row(row).item.path;
}

std::optional<FoldingRowList::Fold> FilesNavigator::fold(int row) const
{
    if (row < 0 || row >= m_rows->rows().size() || !m_rows->row(row).item.isDirectory)
        return std::nullopt;
    const FileRow &folder = m_rows->row(row);
    return Fold{PathText::displayName(folder.item.name()), folder.isExpanded};
}

void FilesNavigator::toggle(int row)
{
    const QString &path = m_rows->row(row).item.path;
    m_tree.setExpanded(path, !m_tree.isExpanded(path));
}

QRect FilesNavigator::chevronRect(int row, const QRect &rowRect) const
{
    return FileRowView::disclosureRect(rowRect, m_rows->row(row).depth);
}

std::optional<QString> FilesNavigator::current() const
{
    // Return belongs to the name field while a row is renamed.
    if (m_tree.renaming())
        return std::nullopt;
    return m_tree.selection();
}

void FilesNavigator::open(const QString &path)
{
    // The path is looked up again because the item may have left the tree since the row was shown;
    // then nothing happens.
    const std::optional<FileItem> item = m_tree.item(path);
    if (!item)
        return;
    if (item->isDirectory)
        m_tree.setExpanded(item->path, !m_tree.isExpanded(item->path));
    else
        m_workspace.documents().open(item->url(), false);
}

// True means the key is used up; false leaves it to the list. While a row is being renamed no key
// is taken, so Delete and the arrows cannot act on the file.
bool FilesNavigator::takeKey(const QKeyEvent &key)
{
    if (m_tree.renaming())
        return false;
    const std::optional<QString> &selection = m_tree.selection();
    // Backspace stays the list's own.
    if (key.matches(QKeySequence::Delete)) {
        if (!selection)
            return false;
        // Tested ahead of the modifier check because a platform's delete shortcut can itself
        // include a modifier.
        m_workspace.fileOperations().moveToTrash(*selection);
        return true;
    }
    if (!isUnmodified(key))
        return false;
    switch (key.key()) {
    case Qt::Key_Right: {
        if (!selection)
            return false;
        const std::optional<FileItem> item = m_tree.item(*selection);
        // Right only opens a closed folder; on a file or an open folder the key is passed on.
        if (!item || !item->isDirectory || m_tree.isExpanded(item->path))
            return false;
        m_tree.setExpanded(item->path, true);
        return true;
    }
    case Qt::Key_Left: {
        if (!selection)
            return false;
        // Left works in two steps: on an open folder the first press closes it, and the next
        // selects its parent. An item whose parent the tree does not list leaves the key to the
        // list.
        if (m_tree.isExpanded(*selection)) {
            m_tree.setExpanded(*selection, false);
            return true;
        }
        const QString parent = PathText::deletingLastComponent(FileTreeModel::folderKey(*selection));
        if (const std::optional<FileItem> folder = m_tree.item(parent)) {
            m_tree.setSelection(folder->path);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

bool FilesNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list()->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &FilesNavigator::syncRenameField);
    return FoldingRowList::eventFilter(watched, event);
}

void FilesNavigator::showSelection()
{
    const std::optional<QString> &selection = m_tree.selection();
    // A selected item without a row, such as one hidden by the filter, gives -1 and clears only
    // the list's mark. The tree keeps the path, so the mark returns with the row.
    showRow(selection ? m_rows->indexOf(*selection) : -1);
}

void FilesNavigator::picked(int row)
{
    if (!m_removingRows)
        m_tree.setSelection(m_rows->row(row).item.path);
}

} // namespace vesk

namespace vesk {

// Safe to call at any time: it first takes away a field that no longer fits the marker, then makes
// or places the one that does.
void FilesNavigator::syncRenameField()
{
    const std::optional<QString> &renaming = m_tree.renaming();
    if (m_renameField && (!renaming || m_renameField->path() != *renaming)) {
        // Read before hiding, because a hidden widget loses the focus.
        const bool hadFocus = m_renameField->hasFocus();
        m_renameField->discard();
        m_renameField->hide();
        // This can be reached from within the field's own event handling, so it is deleted only
        // once control is back in the event loop.
        m_renameField->deleteLater();
        // The guarded pointer would stay set until that deletion, and the steps below would take
        // the old field for the new one.
        m_renameField = nullptr;
        if (hadFocus)
            list()->setFocus(Qt::OtherFocusReason);
    }
    if (!renaming)
        return;
    const int row = m_rows->indexOf(*renaming);
    // Until the new listing holds the item, or while a filter hides it.
    if (row < 0) {
        if (m_renameField)
            m_renameField->hide();
        return;
    }
    const QModelIndex index = m_rows->index(row);
    const FileRow &shown = m_rows->row(row);
    const bool made = !m_renameField;
    if (made) {
        m_renameField = new RenameField(m_workspace, shown.item.path, shown.item.isDirectory, list()->viewport());
        // Scrolls before measuring, so visualRect() gives the final place. The scroll bar's signal
        // may call this method again from here; the field is already stored by then, so the inner
        // call places it and makes no second one.
        list()->scrollTo(index);
    }
    const QRect name = FileRowView::nameRect(list()->visualRect(index), shown.depth);
    // Three pixels are added on the left only: a name starting at 44 gets a field starting at 41,
    // with the right edge unchanged.
    m_renameField->setGeometry(name.adjusted(-3, 0, 0, 0));
    m_renameField->show();
    // Focus is given once, on making the field; taking it at each later placing would pull it from
    // wherever the user has gone.
    if (made)
        m_renameField->setFocus(Qt::OtherFocusReason);
}

RenameField *FilesNavigator::renameField() const
{
    return m_renameField.data();
}

QMenu *FilesNavigator::fileMenu(const std::optional<QString> &path)
{
    // The navigator is the parent, so a menu its caller has not deleted goes with it at the
    // latest.
    return new FileMenu(m_workspace, path, this);
}

void FilesNavigator::showFileMenu(const QPoint &at)
{
    const QModelIndex index = list()->indexAt(at);
    // A click below the last row has no valid index and asks for the menu of empty space.
    const std::optional<QString> path =
        index.isValid() ? std::optional<QString>(m_rows->row(index.row()).item.path) : std::nullopt;
    QMenu *menu = fileMenu(path);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        // An empty menu is never shown, so it would never close and delete itself.
        delete menu;
        return;
    }
    // popup() returns at once, so the menu outlives this call and relies on WA_DeleteOnClose. The
    // position is in viewport coordinates, hence the mapping from the viewport.
    menu->popup(list()->viewport()->mapToGlobal(at));
}

} // namespace vesk
