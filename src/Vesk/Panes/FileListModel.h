#pragma once

#include "Panes/FileRow.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class FileTreeModel;

// The file tree's rows for a list view. A change in one folder removes and
// inserts only the rows under it that differ; a new root or a new filter
// resets the list. A filter searches the whole tree as it is on disk: the
// tree reads again in the background every folder no watch keeps current
// (the folders not open), and the rows follow its listings as they land,
// at most every `refilterMs`, changing only the rows that differ. Rows
// drag out as file URLs.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, PathRole };

    // Not owned; it outlives the list.
    explicit FileListModel(FileTreeModel &tree, QObject *parent = nullptr);

    FileTreeModel &tree() const { return m_tree; }
    static constexpr int refilterMs = 100;

    const QString &filter() const { return m_filter; }
    // The list resets when the trimmed text changes.
    void setFilter(const QString &text);
    // Whether the filter's rows may still grow: folders not opened yet are
    // being read.
    bool isSearching() const;
    // What the filter has not searched, while it searches or after the
    // tree's walk stopped at its bound; none without a filter.
    std::optional<QString> searchNote() const;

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

signals:
    // isSearching() or searchNote() changed.
    void searchChanged();

private:
    void reset();
    void rootChanged();
    void folderChanged(const QString &folder);
    void scheduleRefilter();
    void refilter();
    // Puts `fresh` in place of rows [start, start + count), touching only
    // what differs.
    void replace(int start, int count, const QList<FileRow> &fresh);
    // The rows between `at` and `at + removed` become fresh[from, to): the
    // rows both hold stay, the runs only one holds go or come.
    void merge(int at, int removed, const QList<FileRow> &fresh, qsizetype from, qsizetype to);

    FileTreeModel &m_tree;
    QString m_filter;
    QList<FileRow> m_rows;
    // Where the last folder was found: changes come in runs nearby.
    mutable int m_hint = 0;
    QTimer m_refilter;
    QElapsedTimer m_sinceRefilter;
};

} // namespace vesk
