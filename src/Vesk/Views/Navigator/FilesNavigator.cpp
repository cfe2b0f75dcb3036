#include "Views/Navigator/FilesNavigator.h"

#include "Views/ListSelection.h"
#include "App/Workspace.h"
#include "Panes/FileOperations.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Navigator/FileMenu.h"
#include "Views/Navigator/FileRowView.h"
#include "Views/RowActionsListView.h"
#include "Views/Navigator/RenameField.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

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

FilesNavigator::FilesNavigator(Workspace &workspace, QWidget *parent, Clock clock)
    : QWidget(parent), m_workspace(workspace), m_tree(workspace.files()),
      m_clock(clock ? std::move(clock) : Clock(&monotonicNow))
{
    setObjectName(QStringLiteral("filesNavigator"));
    m_rows = new FileListModel(m_tree, this);
    // Before the list hears of it: a single-selection list selects the row
    // after a removed current one, which would take the tree's selection
    // (a renamed or trashed item's) to whatever came next. Connected ahead
    // of the list, so the flag is up when it does.
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_removingRows = true; });
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, [this] { m_removingRows = false; });
    auto *list = new RowActionsListView(this);
    m_list = list;
    // A folder's chevron, for assistive technology: its row's action.
    const auto folderOf = [this](const QModelIndex &index) -> const FileRow * {
        if (index.row() < 0 || index.row() >= m_rows->rows().size())
            return nullptr;
        const FileRow &row = m_rows->row(index.row());
        return row.item.isDirectory ? &row : nullptr;
    };
    list->setRowActions({[folderOf](const QModelIndex &index) {
                             const FileRow *row = folderOf(index);
                             if (!row)
                                 return QStringList();
                             return QStringList{(row->isExpanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand "))
                                                + row->item.name()};
                         },
                         [this, folderOf](const QModelIndex &index, const QString &) {
                             if (const FileRow *row = folderOf(index))
                                 m_tree.setExpanded(row->item.path, !m_tree.isExpanded(row->item.path));
                         },
                         [folderOf](const QModelIndex &index) -> std::optional<bool> {
                             const FileRow *row = folderOf(index);
                             return row ? std::optional<bool>(row->isExpanded) : std::nullopt;
                         }});
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setAccessibleName(QStringLiteral("Files"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new FileRowView(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // Rows drag out as file URLs; nothing is dropped in.
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setAcceptDrops(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    // What the filter has not searched yet, or will not.
    m_searchNote = new QLabel(this);
    m_searchNote->setObjectName(QStringLiteral("searchNote"));
    m_searchNote->setFont(SystemFonts::system(11));
    m_searchNote->setWordWrap(true);
    m_searchNote->setContentsMargins(10, 4, 10, 6);
    m_searchNote->setTextFormat(Qt::PlainText);
    m_searchNote->hide();
    layout->addWidget(m_searchNote);

    m_spinner = new BusySpinner(16, this);
    m_emptyText = new QLabel(this);
    m_emptyText->setObjectName(QStringLiteral("emptyState"));
    m_emptyText->setFont(SystemFonts::system(12));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            activate(m_rows->row(index.row()).item.path);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FilesNavigator::listSelectionChanged);
    connect(&m_tree, &FileTreeModel::selectionChanged, this, &FilesNavigator::showSelection);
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

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::customContextMenuRequested, this, &FilesNavigator::showFileMenu);
    connect(&m_tree, &FileTreeModel::renamingChanged, this, [this] {
        m_list->viewport()->update();
        syncRenameField();
    });
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &FilesNavigator::syncRenameField);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &FilesNavigator::syncRenameField);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &FilesNavigator::syncRenameField);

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
    if (!FileTreeModel::trimmedFilter(m_workspace.viewState().navigatorFilter()).isEmpty())
        return QStringLiteral("No matches");
    return QStringLiteral("Empty folder");
}

void FilesNavigator::updateEmptyState()
{
    const std::optional<QString> note = m_rows->searchNote();
    m_searchNote->setVisible(note.has_value());
    if (note && m_searchNote->text() != *note) {
        m_searchNote->setText(*note);
        WidgetInk::setTextColor(m_searchNote, SystemColors::secondaryLabel(palette()));
    }
    const QString state = emptyState();
    m_spinner->setVisible(state == QStringLiteral("spinner"));
    const bool text = !state.isEmpty() && state != QStringLiteral("spinner");
    m_emptyText->setVisible(text);
    if (text) {
        m_emptyText->setText(state);
        WidgetInk::setTextColor(m_emptyText, SystemColors::secondaryLabel(palette()));
        m_emptyText->adjustSize();
    }
    resizeEvent(nullptr);
}

