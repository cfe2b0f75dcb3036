/*
 * Maps R's type names to a fixed set of kinds and gives each kind its texts, its numeric flag, its
 * hash and its printed form. A name outside the table becomes Other and keeps its spelling, and
 * the label and number rules look at that spelling again. Supporting a further type therefore
 * means either a table row with a kind of its own, or a test on the kept name.
 */
#include "Data/DataColumnKind.h"

#include "GraphemeText.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

DataColumnKind DataColumnKind::fromRType(QStringView rType)
{
    // Both spellings of a date are listed because the match is exact: "DATE" would fall through to
    // Other. The integer and double names stay separate kinds, while "ordered" shares Factor.
    static const struct {
        const char16_t *name;
        Kind kind;
    } table[] = {
        {u"numeric", Kind::Numeric}, {u"double", Kind::Numeric},   {u"integer", Kind::Integer},
        {u"character", Kind::Character}, {u"factor", Kind::Factor}, {u"ordered", Kind::Factor},
        {u"logical", Kind::Logical}, {u"date", Kind::Date},         {u"Date", Kind::Date},
        {u"datetime", Kind::DateTime}, {u"POSIXct", Kind::DateTime}, {u"POSIXlt", Kind::DateTime},
        {u"POSIXt", Kind::DateTime}, {u"list", Kind::List},
    };
    for (const auto &entry : table) {
        if (rType == QStringView(entry.name))
            return DataColumnKind(entry.kind);
    }
    return other(rType.toString());
}

QString DataColumnKind::shortLabel() const
{
    switch (m_kind) {
    case Kind::Numeric: return QStringLiteral("num");
    case Kind::Integer: return QStringLiteral("int");
    case Kind::Character: return QStringLiteral("chr");
    case Kind::Factor: return QStringLiteral("fct");
    case Kind::Logical: return QStringLiteral("lgl");
    case Kind::Date: return QStringLiteral("date");
    case Kind::DateTime: return QStringLiteral("dttm");
    case Kind::List: return QStringLiteral("list");
    // Other leaves the switch for the name tests below. With no default case, a compiler can warn
    // when a new kind has no label here.
    case Kind::Other: break;
    }
    // These types have no kind of their own but still get a short label. displayName has no such
    // list and shows their R name in full.
    if (m_other == u"complex")
        return QStringLiteral("cplx");
    if (m_other == u"difftime")
        return QStringLiteral("drtn");
    if (m_other == u"integer64")
        return QStringLiteral("i64");
    if (m_other == u"hms")
        return QStringLiteral("time");
    // A name of six characters fits whole, such as "units". A longer one keeps five and gets an
    // ellipsis, so the label never exceeds six: "sfc_POINT" becomes "sfc_P…".
    if (!GraphemeText::isLongerThan(m_other, 6))
        return m_other;
    return GraphemeText::prefix(m_other, 5) + QChar(0x2026);
}

QString DataColumnKind::displayName() const
{
    switch (m_kind) {
    case Kind::Numeric: return QStringLiteral("Numeric");
    case Kind::Integer: return QStringLiteral("Integer");
    case Kind::Character: return QStringLiteral("Character");
    case Kind::Factor: return QStringLiteral("Factor");
    case Kind::Logical: return QStringLiteral("Logical");
    case Kind::Date: return QStringLiteral("Date");
    case Kind::DateTime: return QStringLiteral("Date-time");
    case Kind::List: return QStringLiteral("List");
    case Kind::Other: break;
    }
    return m_other;
}

bool DataColumnKind::isNumeric() const
{
    if (m_kind == Kind::Numeric || m_kind == Kind::Integer)
        return true;
    // These R types hold numbers although their kind is Other, so the kind alone does not decide.
    // Logical, date and date-time columns are not numeric here.
    return m_kind == Kind::Other && (m_other == u"difftime" || m_other == u"integer64" || m_other == u"units");
}

void PrintTo(const DataColumnKind &kind, std::ostream *os)
{
    *os << kind.shortLabel().toStdString();
    if (kind.kind() == DataColumnKind::Kind::Other)
        *os << "(" << kind.otherType().toStdString() << ")";
}

size_t qHash(const DataColumnKind &kind, size_t seed) noexcept
{
    // Uses the same two members that equality compares, so two Other kinds with different names
    // normally differ in hash too.
    return qHashMulti(seed, int(kind.kind()), kind.otherType());
}

} // namespace vesk
