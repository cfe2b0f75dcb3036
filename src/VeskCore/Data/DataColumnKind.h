#pragma once

#include <QString>
#include <QStringView>

#include <iosfwd>

namespace vesk {

// What a column holds, derived from the R class or type name R reports for
// it; names that match no fixed kind are kept as `Other`.
class DataColumnKind {
public:
    enum class Kind { Numeric, Integer, Character, Factor, Logical, Date, DateTime, List, Other };

    DataColumnKind() = default;
    DataColumnKind(Kind kind) : m_kind(kind) {}
    static DataColumnKind other(QString rType) { return DataColumnKind(Kind::Other, std::move(rType)); }
    // An exact, case-sensitive match of the whole name.
    static DataColumnKind fromRType(QStringView rType);

    Kind kind() const noexcept { return m_kind; }
    // The R type name of an `Other` kind; empty for the fixed kinds.
    const QString &otherType() const noexcept { return m_other; }

    // The label under a column's name in the grid header.
    QString shortLabel() const;
    QString displayName() const;
    // Numeric columns are right-aligned and get histograms.
    bool isNumeric() const;

    friend bool operator==(const DataColumnKind &, const DataColumnKind &) = default;
    friend void PrintTo(const DataColumnKind &kind, std::ostream *os);

private:
    DataColumnKind(Kind kind, QString other) : m_kind(kind), m_other(std::move(other)) {}

    Kind m_kind = Kind::Other;
    QString m_other;
};

size_t qHash(const DataColumnKind &kind, size_t seed = 0) noexcept;

} // namespace vesk