void FilesNavigator::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QPoint centre = rect().center();
    const QSize spinner = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(centre - QPoint(spinner.width() / 2, spinner.height() / 2), spinner));
    const QSize text(std::min(width() - 16, m_emptyText->sizeHint().width()), m_emptyText->sizeHint().height());
    m_emptyText->setGeometry(QRect(centre - QPoint(text.width() / 2, text.height() / 2), text));
    m_spinner->raise();
    m_emptyText->raise();
}

void FilesNavigator::activate(const QString &path)
{
    const std::optional<FileItem> item = m_tree.item(path);
    if (!item)
        return;
    const qint64 now = m_clock();
    if (m_lastOpen && m_lastOpen->path == item->path && now - m_lastOpen->at < repeatGuardMs)
        return;
    m_lastOpen = Activation{item->path, now};
    if (item->isDirectory)
        m_tree.setExpanded(item->path, !m_tree.isExpanded(item->path));
    else
        m_workspace.documents().open(item->url(), false);
}

bool FilesNavigator::handleKey(int key)
{
    if (m_tree.renaming())
        return false;
    const std::optional<QString> &selection = m_tree.selection();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!selection)
            return false;
        activate(*selection);
        return true;
    case Qt::Key_Right: {
        if (!selection)
            return false;
        const std::optional<FileItem> item = m_tree.item(*selection);
        if (!item || !item->isDirectory || m_tree.isExpanded(item->path))
            return false;
        m_tree.setExpanded(item->path, true);
        return true;
    }
    case Qt::Key_Left: {
        if (!selection)
            return false;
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

bool FilesNavigator::handleChevron(QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return false;
    const FileRow &row = m_rows->row(index.row());
    if (!row.item.isDirectory || !FileRowView::disclosureRect(m_list->visualRect(index), row.depth).contains(at))
        return false;
    // The chevron is a button of its own: no selection, no activation, and
    // no repeat guard, so two quick clicks toggle twice.
    if (event->type() == QEvent::MouseButtonPress)
        m_tree.setExpanded(row.item.path, !m_tree.isExpanded(row.item.path));
    return true;
}

bool FilesNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Backspace stays the list's own.
        if (key->matches(QKeySequence::Delete)) {
            if (m_tree.renaming() || !m_tree.selection())
                return false;
            m_workspace.fileOperations().moveToTrash(*m_tree.selection());
            return true;
        }
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleKey(key->key()))
            return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &FilesNavigator::syncRenameField);
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::MouseButtonRelease))
        return handleChevron(event);
    return QWidget::eventFilter(watched, event);
}

void FilesNavigator::showSelection()
{
    const std::optional<QString> &selection = m_tree.selection();
    const int row = selection ? m_rows->indexOf(*selection) : -1;
    m_showingSelection = true;
    ListSelection::show(*m_list, row >= 0 ? m_rows->index(row) : QModelIndex());
    m_showingSelection = false;
}

void FilesNavigator::listSelectionChanged()
{
    if (m_showingSelection || m_removingRows)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // A row that scrolled out of the list by a filter keeps the tree's
    // selection; only the user's choice changes it.
    if (selected.isEmpty())
        return;
    m_tree.setSelection(m_rows->row(selected.first().row()).item.path);
}

} // namespace vesk

namespace vesk {

void FilesNavigator::syncRenameField()
{
    const std::optional<QString> &renaming = m_tree.renaming();
    if (m_renameField && (!renaming || m_renameField->path() != *renaming)) {
        const bool hadFocus = m_renameField->hasFocus();
        m_renameField->discard();
        m_renameField->hide();
        m_renameField->deleteLater();
        m_renameField = nullptr;
        if (hadFocus)
            m_list->setFocus(Qt::OtherFocusReason);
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
        m_renameField = new RenameField(m_workspace, shown.item.path, shown.item.isDirectory, m_list->viewport());
        m_list->scrollTo(index);
    }
    const QRect name = FileRowView::nameRect(m_list->visualRect(index), shown.depth);
    m_renameField->setGeometry(name.adjusted(-3, 0, 0, 0));
    m_renameField->show();
    if (made)
        m_renameField->setFocus(Qt::OtherFocusReason);
}

RenameField *FilesNavigator::renameField() const
{
    return m_renameField.data();
}

QMenu *FilesNavigator::fileMenu(const std::optional<QString> &path)
{
    return new FileMenu(m_workspace, path, this);
}

void FilesNavigator::showFileMenu(const QPoint &at)
{
    const QModelIndex index = m_list->indexAt(at);
    const std::optional<QString> path =
        index.isValid() ? std::optional<QString>(m_rows->row(index.row()).item.path) : std::nullopt;
    QMenu *menu = fileMenu(path);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

} // namespace vesk
