/*
 * Keeps R objects as a tree of three levels: group, object and column. An index carries its place
 * in its internal pointer: null for a group row, the Group for an object row, the Entry for a
 * column row. Groups without entries have no row, so a group's row number depends on which groups
 * before it are filled and is worked out on demand. A listing comes in whole through reset(),
 * which also sets the filter, or as changes through apply(), which turns them into row removals,
 * replacements and insertions. Both the entry lists and the column counts change only between the
 * matching begin and end calls, as attached views require.
 */
#include "Views/Navigator/WorkspaceObjectModel.h"

#include "R/RLiteral.h"

#include <QHash>
#include <QSet>
#include <QMimeData>

#include <algorithm>

namespace vesk {

// Held by shared pointer, so an entry's address, which column indexes carry, stays the same while
// its row number shifts.
struct WorkspaceObjectModel::Entry : Node {
    REnvObject object;
    // Not owning; the groups are made once in the constructor and last as long as the model.
    Group *group = nullptr;
    // The column rows the view knows of.
    int columns = 0;
};

struct WorkspaceObjectModel::Group : Node {
    int id = 0;
    QList<std::shared_ptr<Entry>> entries;
    // Which names are in it, for the changes.
    QSet<QString> names;
};

namespace {

// Data objects alone have child rows, and only when their columns are known; anything else counts
// as 0.
int columnRows(const REnvObject &object)
{
    if (object.kind != REnvObject::Kind::Data || !object.columns)
        return 0;
    return int(object.columns->size());
}

} // namespace

WorkspaceObjectModel::WorkspaceObjectModel(QObject *parent) : QAbstractItemModel(parent)
{
    for (int i = 0; i < 3; ++i) {
        m_groups[i] = std::make_unique<Group>();
        m_groups[i]->isGroup = true;
        m_groups[i]->id = i;
    }
}

// Defined here because destroying the groups needs the complete Group type.
WorkspaceObjectModel::~WorkspaceObjectModel() = default;

// The result is the index into m_groups and also the order on screen. Kinds other than Data and
// Function fall into group 1.
int WorkspaceObjectModel::groupOf(REnvObject::Kind kind)
{
    switch (kind) {
    case REnvObject::Kind::Data: return 0;
    case REnvObject::Kind::Function: return 2;
    default: return 1;
    }
}

QString WorkspaceObjectModel::groupName(int group)
{
    switch (group) {
    case 0: return QStringLiteral("Data");
    case 1: return QStringLiteral("Values");
    default: return QStringLiteral("Functions");
    }
}

// The filter is already in lower case, so lowering the name makes the search ignore case. An empty
// filter lets each name through.
bool WorkspaceObjectModel::matches(const QString &name) const
{
    return m_filter.isEmpty() || name.toLower().contains(m_filter);
}

void WorkspaceObjectModel::reset(const QList<REnvObject> &environment, const QString &filter)
{
    beginResetModel();
    m_filter = filter.toLower();
    for (auto &group : m_groups) {
        group->entries.clear();
        group->names.clear();
    }
    for (const REnvObject &object : environment) {
        if (!matches(object.name))
            continue;
        Group &group = *m_groups[groupOf(object.kind)];
        auto entry = std::make_shared<Entry>();
        entry->object = object;
        entry->group = &group;
        entry->columns = columnRows(object);
        group.entries.append(std::move(entry));
        group.names.insert(object.name);
    }
    endResetModel();
}

// Linear search; -1 when the name is not there, which removeObject() and replaceObject() take as
// nothing to do.
int WorkspaceObjectModel::rowIn(const Group &group, const QString &name) const
{
    for (int i = 0; i < group.entries.size(); ++i) {
        if (group.entries[i]->object.name == name)
            return i;
    }
    return -1;
}

void WorkspaceObjectModel::apply(const QList<REnvObject> &environment, const QList<REnvChange> &changes)
{
    // A command that remade hundreds of objects costs the view less as one
    // new listing than as hundreds of row moves.
    if (changes.size() > bulkChanges) {
        // The filter is kept. A model reset makes views drop their selection and expansion, unlike
        // the row changes below.
        reset(environment, m_filter);
        return;
    }
    // Removals and replacements first; insertions then take their rows
    // from one walk over the new listing.
    QHash<QString, const REnvObject *> inserts;
    for (const REnvChange &change : changes) {
        const QString &name = change.name();
        if (!matches(name))
            continue;
        // The group that lists the name now, or -1. It can differ from the group of the new value,
        // as when a name that held a function is assigned a number.
        int from = -1;
        for (int g = 0; g < 3 && from < 0; ++g) {
            if (m_groups[g]->names.contains(name))
                from = g;
        }
        if (!change.after) {
            if (from >= 0)
                removeObject(from, rowIn(*m_groups[from], name));
            continue;
        }
        const int to = groupOf(change.after->kind);
        // Staying in its group, the object keeps its row and therefore its selection.
        if (from == to) {
            replaceObject(to, rowIn(*m_groups[to], name), *change.after);
            continue;
        }
        if (from >= 0)
            removeObject(from, rowIn(*m_groups[from], name));
        // Only the names matter to the walk below; the object inserted is the one from the
        // listing.
        inserts.insert(name, &*change.after);
    }
    if (inserts.isEmpty())
        return;
    // seen[g] counts the objects of group g passed so far that are in the model, which is the row
    // for the next one. With a and d listed in a group and b new, the order a, b, d gives seen = 1
    // at b, so b goes in at row 1.
    std::array<int, 3> seen{0, 0, 0};
    qsizetype left = inserts.size();
    for (const REnvObject &object : environment) {
        const int g = groupOf(object.kind);
        if (inserts.contains(object.name)) {
            insertObject(g, seen[g], object);
            if (--left == 0)
                break;
        } else if (!m_groups[g]->names.contains(object.name)) {
            // Filtered out, so it takes up no row and must not be counted.
            continue;
        }
        ++seen[g];
    }
}

// Counts the filled groups before this one. The group's own entries play no part, so the answer is
// the same just before its first entry arrives and just before its last one leaves.
int WorkspaceObjectModel::shownRow(const Group &group) const
{
    int row = 0;
    for (int g = 0; g < group.id; ++g)
        row += !m_groups[g]->entries.isEmpty();
    return row;
}

QModelIndex WorkspaceObjectModel::groupIndex(const Group &group) const
{
    return createIndex(shownRow(group), 0, nullptr);
}

// The inverse of shownRow(): skips empty groups while counting down. With no Data, row 0 is Values
// and row 1 is Functions. A row out of range falls back to the first group.
WorkspaceObjectModel::Group &WorkspaceObjectModel::groupAt(int row) const
{
    for (const auto &group : m_groups) {
        if (group->entries.isEmpty())
            continue;
        if (row-- == 0)
            return *group;
    }
    return *m_groups[0];
}

void WorkspaceObjectModel::removeObject(int g, int row)
{
    Group &group = *m_groups[g];
    if (row < 0)
        return;
    const QString name = group.entries[row]->object.name;
    // An empty group has no row, so the last object takes the group's top-level row with it
    // instead of a child row.
    if (group.entries.size() == 1) {
        const int shown = shownRow(group);
        beginRemoveRows({}, shown, shown);
        group.entries.clear();
        group.names.clear();
        endRemoveRows();
        return;
    }
    beginRemoveRows(groupIndex(group), row, row);
    group.entries.removeAt(row);
    group.names.remove(name);
    endRemoveRows();
}

void WorkspaceObjectModel::insertObject(int g, int row, const REnvObject &object)
{
    Group &group = *m_groups[g];
    auto entry = std::make_shared<Entry>();
    entry->object = object;
    entry->group = &group;
    entry->columns = columnRows(object);
    // The first object makes the group's row appear, and the view finds the object as its child.
    // With Data and Functions shown, a first value inserts top-level row 1.
    if (group.entries.isEmpty()) {
        const int shown = shownRow(group);
        beginInsertRows({}, shown, shown);
        group.entries.append(std::move(entry));
        group.names.insert(object.name);
        endInsertRows();
        return;
    }
    row = std::clamp(row, 0, int(group.entries.size()));
    beginInsertRows(groupIndex(group), row, row);
    group.entries.insert(row, std::move(entry));
    group.names.insert(object.name);
    endInsertRows();
}

void WorkspaceObjectModel::replaceObject(int g, int row, const REnvObject &object)
{
    Group &group = *m_groups[g];
    if (row < 0)
        return;
    Entry &entry = *group.entries[row];
    // The pointer is stored as a Node, because it is read back as a Node before its real type is
    // known.
    const QModelIndex at = createIndex(row, 0, static_cast<Node *>(&group));
    const int before = entry.columns;
    const int after = columnRows(object);
    // An equal count is not enough: the column lists must compare equal too, or the column rows
    // are rebuilt. With no columns on either side there is nothing to rebuild.
    const bool sameColumns = before == after && (after == 0 || entry.object.columns == object.columns);
    if (!sameColumns && before > 0) {
        beginRemoveRows(at, 0, before - 1);
        // The old columns are withdrawn before the object is swapped and the new ones announced
        // after it, so the view never pairs old rows with new contents. Going from 3 to 5 columns
        // removes rows 0 to 2, then inserts 0 to 4, with the count at 0 in between.
        entry.columns = 0;
        endRemoveRows();
    }
    entry.object = object;
    if (!sameColumns && after > 0) {
        beginInsertRows(at, 0, after - 1);
        entry.columns = after;
        endInsertRows();
    }
    emit dataChanged(at, at);
}

// An invalid index has a null pointer too and so reads as a group; callers check validity first
// where that matters.
WorkspaceObjectModel::RowKind WorkspaceObjectModel::rowKind(const QModelIndex &index) const
{
    const auto *node = static_cast<const Node *>(index.internalPointer());
    if (!node)
        return RowKind::Group;
    return node->isGroup ? RowKind::Object : RowKind::Column;
}

const REnvObject *WorkspaceObjectModel::object(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto *node = static_cast<const Node *>(index.internalPointer());
    if (!node)
        return nullptr;
    // For a column row this is the object that owns the column.
    if (!node->isGroup)
        return &static_cast<const Entry *>(node)->object;
    const auto *group = static_cast<const Group *>(node);
    if (index.row() < 0 || index.row() >= group->entries.size())
        return nullptr;
    return &group->entries[index.row()]->object;
}

const REnvObject::Column *WorkspaceObjectModel::column(const QModelIndex &index) const
{
    if (!index.isValid() || rowKind(index) != RowKind::Column)
        return nullptr;
    const auto *entry = static_cast<const Entry *>(index.internalPointer());
    // Checks the announced count as well as the list, since the two differ while replaceObject()
    // is swapping the object.
    if (!entry->object.columns || index.row() >= entry->columns || index.row() >= entry->object.columns->size())
        return nullptr;
    return &entry->object.columns->at(index.row());
}

QString WorkspaceObjectModel::groupTitle(const QModelIndex &index) const
{
    if (!index.isValid() || rowKind(index) != RowKind::Group)
        return {};
    return groupName(groupAt(index.row()).id);
}

QModelIndex WorkspaceObjectModel::indexOf(const QString &name) const
{
    for (const auto &group : m_groups) {
        if (!group->names.contains(name))
            continue;
        const int row = rowIn(*group, name);
        return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<Node *>(group.get()));
    }
    return {};
}

