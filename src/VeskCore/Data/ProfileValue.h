#pragma once

#include "JSONValue.h"

#include <QString>

#include <iosfwd>
#include <optional>
#include <variant>

namespace vesk {

// The smallest or largest value of a column: a number for numeric columns,
// a text (a date, a level, a string) otherwise.
class ProfileValue {
public:
    static ProfileValue number(double value) { return ProfileValue(value); }
    static ProfileValue text(QString value) { return ProfileValue(std::move(value)); }
    // A JSON number or string; a numeric string stays text. None otherwise.
    static std::optional<ProfileValue> fromJson(const JSONValue &value);

    std::optional<double> numberValue() const;
    const QString *textValue() const { return std::get_if<QString>(&m_value); }
    // A number with 5 significant digits; a text as it is.
    QString description() const;

    // Numbers compare as doubles; a number never equals a text.
    friend bool operator==(const ProfileValue &a, const ProfileValue &b) { return a.m_value == b.m_value; }
    friend void PrintTo(const ProfileValue &value, std::ostream *os);
    friend size_t qHash(const ProfileValue &value, size_t seed) noexcept;

private:
    explicit ProfileValue(double value) : m_value(value) {}
    explicit ProfileValue(QString value) : m_value(std::move(value)) {}

    std::variant<double, QString> m_value;
};

} // namespace vesk
