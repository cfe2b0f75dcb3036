#pragma once

#include "Result.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <utility>
#include <variant>

class QDebug;

namespace vesk {

// An untyped JSON value: kernel events, MCP messages, the agent stream and
// saved conversations all travel as these. A plain value: copies are cheap
// (the containers are implicitly shared) and comparison is by content.
// Every number is a double; there is no integer case.
class JSONValue {
public:
    enum class Kind { Bool, Number, String, Array, Object, Null };
    using Array = QList<JSONValue>;
    // Sorted by key, which is also the order serialized() writes.
    using Object = QMap<QString, JSONValue>;

    JSONValue() noexcept = default; // null
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) noexcept : m_value(value) {}
    JSONValue(double value) noexcept : m_value(value) {}
    JSONValue(int value) noexcept : m_value(double(value)) {}
    JSONValue(unsigned value) noexcept : m_value(double(value)) {}
    JSONValue(long value) noexcept : m_value(double(value)) {}
    JSONValue(long long value) noexcept : m_value(double(value)) {}
    JSONValue(unsigned long value) noexcept : m_value(double(value)) {}
    JSONValue(unsigned long long value) noexcept : m_value(double(value)) {}
    JSONValue(const QString &value) : m_value(value) {}
    JSONValue(QString &&value) : m_value(std::move(value)) {}
    JSONValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    JSONValue(QLatin1StringView value) : m_value(QString(value)) {}
    JSONValue(QStringView value) : m_value(value.toString()) {}
    JSONValue(const Array &value) : m_value(value) {}
    JSONValue(Array &&value) : m_value(std::move(value)) {}
    JSONValue(const Object &value) : m_value(value) {}
    JSONValue(Object &&value) : m_value(std::move(value)) {}
    // Any other pointer would silently become a bool.
    template <typename T>
    JSONValue(T *) = delete;

    // A key-value literal; a repeated key keeps the later value.
    static JSONValue object(std::initializer_list<std::pair<QString, JSONValue>> members);
    static JSONValue array(std::initializer_list<JSONValue> elements);

    Kind kind() const noexcept { return Kind(m_value.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }

    // The member of an object, or nullptr for a missing key or another case.
    const JSONValue *find(QStringView key) const;
    // The element of an array, or nullptr when out of range or another case.
    const JSONValue *at(qsizetype index) const;
    // Chaining forms of find() and at(): a missing value reads as null, so use
    // find() where absent and null must be told apart.
    const JSONValue &operator[](QStringView key) const;
    const JSONValue &operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    const JSONValue &operator[](qsizetype index) const;
    const JSONValue &operator[](int index) const { return (*this)[qsizetype(index)]; }

    std::optional<QString> string() const;
    std::optional<double> number() const;
    // Finite with magnitude below 9.2e18: rounded, halves away from zero.
    std::optional<qint64> toInt() const;
    std::optional<bool> boolean() const;
    const Array *array() const { return std::get_if<Array>(&m_value); }
    const Object *object() const { return std::get_if<Object>(&m_value); }

    // One JSON value from UTF-8 text; a bare scalar at top level is accepted.
    static Result<JSONValue> parse(const QByteArray &utf8);
    static Result<JSONValue> parse(const QString &text) { return parse(text.toUtf8()); }

    // Compact UTF-8 JSON, keys sorted, "/" unescaped. A non-finite number
    // anywhere makes the whole text "null".
    QByteArray serialized() const;
    QString serializedText() const { return QString::fromUtf8(serialized()); }
    // The same text appended to `out`, for writers that put a document
    // together piece by piece; false (and `out` partly written) when a
    // number is not finite.
    bool appendTo(QByteArray &out) const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);
    friend bool operator!=(const JSONValue &a, const JSONValue &b) { return !(a == b); }

private:
    // Index order matches Kind.
    std::variant<bool, double, QString, Array, Object, std::monostate> m_value = std::monostate{};
};

size_t qHash(const JSONValue &value, size_t seed = 0) noexcept;
void PrintTo(const JSONValue &value, std::ostream *os);
// The value's compact JSON, unquoted: an id logs as 7 or "a7".
QDebug operator<<(QDebug debug, const JSONValue &value);

} // namespace vesk

template <>
struct std::hash<vesk::JSONValue> {
    size_t operator()(const vesk::JSONValue &value) const noexcept { return vesk::qHash(value); }
};
