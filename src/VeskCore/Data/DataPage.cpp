/*
 * Builds one page of a data view, from parts or from JSON, and brings it to a consistent shape.
 * The cells are stored by column: the outer list runs over columns, the inner ones over rows.
 * Reading fills the members in order, because later ones fall back on earlier ones, and both ways
 * of building end in normalize. After it there is one cell list per column, each as long as the
 * row list, and row names, if present, have that length too.
 */
#include "Data/DataPage.h"

#include "Data/Lenient.h"

#include <ostream>

namespace vesk {

DataPage::DataPage(qint64 total, qint64 filtered, qint64 offset, QList<qint64> rows,
                   std::optional<QStringList> rowNames, QList<DataColumnInfo> columns,
                   QList<QList<std::optional<QString>>> cells)
    : m_total(total), m_filtered(filtered), m_offset(offset), m_rows(std::move(rows)),
      m_rowNames(std::move(rowNames)), m_columns(std::move(columns)), m_cells(std::move(cells))
{
    normalize();
}

Result<DataPage> DataPage::fromJson(const JSONValue &value)
{
    if (!value.object())
        return Error{QStringLiteral("The data page is not a JSON object.")};
    DataPage page;

    if (const JSONValue *columns = value.find(u"columns"); columns && !columns->isNull()) {
        // A column entry that is not an object fails the whole page. It is the only failure past
        // the object test; the other members fall back to defaults.
        const auto read = Lenient::oneOrMany(*columns, DataColumnInfo::fromJson);
        for (const Result<DataColumnInfo> &column : read) {
            if (!column)
                return column.error();
            page.m_columns.append(*column);
        }
    }

    if (const JSONValue *cells = value.find(u"cells"); cells && !cells->isNull()) {
        page.m_cells = Lenient::oneOrMany(*cells, [](const JSONValue &column) {
            return Lenient::oneOrMany(column, Lenient::string);
        });
    }

    const auto present = [&value](QStringView key) -> const JSONValue * {
        const JSONValue *member = value.find(key);
        return member && !member->isNull() ? member : nullptr;
    };
    // Absent, null and unreadable numbers all come back as none, so the fallbacks below treat them
    // alike.
    const auto integerAt = [&present](QStringView key) -> std::optional<qint64> {
        const JSONValue *member = present(key);
        return member ? Lenient::integer(*member) : std::nullopt;
    };
    const std::optional<qint64> offset = integerAt(u"offset");

    if (const JSONValue *rows = present(u"rows")) {
        // An unreadable row number becomes 0 instead of being dropped, which would move the later
        // numbers away from their cells.
        for (const std::optional<qint64> &row : Lenient::oneOrMany(*rows, Lenient::integer))
            page.m_rows.append(row.value_or(0));
    } else {
        // Without row numbers they are counted on from the offset, starting at 1, for the longest
        // column: offset 100 and three cells give 101, 102 and 103.
        qsizetype longest = 0;
        for (const auto &column : page.m_cells)
            longest = qMax(longest, column.size());
        const qint64 first = offset.value_or(0);
        page.m_rows.reserve(longest);
        for (qsizetype i = 0; i < longest; ++i)
            page.m_rows.append(first + i + 1);
    }

    if (const JSONValue *names = present(u"rowNames")) {
        QStringList list;
        for (const std::optional<QString> &name : Lenient::oneOrMany(*names, Lenient::string))
            list.append(name.value_or(QStringLiteral("NA")));
        page.m_rowNames = std::move(list);
    }

    const std::optional<qint64> filtered = integerAt(u"filtered");
    const std::optional<qint64> total = integerAt(u"total");
    // Each count stands in for the other, and the number of rows for both. A reply with only
    // filtered 40 gets a total of 40 as well. The rows must be filled by now for the last fallback
    // to hold.
    page.m_total = total ? *total : filtered ? *filtered : page.m_rows.size();
    page.m_filtered = filtered ? *filtered : total ? *total : page.m_rows.size();
    page.m_offset = offset.value_or(0);
    page.normalize();
    return page;
}

void DataPage::normalize()
{
    // Cells without any column description get names V1, V2 and so on. This has to come before the
    // trimming below, which would otherwise cut the cells down to no columns at all.
    if (!m_cells.isEmpty() && m_columns.isEmpty()) {
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            m_columns.append(DataColumnInfo{QStringLiteral("V%1").arg(i + 1), QStringLiteral("character")});
    }
    if (m_cells.size() > m_columns.size())
        m_cells.resize(m_columns.size());
    while (m_cells.size() < m_columns.size())
        m_cells.append(QList<std::optional<QString>>());
    // The row list decides the length: longer columns are cut and shorter ones filled up.
    const qsizetype rows = m_rows.size();
    for (auto &column : m_cells) {
        // resize() pads with default-constructed entries: none, R's NA.
        if (column.size() != rows)
            column.resize(rows);
    }
    if (m_rowNames) {
        // Names without rows are dropped altogether. Otherwise they are cut, or padded with empty
        // strings, unlike an unreadable name in the reply, which reads "NA".
        if (rows == 0) {
            m_rowNames.reset();
        } else if (m_rowNames->size() > rows) {
            m_rowNames->resize(rows);
        } else {
            while (m_rowNames->size() < rows)
                m_rowNames->append(QString());
        }
    }
}

void PrintTo(const DataPage &page, std::ostream *os)
{
    *os << "DataPage{total " << page.total() << ", filtered " << page.filtered() << ", offset " << page.offset()
        << ", rows [";
    for (qint64 row : page.rows())
        *os << row << " ";
    *os << "], " << page.columns().size() << " columns";
    if (page.rowNames())
        *os << ", row names " << page.rowNames()->join(u',').toStdString();
    *os << ", cells [";
    for (const auto &column : page.cells()) {
        *os << "[";
        // Values are quoted and absent cells are not, so the text "NA" and a missing value look
        // different in the output.
        for (const auto &cell : column)
            *os << (cell ? "\"" + cell->toStdString() + "\"" : std::string("NA")) << " ";
        *os << "]";
    }
    *os << "]}";
}

} // namespace vesk
