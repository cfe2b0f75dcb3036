#include "Panes/FileListModel.h"

#include "Panes/FileTreeModel.h"

#include "PathText.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace vesk {

FileListModel::FileListModel(FileTreeModel &tree, QObject *parent) : QAbstractListModel(parent), m_tree(tree)
{
    connect(&tree, &FileTreeModel::rootChanged, this, &FileListModel::reset);
    connect(&tree, &FileTreeModel::listingChanged, this, &FileListModel::folderChanged);
    connect(&tree, &FileTreeModel::expansionChanged, this, &FileListModel::folderChanged);
    m_rows = tree.rows(m_filter);
}

void FileListModel::setFilter(const QString &text)
{
    const QString trimmed = FileTreeModel::trimmedFilter(text);
    if (trimmed == m_filter)
        return;
    m_filter = trimmed;
    reset();
}

void FileListModel::reset()
{
    beginResetModel();
    m_rows = m_tree.rows(m_filter);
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
        // Matches may come from any listed folder, open or not.
        replace(0, int(m_rows.size()), m_tree.rows(m_filter));
        return;
    }
    if (m_tree.isRoot(folder)) {
        replace(0, int(m_rows.size()), m_tree.rows(QString()));
        return;
    }
    const int at = indexOf(folder);
    if (at < 0 || !m_rows.at(at).item.isDirectory)
        return;
    const int depth = m_rows.at(at).depth;
    int end = at + 1;
    while (end < m_rows.size() && m_rows.at(end).depth > depth)
        ++end;
    FileRow head = m_rows.at(at);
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
    int suffix = 0;
    while (suffix < limit - prefix
           && m_rows.at(start + count - 1 - suffix) == fresh.at(fresh.size() - 1 - suffix))
        ++suffix;
    const int removed = count - prefix - suffix;
    const int inserted = int(fresh.size()) - prefix - suffix;
    const int at = start + prefix;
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
        m_rows.insert(at, inserted, FileRow{});
        std::copy(fresh.cbegin() + prefix, fresh.cbegin() + prefix + inserted, m_rows.begin() + at);
        endInsertRows();
    }
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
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
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace vesk
