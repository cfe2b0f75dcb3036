#pragma once

#include "R/REnvChange.h"
#include "R/REnvObject.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>

#include <QSet>

#include <array>
#include <memory>

namespace vesk {

// The workspace navigator's rows: the groups Data, Values and Functions
// that are not empty, as section rows; their objects in listing order,
// narrowed to names that contain the filter; and a data object's columns
// as its children. Follows the listing's changes row by row; only a new
// listing, a new filter or hundreds of changes at once reset it.
class WorkspaceObjectModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class RowKind { Group, Object, Column };

    // More changes than this at once reset the model instead.
    static constexpr qsizetype bulkChanges = 256;

    explicit WorkspaceObjectModel(QObject *parent = nullptr);
    ~WorkspaceObjectModel() override;

    // A new listing, or the same one under a new filter.
    void reset(const QList<REnvObject> &environment, const QString &filter);
    // `environment` is the listing once `changes` are applied.
    void apply(const QList<REnvObject> &environment, const QList<REnvChange> &changes);
    const QString &filter() const { return m_filter; }
    // Whether an object of that name is shown under the filter.
    bool matches(const QString &name) const;

    RowKind rowKind(const QModelIndex &index) const;
    // The object of an object row, or of a column row's parent.
    const REnvObject *object(const QModelIndex &index) const;
    // The column of a column row.
    const REnvObject::Column *column(const QModelIndex &index) const;
    QString groupTitle(const QModelIndex &index) const;
    // The object row of `name`; invalid when not shown.
    QModelIndex indexOf(const QString &name) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The group an object's kind goes in: 0 Data, 1 Values, 2 Functions.
    static int groupOf(REnvObject::Kind kind);
    static QString groupName(int group);

private:
    struct Group;
    struct Entry;
    // Rows hold their parent's node, so that a column finds its object.
    struct Node {
        bool isGroup = false;
    };

    Group &groupAt(int shownRow) const;
    int shownRow(const Group &group) const;
    QModelIndex groupIndex(const Group &group) const;
    int rowIn(const Group &group, const QString &name) const;
    void removeObject(int group, int row);
    void insertObject(int group, int row, const REnvObject &object);
    void replaceObject(int group, int row, const REnvObject &object);

    std::array<std::unique_ptr<Group>, 3> m_groups;
    QString m_filter;
};

} // namespace vesk
