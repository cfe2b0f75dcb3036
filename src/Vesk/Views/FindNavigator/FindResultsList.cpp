#include "Views/FindNavigator/FindResultsList.h"

#include "Views/ListSelection.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/FindNavigator/FindRowView.h"
#include "Views/RowActionsListView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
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

FindResultsList::FindResultsList(Workspace &workspace, QWidget *parent, Clock clock)
    : QWidget(parent), m_workspace(workspace), m_find(workspace.find()),
      m_clock(clock ? std::move(clock) : Clock(&monotonicNow))
{
    setObjectName(QStringLiteral("findResults"));
    m_rows = new FindListModel(m_find, this);
    m_rows->setFilter(workspace.viewState().navigatorFilter());
    auto *list = new RowActionsListView(this);
    m_list = list;
    // A file row's chevron, for assistive technology: its row's action;
    // the row reports whether its matches show.
    const auto fileOf = [this](const QModelIndex &index) -> const FindFileResult * {
        if (index.row() < 0 || index.row() >= m_rows->rowCount() || !m_rows->row(index.row()).isFile())
            return nullptr;
        return &m_find.file(m_rows->row(index.row()));
    };
    list->setRowActions({[this, fileOf](const QModelIndex &index) {
                             const FindFileResult *file = fileOf(index);
                             if (!file)
                                 return QStringList();
                             const bool open = !m_find.collapsed().contains(file->id);
                             return QStringList{(open ? QStringLiteral("Collapse ") : QStringLiteral("Expand "))
                                                + file->title};
                         },
                         [this, fileOf](const QModelIndex &index, const QString &) {
                             if (const FindFileResult *file = fileOf(index))
                                 m_find.toggle(*file);
                         },
                         [this, fileOf](const QModelIndex &index) -> std::optional<bool> {
                             const FindFileResult *file = fileOf(index);
                             return file ? std::optional<bool>(!m_find.collapsed().contains(file->id)) : std::nullopt;
                         }});
    m_list->setObjectName(QStringLiteral("findResultList"));
    m_list->setAccessibleName(QStringLiteral("Results"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new FindRowView(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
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
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            activate(m_find.rowID(m_rows->row(index.row())));
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &FindResultsList::showMenu);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FindResultsList::listSelectionChanged);
    connect(&m_find, &FindModel::selectionChanged, this, &FindResultsList::selectionChanged);
    for (auto signal : {&QAbstractItemModel::modelReset}) {
        connect(m_rows, signal, this, &FindResultsList::showSelection);
        connect(m_rows, signal, this, &FindResultsList::updateEmptyState);
    }
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_rows->rowCount() > 0 && !m_emptyText->isHidden())
            updateEmptyState();
        // The selected row may have just arrived.
        if (m_find.selection() && m_list->selectionModel()->selectedIndexes().isEmpty())
            showSelection();
    });
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &FindResultsList::updateEmptyState);
    connect(&m_find, &FindModel::statusChanged, this, &FindResultsList::updateEmptyState);
    connect(&m_find, &FindModel::queryChanged, this, &FindResultsList::updateEmptyState);
    connect(&m_find, &FindModel::scopeChanged, this, &FindResultsList::updateEmptyState);
    connect(&workspace, &Workspace::projectURLChanged, this, &FindResultsList::updateEmptyState);
    connect(&workspace.environment(), &EnvironmentListing::workingDirectoryChanged, this, &FindResultsList::updateEmptyState);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this,
            [this] { m_rows->setFilter(m_workspace.viewState().navigatorFilter()); });
    showSelection();
    updateEmptyState();
}

FindResultsList::~FindResultsList() = default;

QString FindResultsList::emptyText() const
{
    if (m_rows->rowCount() > 0)
        return QString();
    if (m_find.query().isEmpty()) {
        switch (m_find.effectiveScope()) {
        case FindScope::project: return QStringLiteral("Find text in the project\u2019s files.");
        case FindScope::openDocuments: return QStringLiteral("Find text in the open documents.");
        case FindScope::currentFile: return QStringLiteral("Find text in the current file.");
        }
    }
    if (m_find.status() == FindModel::Status::finished) {
        // Lines given up on are no proof that nothing matches.
        if (m_find.results().isEmpty() && m_find.tooComplexLines() > 0)
            return TextMatcher::tooComplexNotice(m_find.tooComplexLines());
        return m_find.results().isEmpty() ? QStringLiteral("No results") : QStringLiteral("No matches");
    }
    return QString();
}

void FindResultsList::updateEmptyState()
{
    const QString text = emptyText();
    m_emptyText->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        m_emptyText->setText(text);
        WidgetInk::setTextColor(m_emptyText, SystemColors::secondaryLabel(palette()));
    }
    resizeEvent(nullptr);
}

void FindResultsList::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int width = std::max(0, this->width() - 40);
    const int height = m_emptyText->heightForWidth(width);
    m_emptyText->setGeometry(20, (this->height() - height) / 2, width, height);
    m_emptyText->raise();
}

