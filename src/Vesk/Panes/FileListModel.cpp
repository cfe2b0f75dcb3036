/*
 * Shows the tree's rows as a flat list and follows the tree's signals. Without a filter, a change
 * in a folder recomputes only that folder's block of rows; with one, changes are gathered by a
 * timer and the whole filtered list is recomputed. Both end in replace(), which trims equal rows
 * at either end and leaves larger differences to merge(), so views see small changes instead of
 * resets. Structural changes to m_rows must stay inside the matching begin and end calls, or views
 * lose track of their rows.
 */
#include "Panes/FileListModel.h"

#include "Panes/FileTreeModel.h"

#include "PathText.h"

#include "Search/PaletteFiles.h"

#include <QDir>
#include <QLocale>
#include <QMimeData>
#include <QSet>
#include <QUrl>

namespace vesk {

FileListModel::FileListModel(FileTreeModel &tree, QObject *parent) : QAbstractListModel(parent), m_tree(tree)
{
    connect(&tree, &FileTreeModel::rootChanged, this, &FileListModel::rootChanged);
    connect(&tree, &FileTreeModel::listingChanged, this, &FileListModel::folderChanged);
    connect(&tree, &FileTreeModel::expansionChanged, this, &FileListModel::folderChanged);
    connect(&tree, &FileTreeModel::wholeTreeListingChanged, this, [this] {
        if (m_filter.isEmpty())
            return;
        // The last listings are in: the rows take them now, unless the walk
        // found everything listed already.
        if (!m_tree.wholeTreeListing().running && m_refilter.isActive())
            refilter();
        emit searchChanged();
    });
    m_refilter.setSingleShot(true);
    connect(&m_refilter, &QTimer::timeout, this, &FileListModel::refilter);
    // Filled without reset signals, since no view can be attached during construction.
    m_rows = tree.rows(m_filter);
}

void FileListModel::setFilter(const QString &text)
{
    const QString trimmed = FileTreeModel::trimmedFilter(text);
    if (trimmed == m_filter)
        return;
    m_filter = trimmed;
    // reset() reads the rows for the new filter right away, so a pending refilter would only
    // repeat the work.
    m_refilter.stop();
    reset();
    // Folders never opened are searched too, once the tree has read them.
    if (!m_filter.isEmpty())
        m_tree.listWholeTree();
    emit searchChanged();
}

bool FileListModel::isSearching() const
{
    return !m_filter.isEmpty() && m_tree.wholeTreeListing().running;
}

std::optional<QString> FileListModel::searchNote() const
{
    if (m_filter.isEmpty())
        return std::nullopt;
    const FileTreeModel::WholeTreeListing &walk = m_tree.wholeTreeListing();
    // One note at most is given: a running walk hides the two limits, and the entry limit hides
    // the depth limit.
    if (walk.running)
        return QStringLiteral("Searching the folders not opened yet\u2026");
    if (walk.capped)
        return QStringLiteral("Searched the first ") + QLocale().toString(m_tree.wholeTreeLimit())
               + QStringLiteral(" files and folders: open a folder to search inside it");
    if (walk.tooDeep)
        return QStringLiteral("Folders more than ") + QString::number(PaletteFiles::deepestLevel - 1)
               + QStringLiteral(" levels down were not searched: open one to search inside it");
    return std::nullopt;
}

void FileListModel::rootChanged()
{
    m_refilter.stop();
    reset();
    // The new root's folders have not been searched for the standing filter, so the walk is asked
    // for again.
    if (!m_filter.isEmpty())
        m_tree.listWholeTree();
    emit searchChanged();
}

void FileListModel::scheduleRefilter()
{
    // A running timer is not restarted, or a steady stream of listings would put the update off
    // for as long as it lasts.
    if (m_refilter.isActive())
        return;
    // At once after a quiet while, else when the last one is old enough:
    // a listing a turn lands while the tree is read.
    const qint64 since = m_sinceRefilter.isValid() ? m_sinceRefilter.elapsed() : refilterMs;
    // If the last refilter was 30 ms ago this waits 70 ms; after 250 ms, or with none before, it
    // waits 0 and runs on the next turn of the event loop.
    m_refilter.start(int(std::max<qint64>(0, refilterMs - since)));
}

void FileListModel::refilter()
{
    // The tree's walk signal can call this directly, ahead of the timer, which must then not fire
    // a second time.
    m_refilter.stop();
    m_sinceRefilter.start();
    if (m_filter.isEmpty())
        return;
    replace(0, int(m_rows.size()), m_tree.rows(m_filter));
}

void FileListModel::reset()
{
    beginResetModel();
    m_rows = m_tree.rows(m_filter);
    // The old position means nothing among the new rows.
    m_hint = 0;
    endResetModel();
}

int FileListModel::indexOf(const QString &path) const
{
    const int count = int(m_rows.size());
    if (count == 0)
        return -1;
    // Outwards from the hint in both directions: a change near the last one
    // costs its distance, not the rows after it.
    const int start = std::clamp(m_hint, 0, count - 1);
    // With 10 rows and the hint at 7 the order is 7, 8, 6, 9, 5, then 4 down to 0. A path that is
    // not shown costs a pass over all rows.
    for (int step = 0; start - step >= 0 || start + step < count; ++step) {
        for (const int index : {start + step, start - step}) {
            if (index >= 0 && index < count && m_rows.at(index).item.path == path) {
                m_hint = index;
                return index;
            }
        }
    }
    return -1;
}

void FileListModel::folderChanged(const QString &folder)
{
    if (!m_filter.isEmpty()) {
        // Matches may come from any listed folder, open or not: thousands
        // land while the tree is read, and the rows follow them together.
        scheduleRefilter();
        return;
    }
    // The root has no row of its own to start from, so its change is compared against the whole
    // list.
    if (m_tree.isRoot(folder)) {
        replace(0, int(m_rows.size()), m_tree.rows(QString()));
        return;
    }
    const int at = indexOf(folder);
    // A folder inside a closed one has no row. Nothing needs to change now; its rows are taken
    // from the tree when the parent opens.
    if (at < 0 || !m_rows.at(at).item.isDirectory)
        return;
    const int depth = m_rows.at(at).depth;
    int end = at + 1;
    // Rows are in depth-first order, so a folder's contents are the unbroken run of deeper rows
    // after it. For depths 1, 2, 3, 2, 1 starting at the first row, the run ends before the last.
    while (end < m_rows.size() && m_rows.at(end).depth > depth)
        ++end;
    FileRow head = m_rows.at(at);
    // The folder's own row is part of the comparison, so opening or closing updates it too. When
    // closed it stands alone in the new block, and the rows below it are removed.
    head.isExpanded = m_tree.expanded().contains(folder);
    QList<FileRow> fresh{head};
    if (head.isExpanded)
        fresh += m_tree.treeRows(folder, depth + 1);
    replace(at, end - at, fresh);
}

void FileListModel::replace(int start, int count, const QList<FileRow> &fresh)
{
    int prefix = 0;
    const int limit = int(std::min<qsizetype>(count, fresh.size()));
    while (prefix < limit && m_rows.at(start + prefix) == fresh.at(prefix))
        ++prefix;
    // Stopping at limit - prefix keeps the two ends from claiming the same row. Old A, A against
    // new A gives prefix 1 and suffix 0, so one row is removed; without the bound the suffix would
    // count A again.
    int suffix = 0;
    while (suffix < limit - prefix
           && m_rows.at(start + count - 1 - suffix) == fresh.at(fresh.size() - 1 - suffix))
        ++suffix;
    const int removed = count - prefix - suffix;
    const int inserted = int(fresh.size()) - prefix - suffix;
    const int at = start + prefix;
    // Below this size one side has at most one row, so one removal and one insertion are enough.
    if (removed > 1 && inserted > 1) {
        merge(at, removed, fresh, prefix, prefix + inserted);
        return;
    }
    // A row that only opened or closed changes in place.
    if (removed == 1 && inserted == 1 && m_rows.at(at).item == fresh.at(prefix).item) {
        m_rows[at] = fresh.at(prefix);
        emit dataChanged(index(at), index(at));
        return;
    }
    if (removed > 0) {
        beginRemoveRows({}, at, at + removed - 1);
        m_rows.remove(at, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, at, at + inserted - 1);
        // Opening the gap in one step moves the rows behind it once, however many rows come in.
        m_rows.insert(at, inserted, FileRow{});
        std::copy(fresh.cbegin() + prefix, fresh.cbegin() + prefix + inserted, m_rows.begin() + at);
        endInsertRows();
    }
}

void FileListModel::merge(int at, int removed, const QList<FileRow> &fresh, qsizetype from, qsizetype to)
{
    // The two path sets tell whether a row is really gone or new, or just appears elsewhere in the
    // other list.
    QSet<QString> before;
    before.reserve(removed);
    for (int i = at; i < at + removed; ++i)
        before.insert(m_rows.at(i).item.path);
    QSet<QString> after;
    after.reserve(to - from);
    for (qsizetype j = from; j < to; ++j)
        after.insert(fresh.at(j).item.path);
    // Past this many runs one change of the rest is cheaper for the view.
    constexpr int maxRuns = 64;
    int runs = 0;
    int pos = at;
    int left = removed;
    qsizetype j = from;
    // Walks both lists together: pos and left cover the old rows, j the new ones. For old A, B, C
    // and new A, X, C, A stays, X is inserted, B is removed and C stays, which makes two runs.
    while (left > 0 || j < to) {
        // Only the item is compared here, so a row whose depth or expansion differs is updated in
        // place and keeps its position in the view.
        if (left > 0 && j < to && m_rows.at(pos).item == fresh.at(j).item) {
            if (m_rows.at(pos) != fresh.at(j)) {
                m_rows[pos] = fresh.at(j);
                emit dataChanged(index(pos), index(pos));
            }
            ++pos;
            --left;
            ++j;
            continue;
        }
        if (runs < maxRuns && j < to && !before.contains(fresh.at(j).item.path)) {
            qsizetype end = j;
            while (end < to && !before.contains(fresh.at(end).item.path))
                ++end;
            const int count = int(end - j);
            beginInsertRows({}, pos, pos + count - 1);
            m_rows.insert(pos, count, FileRow{});
            std::copy(fresh.cbegin() + j, fresh.cbegin() + end, m_rows.begin() + pos);
            endInsertRows();
            // The inserted rows are already settled, so pos steps over them while left, which
            // counts old rows, stays.
            pos += count;
            j = end;
            ++runs;
            continue;
        }
        if (runs < maxRuns && left > 0 && !after.contains(m_rows.at(pos).item.path)) {
            int count = 0;
            while (count < left && !after.contains(m_rows.at(pos + count).item.path))
                ++count;
            beginRemoveRows({}, pos, pos + count - 1);
            m_rows.remove(pos, count);
            endRemoveRows();
            // pos stays put, because the following rows have moved up to it.
            left -= count;
            ++runs;
            continue;
        }
        // Rows in another order, or too many runs: the rest goes and comes
        // whole.
        if (left > 0) {
            // A path that changed between file and folder also ends here: its items differ, yet
            // both sets hold the path. Emptying both sides ends the loop.
            beginRemoveRows({}, pos, pos + left - 1);
            m_rows.remove(pos, left);
            endRemoveRows();
            left = 0;
        }
        if (j < to) {
            const int count = int(to - j);
            beginInsertRows({}, pos, pos + count - 1);
            m_rows.insert(pos, count, FileRow{});
            std::copy(fresh.cbegin() + j, fresh.cbegin() + to, m_rows.begin() + pos);
            endInsertRows();
            j = to;
        }
    }
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // List rows have no children, so a valid parent must report none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return PathText::displayName(row.item.name());
    case Qt::AccessibleTextRole: {
        const QString name = PathText::displayName(row.item.name());
        return row.item.isDirectory ? name + QStringLiteral(", folder") : name;
    }
    case Qt::AccessibleDescriptionRole:
        if (!row.item.isDirectory)
            return QString();
        return row.isExpanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
    case Qt::ToolTipRole: return PathText::displayName(PathText::abbreviatingHome(row.item.path, QDir::homePath()));
    case PathRole: return row.item.path;
    case RowRole: return QVariant::fromValue(index.row());
    default: return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList FileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *FileListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < m_rows.size())
            urls.append(m_rows.at(index.row()).item.url());
    }
    // The caller takes ownership, as Qt expects of mimeData().
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace vesk
