#pragma once

#include "Panes/FileRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace vesk {

class FileTreeModel;

// The file tree's rows for a list view. A change in one folder removes and
// inserts only the rows under it that differ; a new root or a new filter
// resets the list. Rows drag out as file URLs.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, PathRole };

    // Not owned; it outlives the list.
    explicit FileListModel(FileTreeModel &tree, QObject *parent = nullptr);

    FileTreeModel &tree() const { return m_tree; }
    const QString &filter() const { return m_filter; }
    // The list resets when the trimmed text changes.
    void setFilter(const QString &text);

    const QList<FileRow> &rows() const { return m_rows; }
    const FileRow &row(int index) const { return m_rows.at(index); }
    // The row of the path; -1 when it is not shown.
    int indexOf(const QString &path) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    void reset();
    void folderChanged(const QString &folder);
    // Puts `fresh` in place of rows [start, start + count), touching only
    // what differs.
    void replace(int start, int count, const QList<FileRow> &fresh);

    FileTreeModel &m_tree;
    QString m_filter;
    QList<FileRow> m_rows;
    // Where the last folder was found: changes come in runs nearby.
    mutable int m_hint = 0;
};

} // namespace vesk