QModelIndex WorkspaceObjectModel::index(int row, int column, const QModelIndex &parent) const
{
    // rowCount() bounds the row, so the lookups below can use it unchecked.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, nullptr);
    switch (rowKind(parent)) {
    case RowKind::Group: return createIndex(row, 0, static_cast<Node *>(&groupAt(parent.row())));
    case RowKind::Object: {
        // The parent's pointer names only its group; the parent's row picks the entry within it.
        auto *group = static_cast<Group *>(parent.internalPointer());
        return createIndex(row, 0, static_cast<Node *>(group->entries[parent.row()].get()));
    }
    case RowKind::Column: break;
    }
    return {};
}

QModelIndex WorkspaceObjectModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    auto *node = static_cast<Node *>(child.internalPointer());
    if (!node)
        return {};
    if (node->isGroup)
        return groupIndex(*static_cast<Group *>(node));
    auto *entry = static_cast<Entry *>(node);
    const QList<std::shared_ptr<Entry>> &entries = entry->group->entries;
    // A column index does not store its object's row, which shifts as neighbours come and go, so
    // the row is searched for by address.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].get() == entry)
            return createIndex(i, 0, static_cast<Node *>(entry->group));
    }
    return {};
}

int WorkspaceObjectModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        int shown = 0;
        for (const auto &group : m_groups)
            shown += !group->entries.isEmpty();
        return shown;
    }
    if (parent.column() != 0)
        return 0;
    switch (rowKind(parent)) {
    case RowKind::Group: return int(groupAt(parent.row()).entries.size());
    case RowKind::Object: {
        const auto *group = static_cast<const Group *>(parent.internalPointer());
        // Reports the count announced to the view, not the size of the object's column list, which
        // may already be the new one during a replacement.
        return parent.row() < group->entries.size() ? group->entries[parent.row()]->columns : 0;
    }
    case RowKind::Column: break;
    }
    return 0;
}

int WorkspaceObjectModel::columnCount(const QModelIndex &) const { return 1; }

QVariant WorkspaceObjectModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    switch (rowKind(index)) {
    case RowKind::Group: return groupTitle(index);
    case RowKind::Object:
        if (const REnvObject *found = object(index))
            return found->name;
        return {};
    case RowKind::Column:
        if (const REnvObject::Column *found = column(index))
            return found->name;
        return {};
    }
    return {};
}

Qt::ItemFlags WorkspaceObjectModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Objects alone can be selected or dragged; group and column rows are merely enabled.
    if (rowKind(index) == RowKind::Object)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return Qt::ItemIsEnabled;
}

QStringList WorkspaceObjectModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData *WorkspaceObjectModel::mimeData(const QModelIndexList &indexes) const
{
    // Takes the first object row among the indexes and ignores the rest. With none it returns
    // null, and the item view starts no drag.
    for (const QModelIndex &index : indexes) {
        if (const REnvObject *found = rowKind(index) == RowKind::Object ? object(index) : nullptr) {
            auto *mime = new QMimeData;
            mime->setText(RLiteral::name(found->name));
            return mime;
        }
    }
    return nullptr;
}

} // namespace vesk
