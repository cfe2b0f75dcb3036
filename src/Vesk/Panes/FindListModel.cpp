/*
 * Presents FindModel's results as one flat list: a row for each file that passes the filter and,
 * unless that file is collapsed, a row for each of its matches. Rows refer to files and matches by
 * index into FindModel::results(), so texts, tooltips and ids are looked up when a view asks, and
 * the list must stay in step with the results. The slots run inside FindModel's signals, after its
 * data has changed, and pass on a reset, an append or a toggle as the corresponding model update.
 */
#include "Panes/FindListModel.h"

#include "PathText.h"
#include "Panes/FindModel.h"

#include <algorithm>

namespace vesk {

FindListModel::FindListModel(FindModel &find, QObject *parent) : QAbstractListModel(parent), m_find(find)
{
    connect(&find, &FindModel::resultsReset, this, &FindListModel::rebuild);
    connect(&find, &FindModel::resultsAppended, this, &FindListModel::appended);
    connect(&find, &FindModel::fileToggled, this, &FindListModel::toggled);
    // Filled without a reset, since no view can be attached during construction.
    m_rows = find.rows(m_filter);
}

int FindListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FindListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FindRow &row = m_rows.at(index.row());
    switch (role) {
    case RowIDRole: return m_find.rowID(row);
    case Qt::ToolTipRole: {
        if (!row.isFile())
            return {};
        const FindFileResult &file = m_find.file(row);
        if (!file.url)
            return QStringLiteral("Not saved yet");
        return PathText::abbreviatingHome(file.url->toLocalFile(), m_find.homeFolder());
    }
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        if (row.isFile()) {
            const qsizetype count = m_find.file(row).matches.size();
            return m_find.file(row).title + QStringLiteral(", ") + QString::number(count)
                   + (count == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
        }
        const SearchMatch &match = m_find.match(row).match;
        return QStringLiteral("Line ") + QString::number(match.line) + QStringLiteral(": ") + match.preview;
    }
    default: return {};
    }
}

int FindListModel::indexOf(const QString &rowID) const
{
    const std::optional<FindRow> row = m_find.row(rowID);
    if (!row)
        return -1;
    // Rows are in results order, each file row before its matches: a
    // binary search, as this runs for every batch while a search streams in.
    const auto before = [](const FindRow &a, const FindRow &b) {
        return a.file != b.file ? a.file < b.file : a.match < b.match;
    };
    // A row hidden by the filter or by a collapsed file is missing from m_rows, so the search
    // stops at its successor and the equality test fails: with {0,-1}, {0,0} and {2,-1} listed,
    // {1,-1} lands on {2,-1} and gives -1.
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), *row, before);
    return found != m_rows.cend() && *found == *row ? int(found - m_rows.cbegin()) : -1;
}

void FindListModel::setFilter(const QString &filter)
{
    // Going from "plot" to "plot " selects the same rows, so only the raw text is stored and views
    // keep their scroll position and selection.
    if (FindModel::trimmedFilter(filter) == FindModel::trimmedFilter(m_filter)) {
        m_filter = filter;
        return;
    }
    m_filter = filter;
    rebuild();
}

void FindListModel::rebuild()
{
    beginResetModel();
    m_rows = m_find.rows(m_filter);
    endResetModel();
}

// Must choose and order rows exactly as FindModel::rows() does, or the next rebuild would show a
// different list.
void FindListModel::appended(qsizetype first, qsizetype count)
{
    const QString trimmed = FindModel::trimmedFilter(m_filter);
    QList<FindRow> added;
    for (qsizetype i = first; i < first + count; ++i) {
        const FindFileResult &result = m_find.results().at(i);
        if (!m_find.passes(result, trimmed))
            continue;
        added.append(FindRow{i, -1});
        if (m_find.collapsed().contains(result.id))
            continue;
        for (qsizetype m = 0; m < result.matches.size(); ++m)
            added.append(FindRow{i, m});
    }
    // beginInsertRows needs a last row that is not before the first, so a batch whose files are
    // all filtered out ends here.
    if (added.isEmpty())
        return;
    const int start = int(m_rows.size());
    beginInsertRows({}, start, start + int(added.size()) - 1);
    m_rows.append(added);
    endInsertRows();
}

void FindListModel::toggled(const QString &fileID)
{
    int at = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const FindRow &row = m_rows.at(i);
        if (row.isFile() && m_find.file(row).id == fileID) {
            at = int(i);
            break;
        }
    }
    // The filter hides this file, so there are no rows to change.
    if (at < 0)
        return;
    // A copy, because m_rows is modified below and a reference into it could dangle.
    const FindRow fileRow = m_rows.at(at);
    const qsizetype matches = m_find.file(fileRow).matches.size();
    // Whether the match rows are listed is read from the rows themselves, so a toggle the list
    // already reflects changes nothing.
    const bool shown = at + 1 < m_rows.size() && !m_rows.at(at + 1).isFile() && m_rows.at(at + 1).file == fileRow.file;
    const bool collapsed = m_find.collapsed().contains(fileID);
    if (collapsed && shown && matches > 0) {
        // With the file at row 4 and three matches, rows 5 to 7 go.
        beginRemoveRows({}, at + 1, at + int(matches));
        m_rows.remove(at + 1, matches);
        endRemoveRows();
    } else if (!collapsed && !shown && matches > 0) {
        beginInsertRows({}, at + 1, at + int(matches));
        QList<FindRow> added;
        for (qsizetype m = 0; m < matches; ++m)
            added.append(FindRow{fileRow.file, m});
        // The gap is opened in one insertion and then filled, so the rows behind it move once and
        // not once per match.
        m_rows.insert(at + 1, matches, FindRow{});
        for (qsizetype m = 0; m < matches; ++m)
            m_rows[at + 1 + m] = added.at(m);
        endInsertRows();
    }
}

} // namespace vesk
