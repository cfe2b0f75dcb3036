/*
 * Shows the find results as a foldable list and turns clicks, keys and menu choices into calls on
 * FindModel. The selection and the folds live in that model, not here: picked() and takeKey() only
 * change the model, and its selectionChanged signal comes back to move the list's highlight and
 * open the selected match. m_keyboardMove carries one fact across that round trip, that an arrow
 * key caused the change. The text over the empty list is worked out afresh whenever rows, query,
 * scope, status or project change.
 */
#include "Views/FindNavigator/FindResultsList.h"

#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Views/FindNavigator/FindRowView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace vesk {

FindResultsList::FindResultsList(Workspace &workspace, QWidget *parent, Clock clock)
    : FoldingRowList(parent, std::move(clock)), m_workspace(workspace), m_find(workspace.find())
{
    setObjectName(QStringLiteral("findResults"));
    m_rows = new FindListModel(m_find, this);
    m_rows->setFilter(workspace.viewState().navigatorFilter());
    list()->setObjectName(QStringLiteral("findResultList"));
    list()->setAccessibleName(QStringLiteral("Results"));
    setRows(m_rows, new FindRowView(list()));

    connect(list(), &QListView::customContextMenuRequested, this, &FindResultsList::showMenu);
    connect(&m_find, &FindModel::selectionChanged, this, &FindResultsList::selectionChanged);
    // A reset drops the view's own selection while FindModel keeps its selected id, so the row has
    // to be looked up and shown again.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FindResultsList::showSelection);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FindResultsList::updateEmptyState);
    // Results can arrive in many inserts, so the empty text is touched only while it still shows
    // and the selection only while the list has none.
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_rows->rowCount() > 0 && showsEmptyText())
            updateEmptyState();
        // The selected row may have just arrived.
        if (m_find.selection() && list()->selectionModel()->selectedIndexes().isEmpty())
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
    // The signals report later changes only, so the state the model already has is taken over once
    // here.
    showSelection();
    updateEmptyState();
}

FindResultsList::~FindResultsList() = default;

// The order of the checks matters: listed rows win, then a missing query, then a finished search.
// With a query set and the search not finished the text stays empty, so the list doesn't claim "No
// results" too early. "No results" means the model found nothing; "No matches" means it has
// results but none is listed, as when the filter leaves no row.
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
    setEmptyText(emptyText());
}

// Does no range check, so the row must be a listed one; showMenu() tests its index before calling
// this.
QString FindResultsList::rowID(int row) const
{
    return m_find.rowID(m_rows->row(row));
}

// Match rows and rows out of range have no fold. The model stores the ids of collapsed files, so a
// file is expanded unless its id is in that set.
std::optional<FoldingRowList::Fold> FindResultsList::fold(int row) const
{
    if (row < 0 || row >= m_rows->rowCount() || !m_rows->row(row).isFile())
        return std::nullopt;
    const FindFileResult &file = m_find.file(m_rows->row(row));
    return Fold{file.title, !m_find.collapsed().contains(file.id)};
}

void FindResultsList::toggle(int row)
{
    m_find.toggle(m_find.file(m_rows->row(row)));
}

QRect FindResultsList::chevronRect(int, const QRect &rowRect) const
{
    return FindRowView::disclosureRect(rowRect);
}

// Works from an id, which may no longer have a row by the time it is used; then nothing happens. A
// match is opened with true, false here, while selectionChanged() passes false and its preview
// flag: that is the difference between activating and merely selecting.
void FindResultsList::open(const QString &rowID)
{
    const std::optional<FindRow> row = m_find.row(rowID);
    if (!row)
        return;
    if (row->isFile())
        m_find.toggle(m_find.file(*row));
    else
        m_find.open(m_find.match(*row), true, false);
}

std::optional<QString> FindResultsList::current() const
{
    return m_find.selection();
}

// Returns true only when the key was used up here; false leaves it to the list. Up and Down return
// false on purpose: they only set the flag, and the list's own move then changes the selection.
bool FindResultsList::takeKey(const QKeyEvent &event)
{
    if (!isUnmodified(event))
        return false;
    const std::optional<QString> &selection = m_find.selection();
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_keyboardMove = true;
        // If the arrow moves nothing, say Up on the first row, no selection change clears the
        // flag, and a later click would pass for a keyboard move. The timer ends it after 400 ms.
        QTimer::singleShot(keyboardMoveMs, this, guarded(this, [this] { m_keyboardMove = false; }));
        return false;
    // Used up only on a collapsed file row; on an expanded file or a match the key goes on to the
    // list.
    case Qt::Key_Right: {
        const std::optional<FindRow> row = selection ? m_find.row(*selection) : std::nullopt;
        if (!row || !row->isFile() || !m_find.collapsed().contains(m_find.file(*row).id))
            return false;
        m_find.toggle(m_find.file(*row));
        return true;
    }
    // Steps outwards: from a match to its file's row, then from an expanded file to a collapsed
    // one. A collapsed file leaves the key to the list.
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

void FindResultsList::selectionChanged()
{
    showSelection();
    // Both flags hold for a single change. They are read together and cleared before the early
    // return and before open(), so a cleared selection or a file row can't leave them set for the
    // next one.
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
    showRow(selection ? m_rows->indexOf(*selection) : -1);
}

void FindResultsList::picked(int row)
{
    m_find.setSelection(rowID(row));
}

// The actions run after this function has returned, when results may have changed and objects may
// be gone. So they capture copies and guarded pointers, not the row or references into the model.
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
        // A file without a URL gets none of the path actions, though it can still get the replace
        // action below.
        const QString path = url->toLocalFile();
        QPointer<Workspace> workspace(&m_workspace);
        menu.addAction(QStringLiteral("Open"), this, [workspace, path] {
            if (!workspace)
                return;
            DocumentStore &documents = workspace->documents();
            const QUrl standardized = QUrl::fromLocalFile(path);
            // A script that is already open is selected by its id instead of being opened again.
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
    FindReplacer &replacer = m_workspace.findReplacer();
    if (replacer.showsReplace()) {
        menu.addSeparator();
        QPointer<FindReplacer> guardedReplacer(&replacer);
        QAction *replace = menu.addAction(row->isFile() ? QStringLiteral("Replace in File") : QStringLiteral("Replace"),
                                          this, [guardedReplacer, rowID] {
                                              if (guardedReplacer)
                                                  guardedReplacer->replace(rowID);
                                          });
        replace->setEnabled(replacer.canReplace());
    }
}

void FindResultsList::showMenu(const QPoint &at)
{
    const QModelIndex index = list()->indexAt(at);
    if (!index.isValid())
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, rowID(index.row()));
    // WA_DeleteOnClose works only for a menu that has been shown and closed, so an empty one is
    // deleted by hand.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns at once, which is why the menu lives on the heap. The point is in viewport
    // coordinates, as indexAt() needs, and is mapped from there.
    menu->popup(list()->viewport()->mapToGlobal(at));
}

} // namespace vesk