void FindResultsList::activate(const QString &rowID)
{
    const qint64 now = m_clock();
    if (m_lastActivation && m_lastActivation->id == rowID && now - m_lastActivation->at < repeatGuardMs)
        return;
    m_lastActivation = Activation{rowID, now};
    const std::optional<FindRow> row = m_find.row(rowID);
    if (!row)
        return;
    if (row->isFile())
        m_find.toggle(m_find.file(*row));
    else
        m_find.open(m_find.match(*row), true, false);
}

bool FindResultsList::handleKey(int key)
{
    const std::optional<QString> &selection = m_find.selection();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        m_keyboardMove = true;
        QPointer<FindResultsList> self(this);
        QTimer::singleShot(keyboardMoveMs, this, [self] {
            if (self)
                self->m_keyboardMove = false;
        });
        return false;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!selection)
            return false;
        activate(*selection);
        return true;
    case Qt::Key_Right: {
        const std::optional<FindRow> row = selection ? m_find.row(*selection) : std::nullopt;
        if (!row || !row->isFile() || !m_find.collapsed().contains(m_find.file(*row).id))
            return false;
        m_find.toggle(m_find.file(*row));
        return true;
    }
    case Qt::Key_Left: {
        const std::optional<FindRow> row = selection ? m_find.row(*selection) : std::nullopt;
        if (!row)
            return false;
        const FindFileResult &file = m_find.file(*row);
        if (!row->isFile()) {
            m_find.setSelection(FindModel::rowID(file));
            return true;
        }
        if (m_find.collapsed().contains(file.id))
            return false;
        m_find.toggle(file);
        return true;
    }
    default: return false;
    }
}

bool FindResultsList::handleChevron(QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return false;
    const FindRow &row = m_rows->row(index.row());
    if (!row.isFile() || !FindRowView::disclosureRect(m_list->visualRect(index)).contains(at))
        return false;
    // The chevron is a button of its own: no selection, no activation.
    if (event->type() == QEvent::MouseButtonPress)
        m_find.toggle(m_find.file(row));
    return true;
}

bool FindResultsList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && handleKey(key->key()))
            return true;
    }
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::MouseButtonRelease))
        return handleChevron(event);
    return QWidget::eventFilter(watched, event);
}

void FindResultsList::selectionChanged()
{
    showSelection();
    const bool preview = m_keyboardMove || m_find.selectionIsPreview();
    m_keyboardMove = false;
    m_find.setSelectionIsPreview(false);
    const std::optional<QString> &selection = m_find.selection();
    if (!selection)
        return;
    const std::optional<FindRow> row = m_find.row(*selection);
    if (row && !row->isFile())
        m_find.open(m_find.match(*row), false, preview);
}

void FindResultsList::showSelection()
{
    const std::optional<QString> &selection = m_find.selection();
    const int row = selection ? m_rows->indexOf(*selection) : -1;
    m_showingSelection = true;
    ListSelection::show(*m_list, row >= 0 ? m_rows->index(row) : QModelIndex());
    m_showingSelection = false;
}

void FindResultsList::listSelectionChanged()
{
    if (m_showingSelection)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    m_find.setSelection(m_find.rowID(m_rows->row(selected.first().row())));
}

void FindResultsList::fillMenu(QMenu &menu, const QString &rowID)
{
    const std::optional<FindRow> row = m_find.row(rowID);
    if (!row)
        return;
    QPointer<FindModel> find(&m_find);
    if (!row->isFile()) {
        const FindMatch match = m_find.match(*row);
        menu.addAction(QStringLiteral("Open"), this, [find, match] {
            if (find)
                find->open(match, true, false);
        });
    } else if (const std::optional<QUrl> url = m_find.file(*row).url) {
        const QString path = url->toLocalFile();
        QPointer<Workspace> workspace(&m_workspace);
        menu.addAction(QStringLiteral("Open"), this, [workspace, path] {
            if (!workspace)
                return;
            DocumentStore &documents = workspace->documents();
            const QUrl standardized = QUrl::fromLocalFile(path);
            if (const std::shared_ptr<EditorDocument> script = documents.script(standardized))
                documents.setSelectedID(script->id());
            else
                documents.open(standardized, true);
        });
        menu.addAction(QStringLiteral("Show in File Manager"), this, [workspace, path] {
            if (workspace)
                workspace->documents().platform().showInFileManager(path);
        });
        menu.addAction(QStringLiteral("Copy Path"), this,
                       [path] { QApplication::clipboard()->setText(path, QClipboard::Clipboard); });
    }
    if (m_find.showsReplace()) {
        menu.addSeparator();
        QAction *replace = menu.addAction(row->isFile() ? QStringLiteral("Replace in File") : QStringLiteral("Replace"),
                                          this, [find, rowID] {
                                              if (find)
                                                  find->replace(rowID);
                                          });
        replace->setEnabled(m_find.canReplace());
    }
}

void FindResultsList::showMenu(const QPoint &at)
{
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, m_find.rowID(m_rows->row(index.row())));
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

} // namespace vesk
